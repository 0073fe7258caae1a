#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/destinationchooser.h"
#include "pdbreader/messagesink.h"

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

// Answers the Export command's request for a destination from the arguments, as the save
// dialog would: a name without extension gets the default one, and an existing file is
// replaced only with --force (otherwise the export is cancelled with a message). A destination
// that is the source itself is handed on, for the Export command to refuse.
class ArgumentChooser : public DestinationChooser {
public:
    ArgumentChooser(MessageSink& sink, bool force) : sink_(sink), force_(force) {}

    void prepare(const std::string& sourcePath, const std::string& destPath);
    std::optional<std::string> chooseDestination(const DestinationRequest& request) override;

private:
    MessageSink& sink_;
    bool force_;
    std::string sourcePath_;
    std::string destPath_;
};

} // namespace quillon::cli
