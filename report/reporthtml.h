#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace quillon::analysis {

// The report as one self-contained HTML page: inline CSS and SVG charts, no script and nothing
// fetched, readable on screen and on paper. It shows the recording's titles, every input used,
// the figures in metric with imperial beside, the charts and the quality of the data.
std::string reportHtml(const Report& report);

} // namespace quillon::analysis
