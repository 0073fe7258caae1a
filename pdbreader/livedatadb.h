#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "pdbreader/db.h"
#include "pdbreader/file.h"

namespace quillon {

// The AppInfo block of a live-data log: the run block, the set of recorded PIDs, the number
// of samples and the recording's fuel-trim flag. A new block is initialised: five empty texts,
// one tick per second, the PID set of a new block and every other field 0.
struct LiveDataAppInfo {
    static constexpr std::size_t kSize = 794;

    RunAppInfo runAppInfo;
    std::uint8_t pidSetByte0 = 1;
    std::uint8_t pidSetByte1 = 0;
    std::array<std::uint32_t, 8> pidSetWords{}; // word g: PIDs 32g+1 (bit 31) to 32g+32 (bit 0)
    std::array<std::uint8_t, 8> pidSetGroups{}; // byte g: 1 when word g holds a PID
    std::uint32_t sampleCount = 0;
    std::uint8_t twoByteFuelTrim = 0; // nonzero: PIDs 0x06 to 0x09 carry two data bytes
    std::uint8_t unused = 0;

    // Fills the block from its kSize bytes as stored, converting the PID words, the tick rate
    // and sampleCount.
    void decode(const std::uint8_t* bytes) noexcept;
};

// Writes one CSV line for every mode 1 PID value the decoder reports; ignores the rest.
class LiveDataListener : public ObdListener {
public:
    // The file the lines go to (not owned); nullptr writes nothing.
    void setDestination(OutputFile* destFile) noexcept { destFile_ = destFile; }

    void onDtcByStatus(const DtcStatusRecord*) override {}
    void onDtcStatus(const DtcStatusRecord*) override {}
    void onVehicleInfo(const VehicleInfoRecord*) override {}
    void onControlResult(const ControlRecord*) override {}
    void onPendingDtc(const DtcRecord*) override {}
    void onMonitorResult(const MonitorRecord*) override {}
    void onO2SensorResult(const O2SensorRecord*) override {}
    void onClearDtc(const ClearDtcRecord*) override {}
    void onStoredDtc(const DtcRecord*) override {}
    void onFreezeFrame(const PidValue*) override {}
    // "sampleCounter,pid,metricText,englishText\r\n", then the counter goes up by one.
    void onCurrentData(const PidValue* value) override;

private:
    OutputFile* destFile_ = nullptr;
};

// Exports live-data logs (type 2): every stored frame goes, in recording order, through this
// exporter's own decoder, and every mode 1 PID value becomes one line. The decoder lives as
// long as the exporter, so a CAN message left incomplete at the end of one export is completed
// by the frames of the next.
class LiveDataDb : public Db {
public:
    static constexpr std::uint32_t kType = 2;
    static constexpr std::size_t kSampleSize = RecvFrame::size;
    static constexpr std::size_t kSamplesPerChunk = 500;
    static constexpr std::size_t kChunkSize = kSampleSize * kSamplesPerChunk;

    explicit LiveDataDb(MessageSink& sink);

    bool exportToCsv(const std::string& sourcePath, const std::string& destPath) override;

    // The AppInfo pass: fills appInfo, which keeps its initial values when the block cannot be
    // read; failures are shown and give false.
    bool readAppInfo(const std::string& sourcePath, LiveDataAppInfo& appInfo);
    // The sample pass: replaces messages with the stored frames in decoding order.
    bool readRecords(const std::string& sourcePath, std::vector<RecvFrame>& messages);
    // The title line and the column line.
    static void writeHeader(OutputFile& destFile, const LiveDataAppInfo& appInfo);

    // The frame that a stored sample stands for: its 14 bytes, ecu 0, timeStamp -1 and the
    // protocol given by its response code (byte 1).
    static RecvFrame frameFromSample(const std::uint8_t* sample) noexcept;

private:
    // How many of the chunks, from the first in the file on, start within the file.
    static std::uint64_t chunksPresent(InputFile& source, std::uint64_t base, std::uint64_t chunks);

    LiveDataListener listener_;
    Obd decoder_;
};

} // namespace quillon
