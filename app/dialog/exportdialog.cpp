/*
 * Builds the main dialog from its template and turns button presses, file drops and the About item
 * into actions. A path gets into the box by typing, Open File or a drop of one file; Export and
 * Report then read it from there, encoded as bytes. File drags over the box are caught by the
 * event filter, so they end in the same handling as those over the rest of the dialog. Several
 * files dropped at once bypass the box and go straight to a comparison window.
 */
#include "app/dialog/exportdialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include "app/dialog/aboutdialog.h"
#include "app/dialog/dialogresources.h"
#include "app/dialog/filechooser.h"
#include "app/dialog/filedrop.h"
#include "app/dialog/programicon.h"
#include "app/dialog/reportwindow.h"
#include "app/dialog/vehiclefile.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quillon {

namespace {

// A popup with a caption, a system menu and a fixed frame: no minimise or maximise box. As a
// top-level window of its own it has a place in the taskbar.
constexpr Qt::WindowFlags kExportDialogFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Null when no direct child push button has the name made from id. The callers use the result
// unchecked, so each id they pass must belong to a push button that buildDialog has made.
QPushButton* button(QDialog& dialog, int id)
{
    return dialog.findChild<QPushButton*>(controlObjectName(id), Qt::FindDirectChildrenOnly);
}

// Shows a report window in front of the dialog; none is shown when none could be made (its
// message has been shown instead).
void showInFront(ReportWindow* window)
{
    if (window == nullptr)
        return;
    window->show();
    window->activateWindow();
}

} // namespace

std::optional<std::string> ExportDialog::Destination::chooseDestination(const DestinationRequest& request)
{
    const std::optional<QString> path = chooser_.chooseDestination(parent_, request);
    if (!path)
        return std::nullopt;
    return QFile::encodeName(*path).toStdString();
}

ExportDialog::ExportDialog(FileChooser& chooser, MessageSink& messages, QWidget* parent)
    : QDialog(parent, kExportDialogFlags), chooser_(chooser), messages_(messages),
      destination_(chooser, this), command_(messages, destination_)
{
    const QIcon icon = programIcon();
    // Has to come before the lookups below: sourceEdit_ and the buttons are found by the object
    // names of the children it creates.
    buildDialog(*this, kExportDialogTemplate, icon);
    setWindowIcon(icon);
    sourceEdit_ = findChild<QLineEdit*>(controlObjectName(kSourcePathEditId), Qt::FindDirectChildrenOnly);
    connect(button(*this, kExportButtonId), &QPushButton::clicked, this, &ExportDialog::onExport);
    connect(button(*this, kReportButtonId), &QPushButton::clicked, this, &ExportDialog::onReport);
    connect(button(*this, kCloseButtonId), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(*this, kOpenFileButtonId), &QPushButton::clicked, this, &ExportDialog::onOpenFile);
    addAboutItem();
    // A path can be typed at once; the tab order stays that of the resource.
    sourceEdit_->setFocus(Qt::OtherFocusReason);
    setAcceptDrops(true);
    sourceEdit_->installEventFilter(this);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::onExport()
{
    // The command takes the first line of the text, at most its first 256 characters.
    command_.onExport(QFile::encodeName(sourceEdit_->text()).toStdString());
}

void ExportDialog::onReport()
{
    showInFront(ReportWindow::create(sourcePath(), vehicleFileFromEnvironment(), chooser_, messages_, this));
}

std::string ExportDialog::sourcePath() const
{
    // Encoded before it is cut, so sourcePathFromText works on bytes; a letter outside ASCII can
    // take two or more of them in UTF-8.
    return sourcePathFromText(QFile::encodeName(sourceEdit_->text()).toStdString(),
                              ExportCommand::kMaxSourceLength);
}

void ExportDialog::onOpenFile()
{
    const std::optional<QString> path = chooser_.chooseSource(this);
    // Cancelling leaves both the text and the focus as they were.
    if (!path)
        return;
    setSourcePath(*path);
    focusExport();
}

void ExportDialog::setSourcePath(const QString& path)
{
    // setText replaces the whole text and clears the undo history.
    sourceEdit_->setText(path);
}

void ExportDialog::focusExport()
{
    button(*this, kExportButtonId)->setFocus(Qt::OtherFocusReason);
}

void ExportDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Unless the enter event is accepted, Qt sends the dialog no move or drop for this drag.
    if (!acceptFileDrag(event))
        QDialog::dragEnterEvent(event);
}

void ExportDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptFileDrag(event))
        QDialog::dragMoveEvent(event);
}

void ExportDialog::dropEvent(QDropEvent* event)
{
    const std::vector<QString> paths = draggedFiles(event->mimeData());
    if (paths.empty()) {
        QDialog::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // One file replaces the text in the box; with two or more the box keeps its text.
    if (paths.size() == 1) {
        setSourcePath(paths.front());
        focusExport();
        return;
    }
    openComparison(paths);
}

void ExportDialog::openComparison(const std::vector<QString>& paths)
{
    showInFront(ReportWindow::createComparison(encodedPaths(paths), vehicleFileFromEnvironment(), chooser_,
                                               messages_, this));
}

bool ExportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sourceEdit_) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves
            // both cases. Returning true keeps the event from the line edit.
            if (acceptFileDrag(static_cast<QDropEvent*>(event)))
                return true;
            break;
        case QEvent::Drop:
            if (!draggedFiles(static_cast<QDropEvent*>(event)->mimeData()).empty()) {
                // The list was just found not empty, so dropEvent takes the files and does not
                // reach its QDialog fallback.
                dropEvent(static_cast<QDropEvent*>(event));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ExportDialog::onAbout()
{
    AboutDialog about(this);
    about.exec();
}

void ExportDialog::contextMenuEvent(QContextMenuEvent* event)
{
    // Null where addAboutItem made no menu: on Windows, or with an empty text.
    if (contextMenu_ == nullptr) {
        QDialog::contextMenuEvent(event);
        return;
    }
    contextMenu_->popup(event->globalPos());
    event->accept();
}

#ifdef Q_OS_WIN

void ExportDialog::addAboutItem()
{
    const QString text = QString::fromUtf8(kAboutMenuText);
    if (text.isEmpty())
        return;
    // winId creates the native window if there is none yet, and FALSE asks for this window's own
    // copy of the system menu, which can be changed.
    HMENU systemMenu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (systemMenu == nullptr)
        return;
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, kAboutCommandId, reinterpret_cast<LPCWSTR>(text.utf16()));
}

bool ExportDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const MSG* msg = static_cast<const MSG*>(message);
    // The system uses the low four bits of wParam for itself, so they are masked off: 0x0013
    // compares as 0x0010. kAboutCommandId must therefore have those bits clear to match.
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommandId) {
        onAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

#else

void ExportDialog::addAboutItem()
{
    const QString text = QString::fromUtf8(kAboutMenuText);
    if (text.isEmpty())
        return;
    contextMenu_ = new QMenu(this);
    QAction* about = contextMenu_->addAction(text);
    connect(about, &QAction::triggered, this, &ExportDialog::onAbout);
}

#endif

} // namespace quillon
