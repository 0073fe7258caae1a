#include <cmath>
#include <string_view>

#include "report/chart.h"
#include "report/comparewriters.h"
#include "report/findings.h"
#include "report/htmlpage.h"
#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

// A cell: its text, and whether it holds a number (right-aligned) and which way a difference goes.
struct Cell {
    std::string text;
    bool number = false;
    int sign = 0; // a difference: +1 better, -1 worse than the first recording; 0 neither
};

Cell label(std::string text)
{
    return {std::move(text), false, 0};
}

Cell value(const std::optional<double>& figure, int decimals, std::string_view unit = {})
{
    if (!figure)
        return {"-", true, 0};
    return {fixed(*figure, decimals) + (unit.empty() ? "" : " " + std::string(unit)), true, 0};
}

// A difference; better says whether more (+1) or less (-1) is the better, or neither (0), for its
// colour.
Cell change(const std::optional<double>& figure, int decimals, std::string_view unit = {}, int better = 0)
{
    if (!figure)
        return {"-", true, 0};
    const std::string text = signedText(*figure, decimals);
    const int sign = text.front() == '+' ? 1 : text.front() == '-' ? -1 : 0;
    return {text + (unit.empty() ? "" : " " + std::string(unit)), true, sign * better};
}

// The cell as the page's table takes it.
TableCell pageCell(const Cell& cell)
{
    if (!cell.number && cell.sign == 0)
        return cell.text;
    const CellKind kind = cell.number
        ? (cell.sign > 0 ? CellKind::betterNumber : cell.sign < 0 ? CellKind::worseNumber : CellKind::number)
        : (cell.sign > 0 ? CellKind::betterText : CellKind::worseText);
    return {cell.text, kind};
}

// A table of cells of figures and differences.
void table(HtmlPage& page, const std::vector<std::string>& headings,
           const std::vector<std::vector<Cell>>& rows)
{
    std::vector<TableRow> cells;
    cells.reserve(rows.size());
    for (const std::vector<Cell>& row : rows) {
        TableRow& out = cells.emplace_back();
        for (const Cell& cell : row)
            out.push_back(pageCell(cell));
    }
    page.table(headings, cells);
}

// "1", "2", … and then "2 − 1", "3 − 1", …: the recordings, then their differences.
std::vector<std::string> headings(std::string first, std::size_t count, bool withDifferences = true)
{
    std::vector<std::string> out{std::move(first)};
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(std::to_string(i + 1));
    if (withDifferences)
        for (std::size_t i = 1; i < count; ++i)
            out.push_back(std::to_string(i + 1) + " \u2212 1");
    return out;
}

// A row of a figure of every recording and its differences.
std::vector<Cell> figureRow(std::string name, const Figures& figures, int decimals,
    std::string_view unit = {}, const Figures* uncertainty = nullptr, int better = 0)
{
    std::vector<Cell> row{label(std::move(name))};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        Cell cell = value(figures[i], decimals, unit);
        if (figures[i] && uncertainty && (*uncertainty)[i])
            cell.text = fixed(*figures[i], decimals) + " \u00B1 " + fixed(*(*uncertainty)[i], decimals) +
                (unit.empty() ? "" : " " + std::string(unit));
        row.push_back(std::move(cell));
    }
    for (std::size_t i = 1; i < figures.size(); ++i) {
        Cell cell = change(difference(figures, i), decimals, unit, better);
        // A difference within the two figures' uncertainties combined is no change that can be told.
        if (uncertainty && (*uncertainty)[0] && (*uncertainty)[i] &&
            std::abs(*difference(figures, i)) <= std::hypot(*(*uncertainty)[0], *(*uncertainty)[i]))
            cell.sign = 0;
        row.push_back(std::move(cell));
    }
    return row;
}

void recordings(HtmlPage& page, const Comparison& comparison)
{
    page.raw(
        "<div class=\"scroll\"><table>\n<thead><tr><th>#</th><th>Recording</th><th>Title</th><th>Created</th>"
        "</tr></thead>\n<tbody>\n");
    for (std::size_t i = 0; i < comparison.reports.size(); ++i) {
        const Report& report = comparison.reports[i];
        page.raw("<tr><td><span class=\"swatch\" style=\"background:");
        page.raw(colourHex(comparedColour(i)));
        page.raw("\"></span>" + std::to_string(i + 1) + "</td>");
        page.verbatim("td", report.source, "source");
        page.element("td", firstTitle(report.titles));
        page.element("td", dateText(report.createdDate));
        page.raw("</tr>\n");
    }
    page.raw("</tbody></table></div>\n");
    page.element("p", "Every difference is that of a recording against recording 1.", "none");
    for (std::size_t i = 0; i < comparison.reports.size(); ++i)
        for (const std::string& message : comparison.reports[i].messages)
            page.element("p", std::to_string(i + 1) + ": " + message, "warn");
}

void charts(HtmlPage& page, const Comparison& comparison)
{
    for (const ReportChart& chart : comparisonCharts(comparison)) {
        page.raw("<figure>\n<div class=\"wide\">\n");
        page.raw(renderSvg(chart.chart));
        page.raw("</div>\n<div class=\"narrow\">\n");
        Chart narrow = chart.chart;
        narrow.width = kNarrowChartWidth;
        narrow.height = 300;
        page.raw(renderSvg(narrow));
        page.raw("</div>\n");
        page.element("figcaption", chart.caption);
        page.raw("</figure>\n");
    }
}

void dynoBody(HtmlPage& page, const Comparison& comparison)
{
    const DynoComparison& dyno = *comparison.dyno;
    const std::size_t count = comparison.reports.size();
    page.section("Peak figures");
    if (!dyno.problem.empty())
        page.element("p", dyno.problem, "warn");
    std::vector<std::vector<Cell>> rows{
        figureRow("Peak engine power (kW)", dyno.enginePower.value, 1, {}, &dyno.enginePower.uncertainty, 1),
        figureRow("at (rpm)", dyno.enginePower.rpm, 0, {}, &dyno.enginePower.rpmUncertainty),
        figureRow("Peak engine torque (N\u00B7m)", dyno.engineTorque.value, 1, {},
            &dyno.engineTorque.uncertainty, 1),
        figureRow("at (rpm)", dyno.engineTorque.rpm, 0, {}, &dyno.engineTorque.rpmUncertainty),
        figureRow("Wheel power at the power peak (kW)", dyno.wheelPowerKw, 1, {}, nullptr, 1),
        figureRow("Wheel torque at the torque peak (N\u00B7m)", dyno.wheelTorqueNm, 1, {}, nullptr, 1),
    };
    if (dyno.problem.empty())
        rows.push_back(figureRow("Mean engine power, " + fixed(dyno.commonLowRpm, 0) + " to " +
                fixed(dyno.commonHighRpm, 0) + " rpm (kW)",
            dyno.meanEngineKw, 1, {}, nullptr, 1));
    table(page, headings("", count), rows);
    page.element("p",
        "Powers and torques are the engine's, corrected to standard air as each report's inputs say; "
        "\u00B1 is the uncertainty the analysis of that pull states; a difference within the two "
        "uncertainties "
        "combined is not coloured. The mean power is the area under "
        "the power curve over the engine speeds that every pull covers, divided by their width.",
        "none");
    page.section("Curves");
    charts(page, comparison);
    if (!dyno.problem.empty())
        return;
    page.section("Every " + fixed(kCompareStepRpm, 0) + " rpm");
    std::vector<std::string> head{"Engine speed (rpm)"};
    for (std::size_t i = 0; i < count; ++i)
        head.push_back(std::to_string(i + 1) + " kW");
    for (std::size_t i = 1; i < count; ++i)
        head.push_back(std::to_string(i + 1) + " \u2212 1 kW");
    for (std::size_t i = 0; i < count; ++i)
        head.push_back(std::to_string(i + 1) + " N\u00B7m");
    for (std::size_t i = 1; i < count; ++i)
        head.push_back(std::to_string(i + 1) + " \u2212 1 N\u00B7m");
    std::vector<std::vector<Cell>> grid;
    for (const DynoGridRow& row : dyno.grid) {
        std::vector<Cell> cells = figureRow(fixed(row.rpm, 0), row.engineKw, 1, {}, nullptr, 1);
        std::vector<Cell> torque = figureRow({}, row.engineNm, 1, {}, nullptr, 1);
        cells.insert(cells.end(), torque.begin() + 1, torque.end());
        cells.front().number = true;
        grid.push_back(std::move(cells));
    }
    if (grid.empty())
        page.element(
            "p", "The common range holds no multiple of " + fixed(kCompareStepRpm, 0) + " rpm.", "none");
    else
        table(page, head, grid);
}

void accelerationBody(HtmlPage& page, const Comparison& comparison)
{
    const AccelerationComparison& run = *comparison.acceleration;
    const std::size_t count = comparison.reports.size();
    page.section("Speed");
    charts(page, comparison);
    page.section("Intervals");
    std::vector<std::vector<Cell>> intervals;
    for (const RunFigureRow& row : run.intervals)
        intervals.push_back(figureRow(row.name, row.seconds, 2, "s", &row.uncertaintySeconds, -1));
    intervals.push_back(figureRow("Top speed", run.topSpeedKmh, 0, "km/h", nullptr, 1));
    table(page, headings("", count), intervals);
    page.section("Distances");
    std::vector<std::vector<Cell>> distances;
    for (const RunFigureRow& row : run.distances) {
        distances.push_back(figureRow(row.name, row.seconds, 2, "s", &row.uncertaintySeconds, -1));
        if (std::any_of(row.kmh.begin(), row.kmh.end(), [](const auto& kmh) { return kmh.has_value(); }))
            distances.push_back(figureRow("trap speed", row.kmh, 1, "km/h", nullptr, 1));
    }
    table(page, headings("", count), distances);
    page.element("p",
        "A dash: the run does not reach the figure, or cannot be timed (see its own report). The trap "
        "speed is the mean over the last 66 ft before the mark. A difference within the two times' "
        "uncertainties combined is not coloured.",
        "none");
}

std::string stateText(const std::optional<std::string>& state)
{
    return state ? *state : "not read";
}

void scanBody(HtmlPage& page, const Comparison& comparison)
{
    const ScanComparison& scan = *comparison.scan;
    const std::size_t count = comparison.reports.size();
    page.section("Vehicle");
    if (scan.vinsDiffer)
        page.element("p", "The VINs differ: these scans are not of one vehicle.", "warn");
    std::vector<Cell> vin{label("VIN")};
    std::vector<Cell> mil{label("Lamp (MIL)")};
    for (std::size_t i = 0; i < count; ++i) {
        vin.push_back(label(scan.vin[i].value_or("not read")));
        mil.push_back(label(!scan.mil[i] ? "not read" : *scan.mil[i] ? "ON" : "off"));
    }
    table(page, headings("", count, false), {vin, mil});

    page.section("Trouble codes");
    if (scan.codes.empty()) {
        page.element("p", "No scan holds a stored or pending code.", "none");
    } else {
        std::vector<std::string> head{"Code", "Kind", "Meaning"};
        for (std::size_t i = 0; i < count; ++i)
            head.push_back(std::to_string(i + 1));
        head.push_back("Change");
        std::vector<std::vector<Cell>> rows;
        for (const CodeChange& code : scan.codes) {
            std::vector<Cell> row{label(code.code), label(code.kind), label(code.description)};
            for (const std::optional<bool>& present : code.present)
                row.push_back(label(!present ? "not read" : *present ? "yes" : "-"));
            const std::string_view what = code.change();
            row.push_back({std::string(what), false, what == "appeared" ? -1 : what == "cleared" ? 1 : 0});
            rows.push_back(std::move(row));
        }
        table(page, head, rows);
    }

    page.section("Readiness monitors that changed");
    if (scan.monitors.empty()) {
        page.element("p", "None: every monitor read is in the same state in every scan.", "none");
    } else {
        std::vector<std::vector<Cell>> rows;
        for (const MonitorChange& monitor : scan.monitors) {
            std::vector<Cell> row{label(monitor.name)};
            for (const auto& state : monitor.state)
                row.push_back(label(stateText(state)));
            rows.push_back(std::move(row));
        }
        table(page, headings("Monitor", count, false), rows);
    }

    page.section("Tests whose verdict changed");
    if (scan.tests.empty()) {
        page.element("p", "None: every test read has the same verdict in every scan.", "none");
    } else {
        std::vector<std::string> head{"Unit", "Monitor", "Test"};
        for (std::size_t i = 0; i < count; ++i)
            head.push_back(std::to_string(i + 1));
        std::vector<std::vector<Cell>> rows;
        for (const TestChange& test : scan.tests) {
            std::vector<Cell> row{label(test.ecu), label(test.monitor), label(test.test)};
            for (std::size_t i = 0; i < count; ++i)
                row.push_back(
                    label(test.verdict[i] ? *test.verdict[i] + " (" + test.valueText[i] + ")" : "not read"));
            rows.push_back(std::move(row));
        }
        table(page, head, rows);
    }

    page.section("PIDs");
    if (scan.pids.empty()) {
        page.element("p", "No scan read a PID.", "none");
        return;
    }
    std::vector<std::string> head{"PID", "Unit"};
    for (std::size_t i = 0; i < count; ++i)
        head.push_back(std::to_string(i + 1) + ": min / mean / max");
    for (std::size_t i = 1; i < count; ++i)
        head.push_back(std::to_string(i + 1) + " \u2212 1: mean");
    std::vector<std::vector<Cell>> rows;
    for (const PidComparison& pid : scan.pids) {
        std::vector<Cell> row{
            label(pid.name + (pid.ecu.empty() ? "" : " (" + pid.ecu + ")")), label(pid.unit)};
        for (std::size_t i = 0; i < count; ++i)
            row.push_back(pid.mean[i] ? Cell{fixed(*pid.min[i], 1) + " / " + fixed(*pid.mean[i], 1) + " / " +
                                                fixed(*pid.max[i], 1),
                                            true, 0}
                                      : Cell{pid.count[i] ? std::to_string(pid.count[i]) +
                                                    (pid.count[i] == 1 ? " value" : " values")
                                                          : "-",
                                            true, 0});
        for (std::size_t i = 1; i < count; ++i)
            row.push_back(change(difference(pid.mean, i), 1));
        rows.push_back(std::move(row));
    }
    table(page, head, rows);
}

} // namespace

std::string comparisonHtml(const Comparison& comparison)
{
    const std::string heading = comparisonTitle(comparison);
    HtmlPage page(heading, PageKind::comparison);
    page.element("h1", heading);
    recordings(page, comparison);
    page.raw("</header>\n");
    if (comparison.dyno)
        dynoBody(page, comparison);
    if (comparison.acceleration)
        accelerationBody(page, comparison);
    if (comparison.scan)
        scanBody(page, comparison);
    return page.finish("Made by quillon-report from the recordings above.");
}

} // namespace quillon::analysis
