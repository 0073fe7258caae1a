#include "app/dialog/reportwindow.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/dialog/filechooser.h"
#include "app/dialog/filedrop.h"
#include "app/dialog/programicon.h"
#include "app/dialog/reportview.h"
#include "app/dialog/vehiclefile.h"
#include "commands/comparecommand.h"
#include "commands/exportcommand.h"
#include "commands/reportcommand.h"
#include "recording/recording.h"

namespace quillon {

namespace {

// A document window: it can be resized, minimised and maximised, and has its own place in the
// taskbar.
constexpr Qt::WindowFlags kReportWindowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// The share of the screen's height that the window takes at most when it opens.
constexpr int kScreenPercent = 85;

// The report of the open recording, or nothing with the messages shown.
std::optional<analysis::Report> readReport(Recording& source, const analysis::ReportInputs& inputs,
                                           MessageSink& messages)
{
    try {
        return ReportCommand(messages, analysis::CarInputWay::button).build(source, inputs);
    } catch (const std::bad_alloc&) {
        messages.showMessage(std::string(kOutOfMemoryText));
    }
    return std::nullopt;
}

// True for a recording that passes the header checks as a dyno run: the one kind that takes
// vehicle inputs. A recording that is refused gets its message from the Report command alone.
bool isDynoRun(Recording& source)
{
    try {
        const PdbHeader& header = source.header();
        const auto reported = [](std::uint32_t type) { return analysis::reportKindOf(type).has_value(); };
        return !headerRefusal(header, reported) &&
               analysis::reportKindOf(header.type) == analysis::ReportKind::dyno;
    } catch (const FileError&) {
        return false;
    }
}

// The frame a window manager puts around the window before it says so: a title bar about
// twice the height of a line of text (or the style's own, where larger) and thin borders.
QMargins expectedFrame(const QWidget& window)
{
    const int titleBar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                                  2 * window.fontMetrics().height());
    constexpr int kBorder = 4;
    return QMargins(kBorder, titleBar, kBorder, kBorder);
}

} // namespace

WindowPlace placeWithin(const QRect& available, const QSize& wanted, const QMargins& frame,
                        const QPoint& centre)
{
    const int roomWidth = std::max(1, available.width() - frame.left() - frame.right());
    const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
    const QSize size(std::min(wanted.width(), roomWidth), std::min(wanted.height(), roomHeight));
    const int frameWidth = size.width() + frame.left() + frame.right();
    const int frameHeight = size.height() + frame.top() + frame.bottom();
    // Centred, then pushed inside: the right and bottom edges first, so that a frame taller
    // than the area keeps its top (and its title bar) on the screen.
    int left = centre.x() - frameWidth / 2;
    int top = centre.y() - frameHeight / 2;
    left = std::max(available.left(), std::min(left, available.left() + available.width() - frameWidth));
    top = std::max(available.top(), std::min(top, available.top() + available.height() - frameHeight));
    return {size, QPoint(left, top)};
}

DestinationRequest reportDestinationRequest(const std::string& sourcePath)
{
    DestinationRequest request;
    request.defaultExtension = "html";
    request.filterLabel = "HTML File (*.html)";
    request.filterPattern = "*.html";
    request.confirmOverwrite = true;
    std::error_code ignored;
    const std::filesystem::path beside = std::filesystem::path(sourcePath).replace_extension(".html");
    request.suggestedPath = std::filesystem::absolute(beside, ignored).string();
    return request;
}

ReportWindow* ReportWindow::create(const std::string& sourcePath, const std::optional<QString>& vehicleFile,
                                   FileChooser& chooser, MessageSink& messages, QWidget* parent)
{
    // The recording first: one that cannot be opened or is refused is told alone (by the Report
    // command, which names what was given and what it expected), and a vehicle file is read for
    // a dyno run only.
    Recording source(sourcePath);
    analysis::ReportInputs inputs;
    std::optional<QString> used;
    if (vehicleFile && isDynoRun(source)) {
        if (std::optional<analysis::RunSetup> setup = readVehicleFile(*vehicleFile, messages)) {
            inputs.setup = *setup;
            used = vehicleFile;
        }
    }
    std::optional<analysis::Report> report = readReport(source, inputs, messages);
    if (!report)
        return nullptr;
    return new ReportWindow(sourcePath, std::move(*report), source.file().identity(), std::move(used),
                            chooser, messages, parent);
}

ReportWindow* ReportWindow::createComparison(const std::vector<std::string>& sourcePaths,
                                             const std::optional<QString>& vehicleFile, FileChooser& chooser,
                                             MessageSink& messages, QWidget* parent)
{
    // Too few or too many are told before any recording is read.
    if (const auto refusal = analysis::comparedCountRefusal(sourcePaths.size())) {
        messages.showMessage(*refusal);
        return nullptr;
    }
    ReportWindow* window = create(sourcePaths.front(), vehicleFile, chooser, messages, parent);
    if (window == nullptr)
        return nullptr;
    if (!window->addRecordings(std::vector<std::string>(sourcePaths.begin() + 1, sourcePaths.end()))) {
        delete window;
        return nullptr;
    }
    return window;
}

ReportWindow::ReportWindow(std::string sourcePath, analysis::Report report, FileIdentity source,
                           std::optional<QString> vehicleFile, FileChooser& chooser, MessageSink& messages,
                           QWidget* parent)
    : QDialog(parent, kReportWindowFlags), sourcePath_(std::move(sourcePath)), report_(std::move(report)),
      source_(source), vehicleFile_(std::move(vehicleFile)), chooser_(chooser), messages_(messages)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(programIcon());
    setSizeGripEnabled(true);
    setAcceptDrops(true);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setBackgroundRole(QPalette::Base);

    vehicleButton_ = new QPushButton(QStringLiteral("Vehicle\u2026"), this);
    vehicleButton_->setToolTip(
        QStringLiteral("Load a vehicle file (JSON) and build the report again with its inputs"));
    vehicleLabel_ = new QLabel(this);
    vehicleLabel_->setTextFormat(Qt::PlainText);
    addButton_ = new QPushButton(QStringLiteral("Add\u2026"), this);
    addButton_->setToolTip(
        QStringLiteral("Add recordings of the same kind to compare with this one (or drop them on the window)"));
    saveButton_ = new QPushButton(QStringLiteral("Save Report\u2026"), this);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    // Enter in the window presses no button by chance: each is pressed on purpose.
    for (QPushButton* button : {vehicleButton_, addButton_, saveButton_, closeButton_})
        button->setAutoDefault(false);
    connect(vehicleButton_, &QPushButton::clicked, this, &ReportWindow::onVehicle);
    connect(addButton_, &QPushButton::clicked, this, &ReportWindow::onAdd);
    connect(saveButton_, &QPushButton::clicked, this, &ReportWindow::onSaveReport);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(vehicleButton_);
    buttons->addWidget(vehicleLabel_);
    buttons->addStretch(1);
    buttons->addWidget(addButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_, 1);
    layout->addLayout(buttons);

    showReport();

    // As wide as the report's widest part, as high as it is or as the screen allows, and placed
    // over the dialog inside the screen's free area, its title bar on the screen.
    QWidget* view = scroll_->widget();
    const int width = view->sizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width() +
                      layout->contentsMargins().left() + layout->contentsMargins().right();
    int height = view->sizeHint().height() + buttons->sizeHint().height() + layout->spacing() +
                 layout->contentsMargins().top() + layout->contentsMargins().bottom();
    QScreen* shown = parent != nullptr ? parent->screen() : screen();
    if (shown == nullptr) {
        resize(std::max(width, sizeHint().width()), height);
        return;
    }
    const QRect available = shown->availableGeometry();
    height = std::min(height, available.height() * kScreenPercent / 100);
    const QPoint centre = parent != nullptr ? parent->frameGeometry().center() : available.center();
    const QSize wanted(std::max(width, sizeHint().width()), height);
    const WindowPlace place = placeWithin(available, wanted, expectedFrame(*this), centre);
    resize(place.size);
    move(place.frameTopLeft);
}

void ReportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QScreen* shown = screen();
    if (shown == nullptr)
        return;
    const QRect available = shown->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    const WindowPlace place = placeWithin(available, size(), margins, frame.center());
    if (place.size != size())
        resize(place.size);
    move(place.frameTopLeft);
}

void ReportWindow::showReport()
{
    // setWidget deletes the view of the report shown before.
    scroll_->setWidget(comparison_ ? createComparisonView(*comparison_, scroll_)
                                   : createReportView(report_, scroll_));
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(sourcePath_))).fileName();
    setWindowTitle((comparison_ ? comparisonHeading(*comparison_) : reportKindHeading(report_.kind)) +
                   QStringLiteral(" \u2014 ") + name);
    addButton_->setEnabled(!comparison_ || comparison_->reports.size() < analysis::kMaxCompared);
    const bool dyno = report_.kind == analysis::ReportKind::dyno;
    vehicleButton_->setVisible(dyno);
    vehicleLabel_->setVisible(dyno);
    vehicleLabel_->setText(vehicleFile_
                               ? QStringLiteral("Vehicle file: ") + QFileInfo(*vehicleFile_).fileName()
                               : QStringLiteral("No vehicle file"));
    vehicleLabel_->setToolTip(vehicleFile_.value_or(QString()));
}

void ReportWindow::onVehicle()
{
    const std::optional<QString> chosen = chooser_.chooseVehicleFile(this);
    if (!chosen)
        return;
    const std::optional<analysis::RunSetup> setup = readVehicleFile(*chosen, messages_);
    if (!setup)
        return;
    analysis::ReportInputs inputs = report_.inputs;
    inputs.setup = *setup;
    Recording source(sourcePath_);
    if (!source.isOpen()) {
        messages_.showMessage(source.openError()->message());
        return;
    }
    std::optional<analysis::Report> report = readReport(source, inputs, messages_);
    if (!report)
        return;
    // The recordings compared with this one take the same car.
    std::optional<std::vector<analysis::Report>> added = readAdded(addedPaths_, inputs);
    if (!added)
        return;
    std::optional<analysis::Comparison> comparison;
    if (!added->empty()) {
        added->insert(added->begin(), *report);
        comparison = CompareCommand(messages_, analysis::CarInputWay::button).compare(std::move(*added));
        if (!comparison)
            return;
    }
    report_ = std::move(*report);
    comparison_ = std::move(comparison);
    source_ = source.file().identity();
    vehicleFile_ = *chosen;
    showReport();
}

std::optional<std::vector<analysis::Report>> ReportWindow::readAdded(const std::vector<std::string>& paths,
                                                                     const analysis::ReportInputs& inputs)
{
    std::vector<analysis::Report> reports;
    for (const std::string& path : paths) {
        Recording recording(path);
        std::optional<analysis::Report> report = readReport(recording, inputs, messages_);
        if (!report)
            return std::nullopt;
        reports.push_back(std::move(*report));
    }
    return reports;
}

void ReportWindow::onAdd()
{
    const std::size_t shown = comparison_ ? comparison_->reports.size() : 1;
    if (const auto refusal = analysis::comparedCountRefusal(analysis::ComparedCount{shown, 0, 0, shown})) {
        messages_.showMessage(*refusal);
        return;
    }
    const std::vector<QString> chosen = chooser_.chooseSources(this);
    if (!chosen.empty())
        addRecordings(encodedPaths(chosen));
}

bool ReportWindow::addRecordings(const std::vector<std::string>& paths)
{
    const std::size_t shown = comparison_ ? comparison_->reports.size() : 1;
    if (const auto refusal =
            analysis::comparedCountRefusal(analysis::ComparedCount{shown + paths.size(), 0, 0, shown})) {
        messages_.showMessage(*refusal);
        return false;
    }
    std::optional<std::vector<analysis::Report>> added = readAdded(paths, report_.inputs);
    if (!added)
        return false;
    std::vector<analysis::Report> reports = comparison_ ? comparison_->reports : std::vector{report_};
    for (analysis::Report& report : *added)
        reports.push_back(std::move(report));
    std::optional<analysis::Comparison> comparison =
        CompareCommand(messages_, analysis::CarInputWay::button).compare(std::move(reports));
    if (!comparison)
        return false;
    addedPaths_.insert(addedPaths_.end(), paths.begin(), paths.end());
    comparison_ = std::move(comparison);
    showReport();
    return true;
}

void ReportWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptFileDrag(event))
        QDialog::dragEnterEvent(event);
}

void ReportWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptFileDrag(event))
        QDialog::dragMoveEvent(event);
}

void ReportWindow::dropEvent(QDropEvent* event)
{
    const std::vector<QString> dropped = draggedFiles(event->mimeData());
    if (dropped.empty()) {
        QDialog::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    addRecordings(encodedPaths(dropped));
}

void ReportWindow::onSaveReport()
{
    DestinationRequest request = reportDestinationRequest(sourcePath_);
    if (comparison_)
        request.suggestedPath = std::filesystem::path(request.suggestedPath).replace_extension().string() +
                                "-compare.html";
    const std::optional<QString> chosen = chooser_.chooseDestination(this, request);
    if (!chosen)
        return;
    const std::string destPath = QFile::encodeName(*chosen).toStdString();
    // Neither this recording nor one of those compared with it is ever the destination.
    std::vector<std::string> recordings{sourcePath_};
    recordings.insert(recordings.end(), addedPaths_.begin(), addedPaths_.end());
    for (const std::string& recording : recordings)
        if (isSameFile(recording, destPath)) {
            messages_.showMessage(sameFileReportText(destPath));
            return;
        }
    try {
        // The save dialog has asked before an existing file is replaced.
        Destination destination(destPath);
        destination.source = source_;
        OutputFile out(destination);
        out.write(comparison_ ? renderComparison(*comparison_, ReportFormat::html)
                              : renderReport(report_, ReportFormat::html));
        out.close();
    } catch (const FileError& error) {
        messages_.showMessage(error.message());
    }
}

} // namespace quillon
