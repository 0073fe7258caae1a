#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdbreader/db.h"

namespace quillon {

// One sample of a power/torque run: engine speed against the handheld's tick counter.
struct PowerTorqueRec {
    std::uint16_t rpm = 0;
    std::uint32_t ticks = 0;
};

// Exports power/torque runs (type 1): Sample, RPM, Time (mS), the file's last record first.
class PowerTorqueDb : public Db {
public:
    static constexpr std::uint32_t kType = 1;
    static constexpr std::size_t kRecordSize = 6;

    explicit PowerTorqueDb(MessageSink& sink) : Db(sink) {}

    bool exportToCsv(const std::string& sourcePath, const std::string& destPath) override;

    // The AppInfo pass: fills appInfo, which keeps its initial values when the block cannot be
    // read; failures are shown and give false.
    bool readAppInfo(const std::string& sourcePath, RunAppInfo& appInfo);
    // The record pass: appends the records from the file's last to its first.
    bool readRecords(const std::string& sourcePath, std::vector<PowerTorqueRec>& records);
};

} // namespace quillon
