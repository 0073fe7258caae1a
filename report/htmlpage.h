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

// The first byte of a table cell can give the cell a class, and is not shown: a number
// (right-aligned), a name kept on one line ("100-200 km/h"), a difference from the first
// recording that is better or worse, and a word for a change that is better or worse
// ("cleared", "appeared").
inline constexpr char kNumberCell = '\x01';
inline constexpr char kKeptCell = '\x02';
inline constexpr char kBetterCell = '\x03';
inline constexpr char kWorseCell = '\x04';
inline constexpr char kBetterTextCell = '\x05';
inline constexpr char kWorseTextCell = '\x06';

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
    // A table with a heading row; the cells are text, each with its class from its first byte.
    void table(const std::vector<std::string>& headings,
               const std::vector<std::vector<std::string>>& rows);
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
