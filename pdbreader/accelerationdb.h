#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdbreader/db.h"

namespace quillon {

// One sample of an acceleration run: vehicle speed in km/h against the tick counter.
struct AccelerationRec {
    std::uint8_t speed = 0;
    std::uint32_t ticks = 0;
};

// Exports acceleration runs (type 4): Sample, Speed (km/hr), Time (mS), the file's last record
// first. The AppInfo block is read by a power/torque reader, so its messages are that reader's.
class AccelerationDb : public Db {
public:
    static constexpr std::uint32_t kType = 4;
    static constexpr std::size_t kRecordSize = 6;

    explicit AccelerationDb(MessageSink& sink) : Db(sink) {}

    bool exportToCsv(const std::string& sourcePath, const std::string& destPath) override;

    bool readAppInfo(const std::string& sourcePath, RunAppInfo& appInfo);
    bool readRecords(const std::string& sourcePath, std::vector<AccelerationRec>& records);
};

} // namespace quillon
