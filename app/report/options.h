#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/vehiclesetup.h"

namespace quillon::report {

inline constexpr const char* kProgramName = "quillon-report";

enum class Format { html, json, text };

struct Options {
    bool help = false;
    bool version = false;
    bool force = false;
    Format format = Format::html;
    std::optional<std::string> output;      // -o DEST
    std::optional<std::string> vehicleFile; // --vehicle FILE
    analysis::SetupOptions setup;           // the vehicle and air options given
    bool rollout = false;
    std::vector<std::string> recordings;
};

struct ParseResult {
    Options options;
    std::optional<std::string> usageError;
};

ParseResult parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

// ".html", ".json", ".txt".
std::string extensionOf(Format format);

} // namespace quillon::report
