#pragma once

// The pages of the reports, built one way: the report of one recording, the comparison of
// several and the index of many. Each is one self-contained document (inline CSS, nothing
// fetched) readable from phone width up, its style sheet made from the rules that every page
// shares and those of its kind.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::analysis {

enum class PageKind { report, comparison, index };

// The narrow drawing of a chart, for screens below 44em: at 320 px it fits a phone's 360 px
// beside the page's margins without being scaled down, so its 12 px text stays 12 px. The style
// sheet gives the narrow chart's title the same width.
inline constexpr int kNarrowChartWidth = 320;

// What a table cell holds, which gives it its class: a text; a number (right-aligned); a name
// kept on one line ("100-200 km/h"); a difference from the first recording that is better or
// worse; a word for a change that is better or worse ("cleared", "appeared").
enum class CellKind { text, number, kept, betterNumber, worseNumber, betterText, worseText };

// A cell of a table: its text, shown as it is whatever its bytes, and its kind. A plain text
// stands for a cell of text, so that a row of texts is written as a list of them.
struct TableCell {
    TableCell(std::string textIn, CellKind kindIn = CellKind::text) // NOLINT: a text is a cell
        : text(std::move(textIn)), kind(kindIn)
    {
    }
    TableCell(const char* textIn, CellKind kindIn = CellKind::text) // NOLINT
        : text(textIn), kind(kindIn)
    {
    }

    std::string text;
    CellKind kind;
};
using TableRow = std::vector<TableCell>;

class HtmlPage {
public:
    // Opens the page: its head with the title and the style sheet of its kind, the body and its
    // header, which the caller fills and closes ("</header>").
    HtmlPage(std::string_view title, PageKind kind);

    void raw(std::string_view html) { out_ += html; }
    // Text made safe for HTML, the space between a number and its unit kept from breaking.
    void text(std::string_view text);
    // Ends the section before, if any, and opens one under its heading.
    void section(std::string_view heading);
    void endSection();
    void element(std::string_view tag, std::string_view content, std::string_view cls = {});
    // The same for text that is shown as it is, its spaces kept as they are: a path, which a
    // reader may copy to name the file.
    void verbatim(std::string_view tag, std::string_view content, std::string_view cls = {});
    void none(std::string_view what = "Not recorded.") { element("p", what, "none"); }
    // A table with a heading row; each cell gets the class of its kind.
    void table(const std::vector<std::string>& headings, const std::vector<TableRow>& rows);
    // A table of label and value pairs.
    void facts(const std::vector<std::pair<std::string, std::string>>& rows);
    // Ends the open section and the page with its footer (HTML, as given); gives the page.
    std::string finish(std::string_view footer);

private:
    void open(std::string_view tag, std::string_view cls);
    void close(std::string_view tag);

    std::string out_;
    bool inSection_ = false;
};

} // namespace quillon::analysis
