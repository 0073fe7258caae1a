#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace quillon {

inline constexpr const char* kDialogProgramName = "quillon";

// What the arguments of `quillon [FILE]` and `quillon --help | --version` ask for. They are
// read before Qt starts, so that --help and --version need no display.
struct DialogArguments {
    bool help = false;
    bool version = false;
    std::optional<std::string> file; // the recording that goes into the path box
    std::optional<std::string> usageError;
};

// The arguments after the program name. "--" ends the options, so that a FILE may begin
// with "-"; "-" alone is a FILE.
DialogArguments parseDialogArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string dialogUsageText();

// The path box's text for a FILE argument, whose bytes are in the encoding of file names.
QString pathFromArgument(const std::string& argument);

} // namespace quillon
