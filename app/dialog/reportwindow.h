#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "report/comparison.h"
#include "report/report.h"
#include "commands/destinationchooser.h"
#include "files/fileidentity.h"
#include "files/messagesink.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quillon {

class FileChooser;

// What the Save Report… button asks of the save dialog: an HTML file, NAME.html beside the
// recording offered first, an existing file replaced only once the user has confirmed.
DestinationRequest reportDestinationRequest(const std::string& sourcePath);

// Where a report window goes on a screen whose free area (without panels and docks) is
// available: its frame (the window with frame margins around it, the title bar on top) is
// centred on centre as far as the area allows, and kept whole inside it, title bar first.
// The window is no larger than the area leaves beside the margins. Gives the window's size and
// the top-left corner of its frame, as QWidget::move takes it.
struct WindowPlace {
    QSize size;
    QPoint frameTopLeft;
};
WindowPlace placeWithin(const QRect& available, const QSize& wanted, const QMargins& frame,
                        const QPoint& centre);

// The report of one recording on screen, a window of its own beside the export dialog: the
// report's figures, tables and charts, and the buttons Vehicle… (dyno runs: load a vehicle
// file and build the report again with its inputs), Add… (more recordings of the kind, chosen
// or dropped on the window, to compare with this one), Save Report… (the HTML report or
// comparison through a save dialog) and Close. It keeps the report it shows, so that what is
// saved is what is seen.
class ReportWindow : public QDialog {
    Q_OBJECT

public:
    // Reads the recording at sourcePath and makes its window, not yet shown, with the inputs of
    // vehicleFile (when given and readable) for a dyno run. Every message of the reading is
    // shown through messages; a recording that cannot be opened or is refused gets its message
    // and no window (nullptr). chooser and messages must outlive the window.
    static ReportWindow* create(const std::string& sourcePath, const std::optional<QString>& vehicleFile,
                                FileChooser& chooser, MessageSink& messages, QWidget* parent);
    // The window of the comparison of sourcePaths (two to six of one kind, the first the one
    // every difference is against), read with the inputs of vehicleFile as create reads the
    // first; when they cannot all be compared, the message and no window.
    static ReportWindow* createComparison(const std::vector<std::string>& sourcePaths,
                                          const std::optional<QString>& vehicleFile, FileChooser& chooser,
                                          MessageSink& messages, QWidget* parent);

    const analysis::Report& report() const noexcept { return report_; }
    // The vehicle file whose inputs the report holds, when one was read.
    const std::optional<QString>& vehicleFile() const noexcept { return vehicleFile_; }

    // The comparison shown once recordings were added, or nothing while one report is shown.
    const std::optional<analysis::Comparison>& comparison() const noexcept { return comparison_; }

    QPushButton* vehicleButton() const noexcept { return vehicleButton_; }
    QPushButton* addButton() const noexcept { return addButton_; }
    QPushButton* saveButton() const noexcept { return saveButton_; }
    QPushButton* closeButton() const noexcept { return closeButton_; }

    // Shows the comparison of this recording (the first, which every difference is against)
    // with every recording added before and those at paths, in order, read with the same inputs.
    // They go in all together or not at all: when one is refused, is of another kind, or the
    // comparison would go beyond six, its message is shown and the window stays as it was.
    // True when they were added.
    bool addRecordings(const std::vector<std::string>& paths);

public slots:
    // Asks for a vehicle file and, when it holds valid inputs, reads the recording again with
    // them. A file or recording that fails keeps the report shown, with its message.
    void onVehicle();
    // Asks for the HTML file and writes the report there, through a temporary file renamed
    // over it. The recording itself is never the destination.
    void onSaveReport();
    // Asks for more recordings (one or several chosen at once) and adds them all, as
    // addRecordings does.
    void onAdd();

protected:
    // Files dragged onto the window are added to the comparison.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ReportWindow(std::string sourcePath, analysis::Report report, FileIdentity source,
                 std::optional<QString> vehicleFile, FileChooser& chooser, MessageSink& messages,
                 QWidget* parent);

    // Puts the report into the window: its view, the title and the vehicle line.
    void showReport();
    // The reports of the recordings added, read again with inputs; nothing when one fails.
    std::optional<std::vector<analysis::Report>> readAdded(const std::vector<std::string>& paths,
                                                           const analysis::ReportInputs& inputs);
    // Once shown, with the frame that the window manager gave it: moved back inside the
    // screen's free area if the frame reaches beyond it.
    void showEvent(QShowEvent* event) override;

    std::string sourcePath_;
    analysis::Report report_;
    FileIdentity source_; // the file the report was read from
    std::optional<QString> vehicleFile_;
    std::vector<std::string> addedPaths_; // the recordings compared with this one, in order
    std::optional<analysis::Comparison> comparison_;
    FileChooser& chooser_;
    MessageSink& messages_;
    QScrollArea* scroll_ = nullptr;
    QLabel* vehicleLabel_ = nullptr;
    QPushButton* vehicleButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

} // namespace quillon
