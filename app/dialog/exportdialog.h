#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QDialog>

#include "app/destinationchooser.h"
#include "app/exportcommand.h"
#include "pdbreader/messagesink.h"

class QContextMenuEvent;
class QLineEdit;
class QMenu;

namespace quillon {

class FileChooser;

// The program's one dialog: Open File, Export and Close, and the edit box with the path of
// the recording to export. It owns the Export command, and with it one exporter per
// database type, for its whole life. The About item is in the window's system menu on
// Windows and in the dialog's context menu elsewhere.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // chooser shows the open and save dialogs and messages shows every message of an
    // export; both must outlive the dialog.
    ExportDialog(FileChooser& chooser, MessageSink& messages, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // The menu that holds the About item where there is no system menu to put it in.
    QMenu* contextMenu() const { return contextMenu_; }

public slots:
    void onExport();
    void onOpenFile();
    void onAbout();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    // The save dialog as the Export command asks for it, shown over this dialog.
    class Destination : public DestinationChooser {
    public:
        Destination(FileChooser& chooser, QWidget* parent) : chooser_(chooser), parent_(parent) {}
        std::optional<std::string> chooseDestination(const DestinationRequest& request) override;

    private:
        FileChooser& chooser_;
        QWidget* parent_;
    };

    void addAboutItem();

    FileChooser& chooser_;
    Destination destination_;
    ExportCommand command_;
    QLineEdit* sourceEdit_ = nullptr;
    QMenu* contextMenu_ = nullptr;
};

} // namespace quillon
