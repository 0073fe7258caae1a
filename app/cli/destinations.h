#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/options.h"

namespace quillon::cli {

// The destination of every source, in order, or the usage error that forbids the export.
struct DestinationPlan {
    std::vector<std::string> destinations;
    std::optional<std::string> usageError;
};

// Without -o each source goes beside itself with its extension replaced by .csv; -o naming a
// directory puts every CSV file into it under the same name; -o naming anything else is the
// one destination of a single source.
DestinationPlan planDestinations(const Options& options);

// The file an export writes for a planned destination: a name without extension gets .csv, as
// the save dialog adds it.
std::string csvDestination(const std::string& planned);

// Without --force, the text that refuses a destination that exists already (as the save
// dialog would have asked first); nothing when the export may go ahead. A destination that is
// the source itself is let through, for the Export command to refuse.
std::optional<std::string> existingDestinationText(const std::string& sourcePath, const std::string& destPath,
                                                   bool force);

} // namespace quillon::cli
