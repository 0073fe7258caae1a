#include "app/dialog/reportview.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "report/chart.h"
#include "report/comparewriters.h"
#include "report/findings.h"
#include "report/reportcharts.h"
#include "report/reportformat.h"

namespace quillon {

namespace {

using namespace analysis;

using Rows = std::vector<std::vector<std::string>>;
using Facts = std::vector<std::pair<std::string, std::string>>;

// The report's texts are UTF-8.
QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

enum class Tone { plain, muted, warning };

// Room between the columns of a table, in pixels.
constexpr int kColumnSpacing = 18;
// Charts narrower than this go two to a row (the small charts of a log's PIDs).
constexpr int kSmallChartWidth = 500;

// Lays the view out from top to bottom, one section after another.
class ViewBuilder {
public:
    explicit ViewBuilder(QWidget& view) : view_(view), layout_(new QVBoxLayout(&view)) {}

    void title(const QString& text) { layout_->addWidget(label(text, 1.6, true)); }

    void heading(const QString& text)
    {
        layout_->addSpacing(view_.fontMetrics().height() / 2);
        layout_->addWidget(label(text, 1.25, true));
    }

    void subheading(const QString& text) { layout_->addWidget(label(text, 1, true)); }

    void paragraph(const QString& text, Tone tone = Tone::plain)
    {
        QLabel* shown = label(text, 1, tone == Tone::warning);
        shown->setWordWrap(true);
        if (tone == Tone::warning)
            shown->setStyleSheet(QStringLiteral("color: #a40000;"));
        else if (tone == Tone::muted)
            shown->setStyleSheet(QStringLiteral("color: #555555;"));
        layout_->addWidget(shown);
    }

    // Lines whose columns must stand under each other: a fixed-width font, no wrapping, and
    // the object name by which the window and its tests find them.
    void preformatted(const QString& text, const QString& objectName)
    {
        QLabel* shown = label(text, 1, false);
        shown->setObjectName(objectName);
        shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        shown->setWordWrap(false);
        layout_->addWidget(shown);
    }

    // Label and value pairs, the labels bold.
    void facts(const Facts& rows)
    {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kColumnSpacing);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i);
            grid->addWidget(label(qtText(rows[i].first), 1, true), row, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(label(qtText(rows[i].second), 1, false), row, 1, Qt::AlignLeft | Qt::AlignTop);
        }
        addLeft(grid);
    }

    // A table with a heading row and a rule under it; the columns listed in numbers are
    // aligned right.
    void table(const std::vector<std::string>& headings, const Rows& rows,
               const std::vector<int>& numbers = {})
    {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kColumnSpacing);
        grid->setVerticalSpacing(2);
        const auto alignment = [&](int column) {
            const bool number = std::find(numbers.begin(), numbers.end(), column) != numbers.end();
            return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
        };
        for (std::size_t c = 0; c < headings.size(); ++c)
            grid->addWidget(label(qtText(headings[c]), 1, true), 0, static_cast<int>(c),
                            alignment(static_cast<int>(c)));
        auto* rule = new QFrame(&view_);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        grid->addWidget(rule, 1, 0, 1, static_cast<int>(headings.size()));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size() && c < headings.size(); ++c)
                grid->addWidget(label(qtText(rows[r][c]), 1, false), static_cast<int>(r) + 2,
                                static_cast<int>(c), alignment(static_cast<int>(c)));
        addLeft(grid);
    }

    // Each chart at its own size in pixels, drawn from its SVG text; large charts one to a row
    // with their captions under them, small ones two to a row with their titles as captions.
    void charts(const std::vector<ReportChart>& charts)
    {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kColumnSpacing);
        int row = 0;
        int column = 0;
        for (const ReportChart& chart : charts) {
            const bool small = chart.chart.width < kSmallChartWidth;
            if (!small && column != 0) {
                ++row;
                column = 0;
            }
            auto* cell = new QWidget(&view_);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            auto* drawing = new QSvgWidget(cell);
            drawing->load(QByteArray::fromStdString(renderSvg(chart.chart)));
            drawing->setFixedSize(drawing->renderer()->defaultSize());
            drawing->setAccessibleName(qtText(chart.chart.title));
            drawing->setToolTip(qtText(chart.caption));
            cellLayout->addWidget(drawing);
            if (!small) {
                QLabel* caption = label(qtText(chart.caption), 0.9, false);
                caption->setWordWrap(true);
                caption->setFixedWidth(drawing->width());
                caption->setStyleSheet(QStringLiteral("color: #555555;"));
                cellLayout->addWidget(caption);
            }
            grid->addWidget(cell, row, column, Qt::AlignLeft | Qt::AlignTop);
            if (small && column == 0) {
                column = 1;
            } else {
                ++row;
                column = 0;
            }
        }
        addLeft(grid);
    }

    void finish() { layout_->addStretch(1); }

private:
    QLabel* label(const QString& text, double scale, bool bold)
    {
        auto* shown = new QLabel(&view_);
        shown->setTextFormat(Qt::PlainText);
        shown->setText(text);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (scale != 1 || bold) {
            QFont font = shown->font();
            font.setBold(bold);
            if (scale != 1)
                font.setPointSizeF(font.pointSizeF() * scale);
            shown->setFont(font);
        }
        return shown;
    }

    // A grid as wide as its contents, at the left edge.
    void addLeft(QGridLayout* grid)
    {
        auto* box = new QWidget(&view_);
        grid->setContentsMargins(0, 0, 0, 0);
        box->setLayout(grid);
        layout_->addWidget(box, 0, Qt::AlignLeft);
    }

    QWidget& view_;
    QVBoxLayout* layout_;
};

std::string rpmText(double rpm)
{
    return fixed(rpm, 0) + " rpm";
}

void header(ViewBuilder& view, const Report& report)
{
    view.title(reportKindHeading(report.kind));
    view.paragraph(QString::fromStdString(report.source), Tone::muted);
    Facts titles;
    for (std::size_t i = 0; i < report.titles.size(); ++i)
        if (!report.titles[i].empty())
            titles.push_back(
                {report.titles.size() == 1 ? "Title" : "Title " + std::to_string(i + 1), report.titles[i]});
    if (titles.empty())
        view.paragraph(QStringLiteral("The recording has no titles."), Tone::muted);
    titles.push_back({"Created", dateText(report.createdDate)});
    titles.push_back({"Modified", dateText(report.modifiedDate)});
    view.facts(titles);
    if (!report.messages.empty()) {
        view.heading(QStringLiteral("Messages"));
        for (const std::string& message : report.messages)
            view.paragraph(qtText(message), Tone::warning);
    }
}

// The inputs that decide the power curve; the options a vehicle file gives by these names.
Facts dynoInputs(const Report& report)
{
    const Car& car = report.inputs.setup.car;
    const auto given = [](const std::optional<double>& value, int decimals, const char* unit) {
        return value ? fixed(*value, decimals) + unit : std::string("not given");
    };
    const std::string diameter = given(car.tyreDiameterMm, 1, " mm");
    return {
        {"Mass (driver included)", given(car.massKg, 1, " kg")},
        {"Tyre", car.tyreSize.empty() ? diameter : car.tyreSize + " (" + diameter + ")"},
        {"Gear ratio", given(car.gearRatio, 3, "")},
        {"Final drive", given(car.finalDrive, 3, "")},
        {"Drag area (Cd \u00D7 A)", fixed(car.dragAreaM2, 3) + " m\u00B2"},
        {"Drivetrain loss", fixed(car.drivetrainLossPercent, 1) + " %"},
        {"Correction", std::string(correctionName(report.inputs.setup.air.correction))},
    };
}

void dynoBody(ViewBuilder& view, const Report& report)
{
    view.heading(QStringLiteral("Figures"));
    if (!report.dyno) {
        view.paragraph(QStringLiteral("No analysis: the samples have no times."), Tone::muted);
        return;
    }
    const DynoResult& dyno = *report.dyno;
    if (!dyno.message.empty())
        view.paragraph(qtText(dyno.message), Tone::warning);
    if (dyno.hasPower() && dyno.peakPower && dyno.peakTorque) {
        const PeakUncertainty u = dyno.uncertainty.value_or(PeakUncertainty{});
        view.table({"", "Engine", "Wheels", "At"},
                   {{"Peak power", powerWithin(dyno.peakPower->engineKw, u.engineKw),
                     powerText(dyno.peakPower->wheelKw), rpmWithin(dyno.peakPower->rpm, u.powerRpm)},
                    {"Peak torque", torqueWithin(dyno.peakTorque->engineNm, u.engineNm),
                     torqueText(dyno.peakTorque->wheelNm), rpmWithin(dyno.peakTorque->rpm, u.torqueRpm)}},
                   {1, 2, 3});
        if (dyno.peakPower->atEndOfPull)
            view.paragraph(qtText("Peak power: " + std::string(kPeakAtEndOfPull) + "."), Tone::warning);
        if (dyno.peakTorque->atEndOfPull)
            view.paragraph(qtText("Peak torque: " + std::string(kPeakAtEndOfPull) + "."), Tone::warning);
        view.paragraph(qtText("Corrected to standard air by a factor of " + fixed(dyno.correctionFactor, 4) +
                              " (" + std::string(correctionName(report.inputs.setup.air.correction)) +
                              "); air density " + fixed(dyno.airDensity, 4) + " kg/m\u00B3."),
                       Tone::muted);
    } else if (!dyno.missing.empty()) {
        const std::vector<std::string> advice = powerCurveAdvice(dyno.missing, CarInputWay::button);
        for (std::size_t i = 0; i < advice.size(); ++i)
            view.paragraph(qtText(advice[i]), i == 0 ? Tone::warning : Tone::plain);
    }
    if (dyno.pullFound)
        view.facts({{"Pull", fixed(dyno.startRpm, 0) + " to " + rpmText(dyno.endRpm)},
                    {"Duration", fixed(dyno.pullSeconds, 2) + " s"},
                    {"Mean rise", fixed(dyno.rpmPerSecond, 0) + " rpm/s"}});
    if (!dyno.quality.warning.empty())
        view.paragraph(qtText(dyno.quality.warning), Tone::warning);
    view.heading(QStringLiteral("Charts"));
    view.charts(reportCharts(report));
    view.heading(QStringLiteral("Inputs"));
    view.facts(dynoInputs(report));
}

void accelerationBody(ViewBuilder& view, const Report& report)
{
    view.heading(QStringLiteral("Timeslip"));
    if (!report.acceleration) {
        view.paragraph(QStringLiteral("No analysis: the samples have no times."), Tone::muted);
        return;
    }
    const AccelerationResult& run = *report.acceleration;
    if (!run.timed()) {
        view.paragraph(qtText(std::string(problemText(run.problem))), Tone::warning);
        return;
    }
    view.paragraph(
        qtText(std::string(run.start == StartKind::Standstill ? "Standing start" : "Rolling start") +
               (run.rolloutApplied ? ", the rollout of the first foot subtracted" : "") + ". Top speed " +
               (run.topSpeedAtCeiling ? std::string(limitText(FigureLimit::Ceiling)) : speedText(run.topSpeedKmh)) +
               "."));
    Rows intervals;
    for (const IntervalFigure& figure : run.intervals)
        intervals.push_back(
            {std::string(figure.name),
             figure.seconds ? fixed(*figure.seconds, 2) + " s" : std::string(limitText(figure.limit)),
             figure.seconds ? "\u00B1 " + fixed(figure.uncertaintySeconds, 2) + " s" : std::string()});
    view.table({"Interval", "Time", "Uncertainty"}, intervals, {1});
    Rows distances;
    for (const DistanceFigure& figure : run.distances)
        distances.push_back({std::string(figure.name),
                             figure.seconds ? fixed(*figure.seconds, 2) + " s" : std::string(limitText(figure.limit)),
                             figure.kmh ? speedText(*figure.kmh) : std::string(),
                             figure.kmhAtMark ? speedText(*figure.kmhAtMark) : std::string(),
                             figure.seconds ? "\u00B1 " + fixed(figure.uncertaintySeconds, 2) +
                                                  " s, \u00B1 " + fixed(figure.uncertaintyKmh, 1) + " km/h"
                                            : std::string()});
    view.table({"Distance", "Time", "Trap speed", "At the mark", "Uncertainty"}, distances, {1});
    view.heading(QStringLiteral("Chart"));
    view.charts(reportCharts(report));
}

void codes(ViewBuilder& view, const QString& heading, const std::optional<std::vector<TroubleCode>>& list)
{
    view.subheading(heading);
    if (!list) {
        view.paragraph(QStringLiteral("Not recorded."), Tone::muted);
        return;
    }
    if (list->empty()) {
        view.paragraph(QStringLiteral("None."));
        return;
    }
    Rows rows;
    for (const TroubleCode& code : *list)
        rows.push_back(
            {code.code, code.ecu, code.info ? code.info->description : std::string("not a trouble code")});
    view.table({"Code", "Control unit", "Description"}, rows);
}

// The lamp, and the monitors of all control units together: how many of those supported are
// complete, which are not, and each monitor's state.
void status(ViewBuilder& view, const ScanReport& scan)
{
    view.heading(QStringLiteral("Status"));
    if (!scan.mil) {
        view.paragraph(QStringLiteral("Lamp and readiness: not recorded."), Tone::muted);
        return;
    }
    view.paragraph(
        qtText(std::string("Check-engine lamp ") + (*scan.mil ? "ON" : "off") + "; " +
               (scan.storedCodeCount ? std::to_string(*scan.storedCodeCount) : std::string("?")) +
               " stored codes reported."),
        *scan.mil ? Tone::warning : Tone::plain);
    Rows rows;
    for (const ReadinessMonitor& monitor : scan.readiness)
        rows.push_back(
            {std::string(monitor.name), monitor.supported ? "supported" : "not supported",
             !monitor.supported ? "-" : (monitor.complete.value_or(false) ? "complete" : "NOT complete")});
    view.paragraph(qtText("Readiness: " + readinessText(scan)),
                   incompleteMonitors(scan).empty() ? Tone::plain : Tone::warning);
    if (!rows.empty())
        view.table({"Monitor", "Supported", "Complete"}, rows);
}

void pidTable(ViewBuilder& view, const ScanReport& scan)
{
    view.heading(QStringLiteral("PIDs of the log"));
    if (scan.pids.empty()) {
        view.paragraph(QStringLiteral("Not recorded."), Tone::muted);
        return;
    }
    Rows rows;
    for (const PidStats& pid : scan.pids) {
        // The minimum and maximum are values of the log, written as the export writes them.
        const auto stat = [&](double ValueStats::*field, int decimals) {
            return pid.metric ? pidValueText((*pid.metric).*field, decimals) : std::string();
        };
        const int d = pid.metricDecimals;
        rows.push_back({pid.name, pid.ecu, pid.metricUnit, std::to_string(pid.count),
                        pid.metric ? stat(&ValueStats::min, d) : pid.firstText, stat(&ValueStats::max, d),
                        pid.metric ? fixed(pid.metric->mean, d + 1) : std::string(), pid.firstText,
                        pid.lastText,
                        pid.english ? pidValueText(pid.english->min, pid.englishDecimals) + " to " +
                                          pidValueText(pid.english->max, pid.englishDecimals) + " " +
                                          pid.englishUnit
                                    : std::string()});
    }
    view.table(
        {"PID", "Control unit", "Unit", "Values", "Minimum", "Maximum", "Mean", "First", "Last", "English"},
        rows, {3, 4, 5, 6});
}

void vehicleBody(ViewBuilder& view, const Report& report)
{
    if (!report.scan) {
        view.paragraph(QStringLiteral("Nothing could be read."), Tone::muted);
        return;
    }
    const ScanReport& scan = *report.scan;
    view.heading(QStringLiteral("Vehicle identity"));
    if (scan.vins.empty()) {
        view.paragraph(QStringLiteral("VIN: not recorded."), Tone::muted);
    } else {
        Rows rows;
        for (const VehicleVin& vin : scan.vins)
            rows.push_back({vin.text, vin.ecu, std::string(vinVerdictText(vin.checkDigit))});
        view.table({"VIN", "Control unit", "Check digit"}, rows);
    }
    status(view, scan);
    view.heading(QStringLiteral("Trouble codes"));
    codes(view, QStringLiteral("Stored (mode 3)"), scan.storedCodes);
    codes(view, QStringLiteral("Pending (mode 7)"), scan.pendingCodes);
    view.heading(QStringLiteral("Freeze frames"));
    if (scan.freezeFrames.empty())
        view.paragraph(QStringLiteral("Not recorded."), Tone::muted);
    for (const FreezeFrame& frame : scan.freezeFrames)
        view.paragraph(qtText(freezeFrameText(frame)));
    view.heading(QStringLiteral("Test results"));
    if (!scan.testResults) {
        view.paragraph(QStringLiteral("On-board monitoring (mode 6): not recorded."), Tone::muted);
    } else {
        const std::vector<const MonitorTest*> failed = failedTests(scan);
        view.paragraph(qtText(std::to_string(scan.testResults->size()) + " tests, " +
                              std::to_string(failed.size()) + " failed."));
        for (const MonitorTest* test : failed)
            view.paragraph(qtText("Failed: " + failedTestText(*test)), Tone::warning);
    }
    pidTable(view, scan);
    const std::vector<ReportChart> charts = reportCharts(report);
    if (!charts.empty()) {
        // A live-data log keeps no times; a communication log does, but its charts number the
        // values as the export does, so that both kinds read alike.
        const QString sentence =
            report.kind == ReportKind::liveData
                ? QStringLiteral("Each chart shows one PID against the sample number of its values: the log "
                                 "holds no times.")
                : QStringLiteral("Each chart shows one PID against the sample number of its values, as the "
                                 "export numbers them.");
        view.paragraph(sentence, Tone::muted);
        view.charts(charts);
    }
    view.paragraph(qtText(std::to_string(report.frameCount) +
                          (report.kind == ReportKind::liveData ? " frames decoded." : " frames logged.")),
                   Tone::muted);
}

} // namespace

QString reportKindHeading(ReportKind kind)
{
    return qtText(std::string(reportKindName(kind, KindWording::heading)));
}

QWidget* createReportView(const Report& report, QWidget* parent)
{
    auto* view = new QWidget(parent);
    ViewBuilder builder(*view);
    header(builder, report);
    switch (report.kind) {
    case ReportKind::dyno: dynoBody(builder, report); break;
    case ReportKind::acceleration: accelerationBody(builder, report); break;
    case ReportKind::liveData:
    case ReportKind::communicationLog: vehicleBody(builder, report); break;
    }
    builder.finish();
    return view;
}

QString comparisonHeading(const Comparison& comparison)
{
    return qtText(analysis::comparisonTitle(comparison));
}

QWidget* createComparisonView(const Comparison& comparison, QWidget* parent)
{
    auto* view = new QWidget(parent);
    ViewBuilder builder(*view);
    builder.title(comparisonHeading(comparison));
    Rows recordings;
    for (std::size_t i = 0; i < comparison.reports.size(); ++i) {
        const Report& report = comparison.reports[i];
        recordings.push_back({std::to_string(i + 1), report.source, firstTitle(report.titles)});
        for (const std::string& message : report.messages)
            builder.paragraph(qtText(std::to_string(i + 1) + ": " + message), Tone::warning);
    }
    builder.table({"#", "Recording", "Title"}, recordings, {0});
    builder.paragraph(QStringLiteral("Every difference is that of a recording against recording 1."),
                      Tone::muted);
    builder.charts(comparisonCharts(comparison));
    builder.heading(QStringLiteral("Findings"));
    // The findings of the text report without its lines naming the recordings, which the table
    // above shows already.
    builder.preformatted(qtText(comparisonFindingsText(comparison)), QString::fromLatin1(kComparisonFindingsName));
    builder.finish();
    return view;
}

} // namespace quillon
