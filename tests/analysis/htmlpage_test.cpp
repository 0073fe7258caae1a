// The pages' paths: shown as they are, so that a path copied from a page names the file. The
// cells of their tables: each gets the class of its kind, and its text is shown whatever it holds.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/comparewriters.h"
#include "report/htmlpage.h"
#include "report/reporthtml.h"

namespace quillon::analysis {
namespace {

// A space in a path that looks like one between a number and its unit stays a space: the page
// keeps a number with its unit by a non-breaking space, which would make the copied path another.
TEST(HtmlPageTest, APathIsShownWithItsOwnSpaces)
{
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"runs/pull 3 s.pdb", "runs/pull 3 s.pdb"},
        {"garage/2 kW/run 1 m.pdb", "garage/2 kW/run 1 m.pdb"},
        {"a&b <1> 5 km.pdb", "a&amp;b &lt;1&gt; 5 km.pdb"},
    };
    for (const Case& c : cases) {
        Report report;
        report.kind = ReportKind::liveData;
        report.source = c.path;
        EXPECT_NE(reportHtml(report).find("<p class=\"source\">" + c.shown + "</p>"), std::string::npos)
            << c.path;
        Comparison comparison;
        comparison.kind = ReportKind::liveData;
        comparison.reports = {report, report};
        EXPECT_NE(comparisonHtml(comparison).find("<td class=\"source\">" + c.shown + "</td>"),
                  std::string::npos)
            << c.path;
    }
}

// The body of a page's only table.
std::string tableBody(const std::vector<TableRow>& rows)
{
    HtmlPage page("t", PageKind::report);
    page.table({"Heading"}, rows);
    const std::string html = page.finish("");
    const std::size_t from = html.find("<tbody>\n");
    const std::size_t to = html.find("</tbody>");
    return from == std::string::npos || to == std::string::npos ? html : html.substr(from + 8, to - from - 8);
}

TEST(HtmlPageTest, ATableCellHasTheClassOfItsKindAndShowsItsWholeText)
{
    struct Case {
        TableCell cell;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"plain"}, "<td>plain</td>"},
        {{"12.5 s", CellKind::number}, "<td class=\"n\">12.5\u00A0s</td>"},
        {{"0-100 m", CellKind::kept}, "<td class=\"k\">0-100\u00A0m</td>"},
        {{"+1.5", CellKind::betterNumber}, "<td class=\"n up\">+1.5</td>"},
        {{"-1.5", CellKind::worseNumber}, "<td class=\"n down\">-1.5</td>"},
        {{"cleared", CellKind::betterText}, "<td class=\"up\">cleared</td>"},
        {{"appeared", CellKind::worseText}, "<td class=\"down\">appeared</td>"},
        // Texts whose first byte is a control character: shown (escaped, as every page shows one),
        // never taken for a class.
        {{"\x01" "7"}, "<td>\\0017</td>"},
        {{"\x02" "Engine", CellKind::number}, "<td class=\"n\">\\002Engine</td>"},
        {{"\x06"}, "<td>\\006</td>"},
        {{""}, "<td></td>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableBody({{c.cell}}), "<tr>" + c.shown + "\n</tr>\n");
}

} // namespace
} // namespace quillon::analysis
