#pragma once

#include <QDialog>

namespace quillon {

// The About box: the program icon, the version line, the notice line and OK, which is the
// default button; OK and Escape close it.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace quillon
