#include "report/htmlpage.h"

#include "report/reportformat.h"

namespace quillon::analysis {

namespace {

// What every page shares: its type, margins and measure, its heading and its footer.
constexpr std::string_view kSharedStyle =
    "html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }\n"
    "body { font-family: \"DejaVu Sans\", Helvetica, Arial, sans-serif; color: #222; margin: 2em auto; "
    "max-width: 60em; padding: 0 1em; line-height: 1.4; overflow-wrap: break-word; }\n"
    "h1 { font-size: 1.6em; margin-bottom: 0.2em; }\n"
    "footer { margin-top: 2em; color: #777; font-size: 0.8em; }\n";

// Readable from phone width up: nothing is wider than the page (a wide table scrolls in its own
// box), each chart comes in a wide and a narrow drawing and the page shows the one that keeps
// its text at 12 px, and a number stays with its unit. On paper every section starts a page.
constexpr std::string_view kReportStyle =
    "h2 { font-size: 1.2em; border-bottom: 1px solid #bbb; margin-top: 1.6em; }\n"
    "h3 { font-size: 1em; margin-bottom: 0.3em; }\n"
    ".source { color: #555; font-family: \"DejaVu Sans Mono\", monospace; font-size: 0.9em; word-break: "
    "break-all; }\n"
    ".scroll { overflow-x: auto; max-width: 100%; }\n"
    "table { border-collapse: collapse; margin: 0.5em 0; }\n"
    "th, td { text-align: left; padding: 0.2em 0.8em 0.2em 0; vertical-align: top; }\n"
    "td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
    "td.k { white-space: nowrap; }\n"
    "thead th { border-bottom: 1px solid #888; }\n"
    "tbody tr:nth-child(even) { background: #f4f4f4; }\n"
    ".big { font-size: 1.4em; font-weight: bold; }\n"
    ".none { color: #777; font-style: italic; }\n"
    ".warn { color: #a40000; font-weight: bold; }\n"
    ".pass { color: #1a6e1a; font-weight: bold; }\n"
    ".fail { color: #a40000; font-weight: bold; }\n"
    "figure { margin: 1em 0; max-width: 100%; }\n"
    "figure svg { display: block; max-width: 100%; height: auto; }\n"
    "figcaption { color: #555; font-size: 0.9em; }\n"
    ".charttitle { font-weight: bold; text-align: center; margin: 0 0 0.3em; max-width: 320px; }\n"
    ".small { display: inline-block; margin: 0.3em 0.6em 0.3em 0; vertical-align: top; }\n"
    ".narrow { display: none; }\n"
    "@media (max-width: 44em) {\n"
    "  body { margin: 1em auto; padding: 0 0.75em; }\n"
    "  .wide { display: none; }\n"
    "  .narrow { display: block; }\n"
    "  .small { display: block; margin: 0.3em 0; }\n"
    "}\n"
    "@media print {\n"
    "  body { margin: 0; max-width: none; padding: 0; }\n"
    "  section { break-before: page; }\n"
    "  section:first-of-type { break-before: auto; }\n"
    "  h2, h3 { break-after: avoid; }\n"
    "  figure, table, tr, p { break-inside: avoid; }\n"
    "  .scroll { overflow: visible; }\n"
    "  .wide { display: block; }\n"
    "  .narrow { display: none; }\n"
    "  figure svg { width: auto; max-height: 40vh; }\n"
    "}\n";

// A comparison is a report of several recordings: the report's rules, and the swatches of the
// recordings' colours and the colours of better and worse differences.
constexpr std::string_view kComparisonStyle =
    ".swatch { display: inline-block; width: 0.9em; height: 0.9em; border-radius: 0.2em; vertical-align: "
    "-0.1em; margin-right: 0.3em; }\n"
    "td.up { color: #1a6e1a; }\n"
    "td.down { color: #a40000; }\n";

// One column of cards that wrap their parts: a line needs no more width than its longest word,
// so the page reads at phone width as on a desk.
constexpr std::string_view kIndexStyle =
    ".count { color: #555; margin-top: 0; }\n"
    "ol { list-style: none; padding: 0; margin: 1em 0; }\n"
    "li { border: 1px solid #ccc; border-radius: 0.4em; padding: 0.6em 0.8em; margin: 0 0 0.7em 0; }\n"
    "li.unread { border-color: #d9a0a0; background: #fdf4f4; }\n"
    "a.line { color: inherit; text-decoration: none; display: block; }\n"
    "a.line:hover .titles, a.line:focus .titles { text-decoration: underline; }\n"
    ".date { color: #555; font-size: 0.9em; margin-right: 0.6em; white-space: nowrap; }\n"
    ".kind { display: inline-block; font-size: 0.8em; font-weight: bold; padding: 0 0.5em; border-radius: "
    "0.3em; color: #fff; margin-right: 0.6em; white-space: nowrap; }\n"
    ".dyno { background: #2a5db0; }\n"
    ".acceleration { background: #1a7a4a; }\n"
    ".live-data { background: #8a5a00; }\n"
    ".communication-log { background: #6a3d9a; }\n"
    ".titles { display: block; font-weight: bold; margin-top: 0.2em; color: #1a4a8a; }\n"
    ".figures { margin: 0.3em 0 0 0; }\n"
    ".figures span { display: inline-block; margin-right: 1.2em; }\n"
    ".figures .note { color: #555; font-style: italic; }\n"
    ".figures b { font-variant-numeric: tabular-nums; }\n"
    ".source { color: #555; font-family: \"DejaVu Sans Mono\", monospace; font-size: 0.85em; margin: 0.3em 0 "
    "0 0; word-break: break-all; }\n"
    ".warn { color: #a40000; margin: 0.3em 0 0 0; }\n"
    ".on { color: #a40000; font-weight: bold; }\n"
    "@media (max-width: 44em) { body { margin: 1em auto; padding: 0 0.6em; } }\n"
    "@media print { li { break-inside: avoid; } }\n";

// The class of a table cell by its kind, in the order of CellKind.
constexpr std::string_view kCellClasses[] = {"", "n", "k", "n up", "n down", "up", "down"};
static_assert(std::size(kCellClasses) == static_cast<std::size_t>(CellKind::worseText) + 1);

// The units that a number is written with; the space between the number and its unit (and the
// one after a ±) does not break a line.
constexpr std::string_view kUnits[] = {
    "s", "ms", "rpm", "rpm/s", "kW", "hp", "N\u00B7m", "lb\u00B7ft", "km/h", "mph", "kg", "mm", "m",
    "m\u00B2", "kg/m\u00B3", "\u00B0C", "\u00B0F", "hPa", "kPa", "inHg", "%", "V", "mA", "g/s", "lb/min",
    "psi", "ft", "km", "counts", "frames", "values", "samples", "ticks",
};

bool isUnitAt(std::string_view text, std::size_t at)
{
    for (const std::string_view unit : kUnits) {
        if (text.substr(at, unit.size()) != unit)
            continue;
        const std::size_t after = at + unit.size();
        if (after == text.size() || std::string_view(" ,;:.)").find(text[after]) != std::string_view::npos)
            return true;
    }
    return false;
}

// text with the spaces inside "2.81 s", "112.4 kW (150.7 hp)" and "\u00B1 0.15" made non-breaking.
std::string keptWithUnits(std::string_view text)
{
    constexpr std::string_view kPlusMinus = "\u00B1";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i > 0) {
            const bool afterNumber = text[i - 1] >= '0' && text[i - 1] <= '9';
            const bool afterPlusMinus = i >= kPlusMinus.size() &&
                                        text.substr(i - kPlusMinus.size(), kPlusMinus.size()) == kPlusMinus;
            const bool beforeBracket = i + 1 < text.size() && text[i + 1] == '(' && afterNumber;
            if ((afterNumber && isUnitAt(text, i + 1)) || afterPlusMinus || beforeBracket) {
                out += "\u00A0";
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

HtmlPage::HtmlPage(std::string_view title, PageKind kind)
{
    raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    element("title", title);
    raw("<style>\n");
    raw(kSharedStyle);
    raw(kind == PageKind::index ? kIndexStyle : kReportStyle);
    if (kind == PageKind::comparison)
        raw(kComparisonStyle);
    raw("</style>\n</head>\n<body>\n<header>\n");
}

void HtmlPage::text(std::string_view text)
{
    out_ += htmlEscaped(keptWithUnits(text));
}

void HtmlPage::section(std::string_view heading)
{
    endSection();
    out_ += "<section>\n";
    inSection_ = true;
    element("h2", heading);
}

void HtmlPage::endSection()
{
    if (inSection_)
        out_ += "</section>\n";
    inSection_ = false;
}

void HtmlPage::open(std::string_view tag, std::string_view cls)
{
    out_ += "<";
    out_ += tag;
    if (!cls.empty()) {
        out_ += " class=\"";
        out_ += cls;
        out_ += "\"";
    }
    out_ += ">";
}

void HtmlPage::close(std::string_view tag)
{
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void HtmlPage::element(std::string_view tag, std::string_view content, std::string_view cls)
{
    open(tag, cls);
    text(content);
    close(tag);
}

void HtmlPage::verbatim(std::string_view tag, std::string_view content, std::string_view cls)
{
    open(tag, cls);
    out_ += htmlEscaped(content);
    close(tag);
}

void HtmlPage::table(const std::vector<std::string>& headings, const std::vector<TableRow>& rows)
{
    out_ += "<div class=\"scroll\"><table>\n<thead><tr>";
    for (const std::string& heading : headings)
        element("th", heading);
    out_ += "</tr></thead>\n<tbody>\n";
    for (const auto& row : rows) {
        out_ += "<tr>";
        for (const TableCell& cell : row)
            element("td", cell.text, kCellClasses[static_cast<std::size_t>(cell.kind)]);
        out_ += "</tr>\n";
    }
    out_ += "</tbody></table></div>\n";
}

void HtmlPage::facts(const std::vector<std::pair<std::string, std::string>>& rows)
{
    out_ += "<div class=\"scroll\"><table>\n<tbody>\n";
    for (const auto& [label, value] : rows) {
        out_ += "<tr>";
        element("th", label);
        element("td", value);
        out_ += "</tr>\n";
    }
    out_ += "</tbody></table></div>\n";
}

std::string HtmlPage::finish(std::string_view footer)
{
    endSection();
    out_ += "<footer>";
    out_ += footer;
    out_ += "</footer>\n</body>\n</html>\n";
    return std::move(out_);
}

} // namespace quillon::analysis
