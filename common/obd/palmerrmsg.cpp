#include "common/obd/palmerrmsg.h"

#include <atomic>
#include <cstdio>

namespace quillon {

namespace {

void writeToStandardError(const char* module, int line, const char* message)
{
    std::fprintf(stderr, "%s:%d: %s\n", module != nullptr ? module : "", line,
                 message != nullptr ? message : "");
}

// One handler for the whole process. Reports may come from any thread that feeds a decoder,
// so the pointer is exchanged atomically; a null pointer stands for the default.
std::atomic<ReportHandler> currentHandler{nullptr};

} // namespace

int reportError(const char* module, int line, const char* message)
{
    const ReportHandler handler = currentHandler.load(std::memory_order_acquire);
    (handler != nullptr ? handler : writeToStandardError)(module, line, message);
    return -1;
}

ReportHandler setReportHandler(ReportHandler handler)
{
    const ReportHandler previous = currentHandler.exchange(handler, std::memory_order_acq_rel);
    return previous != nullptr ? previous : writeToStandardError;
}

} // namespace quillon
