#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdbreader/db.h"
#include "pdbreader/framedescribe.h"

namespace quillon {

// The AppInfo block of a communication log: the tick rate and the log's title.
struct ComLogAppInfo {
    static constexpr std::size_t kSize = 34;

    // A new block, and the block before every read: rate 0 and an empty title, so that an
    // export never shows what an earlier one read.
    std::uint16_t ticksPerSecond = 0;
    std::array<char, 32> title{}; // up to the first NUL, or all 32 bytes when there is none

    // Fills the block from its kSize bytes as stored, converting ticksPerSecond.
    void decode(const std::uint8_t* bytes) noexcept;
};

// One logged frame.
struct ComLogRec {
    static constexpr std::size_t kSize = 24;

    std::uint8_t isSend = 0;   // nonzero: sent by the handheld; 0: received from the interface
    std::uint32_t ticks = 0;   // tick count at which the frame was logged
    std::uint16_t length = 0;  // valid bytes at the start of data; the handheld writes at most 16
    FrameBytes data{};         // the whole 16 bytes of the record, valid or not

    static ComLogRec decode(const std::uint8_t* bytes) noexcept;
};

// Exports communication logs (type 5) in one pass over the source: the title line, the column
// line, then one row per logged frame from the one stored last to the one stored first:
// Sample, Bytes, Time (mS), Message (hex), Send/Recv, and the frame's name and detail.
class ComLogDb : public Db {
public:
    static constexpr std::uint32_t kType = 5;

    explicit ComLogDb(MessageSink& sink) : Db(sink) {}

    // True when every record was written; false on every failure (already shown) and for a log
    // without records.
    bool exportToCsv(const std::string& sourcePath, const std::string& destPath) override;

    // The two header lines: "title,ticksPerSecond," and the column names.
    void writeHeader(OutputFile& destFile) const;

    // The AppInfo block of the last export, initialised when that export could not read it.
    const ComLogAppInfo& appInfo() const noexcept { return appInfo_; }

private:
    void writeRow(OutputFile& destFile, std::int64_t row, const ComLogRec& record) const;

    ComLogAppInfo appInfo_;
};

} // namespace quillon
