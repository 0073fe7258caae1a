#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/runs/runsetup.h"
#include "app/cliutil/arguments.h"
#include "commands/reportcommand.h"

namespace quillon::report {

inline constexpr const char* kProgramName = "quillon-report";

struct Options {
    cli::CommonOptions common;              // --force, -o, --help, --version, the recordings
    ReportFormat format = ReportFormat::html;
    std::vector<std::string> vehicleFiles;  // every --vehicle FILE, in order (one per recording with --compare)
    bool compare = false;                   // --compare: one report of all the recordings
    analysis::SetupOptions setup;           // the vehicle and air options given
    bool rollout = false;
    bool index = false;                     // --index: the reports and index.html (.json, .txt) beside them

    // The vehicle file of a report of one recording: the last --vehicle given, if any.
    std::optional<std::string> vehicleFile() const
    {
        return vehicleFiles.empty() ? std::nullopt : std::optional(vehicleFiles.back());
    }
};

struct ParseResult {
    Options options;
    std::optional<std::string> usageError;
};

ParseResult parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

// ".html", ".json", ".txt".
std::string extensionOf(ReportFormat format);

} // namespace quillon::report
