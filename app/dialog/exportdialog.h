#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "commands/destinationchooser.h"
#include "commands/exportcommand.h"
#include "files/messagesink.h"

class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLineEdit;
class QMenu;

namespace quillon {

class FileChooser;

// The program's main dialog: Open File, Export, Report and Close, and the edit box with the
// path of the recording to export. It owns the Export command, and with it one exporter per
// database type, for its whole life. Report opens a window of its own with the report of the
// recording in the box (ReportWindow), one per press, each closed with the dialog at the
// latest. The About item is in the window's system menu on Windows and in the dialog's context
// menu elsewhere. The keyboard focus starts in the path
// box; a file dropped anywhere on the window fills it, and several files dropped at once open
// a report window with the comparison of them all.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // chooser shows the open and save dialogs and messages shows every message of an
    // export or report; both must outlive the dialog.
    ExportDialog(FileChooser& chooser, MessageSink& messages, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // The menu that holds the About item where there is no system menu to put it in.
    QMenu* contextMenu() const { return contextMenu_; }

    // Puts path into the path box in place of its whole text, as Open File and a drop do
    // (and as the program does with its FILE argument). The replacement is not offered for
    // undo.
    void setSourcePath(const QString& path);

public slots:
    void onExport();
    // Opens the report window of the recording in the box, with the inputs of the vehicle file
    // that QUILLON_VEHICLE names for a dyno run; a recording that cannot be opened or is
    // refused gets its message and no window.
    void onReport();
    void onOpenFile();
    void onAbout();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Takes file drops from the path box, which would otherwise insert the file's URL as
    // text; text dragged into it is still inserted.
    bool eventFilter(QObject* watched, QEvent* event) override;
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
    // The report window of the comparison of the recordings at paths, in order; a comparison
    // that cannot be made gets its message and no window.
    void openComparison(const std::vector<QString>& paths);
    // A file has been put into the box from outside it (Open File, a drop): Enter now exports.
    void focusExport();

    // The first line of the box, as the Export command takes it.
    std::string sourcePath() const;

    FileChooser& chooser_;
    MessageSink& messages_;
    Destination destination_;
    ExportCommand command_;
    QLineEdit* sourceEdit_ = nullptr;
    QMenu* contextMenu_ = nullptr;
};

} // namespace quillon
