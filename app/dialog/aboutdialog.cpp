#include "app/dialog/aboutdialog.h"

#include <QPushButton>

#include "app/dialog/dialogresources.h"
#include "app/dialog/programicon.h"

namespace quillon {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    buildDialog(*this, kAboutDialogTemplate, programIcon());
    auto* ok = findChild<QPushButton*>(controlObjectName(kAboutOkButtonId));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace quillon
