#pragma once

// The texts that the system shows or reports, for the targets' check that every message and
// every decoder report is one of them.

#include <string>
#include <vector>

namespace quillon::fuzz {

// True when text is a message of the Export command or of a reader: a header-check text, a
// reader's own text, the same-file refusal for one of paths, or a file-error text naming one
// of paths.
bool isSystemMessage(const std::string& text, const std::vector<std::string>& paths);

// True when message is one of the reports that the decoder makes on hostile frames. The other
// reports of the library (formatting out of range, a PID description of another mode) would
// mean that a caller broke a contract, and are not expected from any input.
bool isDecoderReport(const std::string& message);

} // namespace quillon::fuzz
