#pragma once

// The vehicle report as JSON, for scripts: the object that a report file holds under "vehicle".

#include <nlohmann/json.hpp>

#include "analysis/vehiclereport.h"

namespace quillon::analysis {

// Every section the log does not hold is null; a section answered with nothing is an empty
// list. Numbers are JSON numbers in metric units (English values stand apart, under "english").
// The value series of the PIDs are left out: they are for charts, not for scripts.
nlohmann::json vehicleJson(const VehicleReport& report);

} // namespace quillon::analysis
