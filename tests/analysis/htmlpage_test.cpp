// The pages' paths: shown as they are, so that a path copied from a page names the file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/comparewriters.h"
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

} // namespace
} // namespace quillon::analysis
