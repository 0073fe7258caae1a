#pragma once

// The analysis layer: what Quillon works out of a recording beyond its CSV (the physics of a
// dyno pull, the timeslip of an acceleration run, the vehicle report of a scan), the charts
// of those answers as SVG text, and the report writers. Nothing here knows about Qt.

namespace quillon::analysis {
} // namespace quillon::analysis
