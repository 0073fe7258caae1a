#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/obd/obd.h"
#include "common/util/decimal.h"
#include "recording/db.h"
#include "files/outputfile.h"
#include "recording/livedatareader.h"

namespace quillon {

// Writes one CSV line for every mode 1 PID value the decoder reports and ignores the rest. It
// numbers the lines it writes, from 1 in every export.
class LiveDataListener : public CurrentDataListenerBase {
public:
    LiveDataListener() noexcept;

    // The file the lines go to (not owned); nullptr writes nothing. Attaching a file starts the
    // numbering again.
    void setDestination(OutputFile* destFile) noexcept
    {
        destFile_ = destFile;
        sampleCounter_.reset(1);
    }

    // "sampleCounter,pid,metricText,englishText\r\n" for each value, the counter going up by
    // one after each line.
    void onCurrentData(const PidValue* value) override;
    void onCurrentDataValues(const PidValue* values, std::size_t count) override;

private:
    // One value's line at `at`, which has room for the longest; gives its end.
    char* putLine(char* at, const PidValue& value) noexcept;

    OutputFile* destFile_ = nullptr;
    DecimalCounter sampleCounter_{1};
    // What a line takes from its PID, made once for every PID: the PID column with its comma
    // (copied whole, the characters past its length being scratch) and rawTextBytes.
    // Eight bytes, so that a PID's column is found by one scaled index.
    struct alignas(8) PidColumn {
        std::array<char, 4> text{};
        std::uint8_t length = 0;
        std::uint8_t rawBytes = 0;
    };
    std::array<PidColumn, 256> pidColumns_{};
};

// Exports live-data logs (type 2): every stored frame goes, in recording order, through this
// exporter's own decoder, and every mode 1 PID value becomes one line. The decoder lives as
// long as the exporter, so a CAN message left incomplete at the end of one export is completed
// by the frames of the next; the fuel-trim flag is the recording's own in every export.
class LiveDataDb : public Db {
public:
    static constexpr std::uint32_t kType = 2;

    explicit LiveDataDb(MessageSink& sink);

    using Db::exportToCsv;
    bool exportToCsv(Recording& source, const Destination& destination) override;

    // The title line and the column line.
    static void writeHeader(OutputFile& destFile, const LiveDataAppInfo& appInfo);

    static RecvFrame frameFromSample(const std::uint8_t* sample) noexcept
    {
        return LiveDataReader::frameFromSample(sample);
    }

private:
    LiveDataListener listener_;
    Obd decoder_;
};

} // namespace quillon
