#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

inline constexpr const char* kProgramName = "quillon-export";

// What the arguments ask for.
struct Options {
    bool help = false;
    bool version = false;
    bool force = false;
    std::optional<std::string> output; // -o DEST
    std::vector<std::string> sources;
};

// The arguments after the program name. A usage error is returned as its text.
struct ParseResult {
    Options options;
    std::optional<std::string> usageError;
};

ParseResult parseArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();

} // namespace quillon::cli
