#pragma once

namespace quillon {

// Receives every error report of the OBD library: the reporting module (for example
// "common/obd/obd"), a line number and the message text.
using ReportHandler = void (*)(const char* module, int line, const char* message);

// Forwards one report to the process-wide handler and returns -1. It never stops the caller,
// which goes on as if nothing had happened.
int reportError(const char* module, int line, const char* message);

// Installs the process-wide handler and returns the one it replaces; nullptr restores the
// default, which writes "MODULE:LINE: TEXT" and a newline to standard error.
ReportHandler setReportHandler(ReportHandler handler);

} // namespace quillon
