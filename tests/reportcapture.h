#pragma once

#include <string>
#include <vector>

#include "common/obd/palmerrmsg.h"

namespace quillon::test {

// Collects every error report made while it lives, as "MODULE:LINE: TEXT" and as the texts
// alone, and puts the earlier handler back at the end.
class ReportCapture {
public:
    ReportCapture() : previous_(setReportHandler(&ReportCapture::record)) { clear(); }
    ~ReportCapture() { setReportHandler(previous_); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    static std::vector<std::string>& reports()
    {
        static std::vector<std::string> all;
        return all;
    }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    void clear()
    {
        reports().clear();
        messages().clear();
    }

private:
    static void record(const char* module, int line, const char* message)
    {
        reports().push_back(std::string(module) + ":" + std::to_string(line) + ": " + message);
        messages().push_back(message);
    }

    ReportHandler previous_;
};

} // namespace quillon::test
