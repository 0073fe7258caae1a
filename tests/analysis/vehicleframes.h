#pragma once

// Frames of vehicle answers for the vehicle-report tests, as the recording builder lays them
// out: CAN answers with the responder's identifier in their header bytes, answers of the older
// protocols with the responder's address, and communication logs read back from their file.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "pdbreader/comlogdb.h"
#include "pdbreader/livedatadb.h"
#include "pdbreader/livedatareader.h"
#include "pdbreader/recording.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"

namespace quillon::testsupport::vehicle {

// The three header bytes of a frame, and the check byte over its first thirteen bytes again.
inline Bytes withHeader(Bytes sample, std::uint8_t first, std::uint8_t second, std::uint8_t third)
{
    sample[2] = first;
    sample[3] = second;
    sample[4] = third;
    std::uint8_t check = 0;
    for (std::size_t i = 0; i + 1 < sample.size(); ++i)
        check = static_cast<std::uint8_t>(check + sample[i]);
    sample.back() = check;
    return sample;
}

// The CAN frames of one answer from identifier id (0x7E8 ...): a single frame for up to seven
// bytes, else a first frame and consecutive frames. The identifier stands in header bytes 2
// and 3, as the handheld's communication logs hold it.
inline std::vector<Bytes> canAnswer(std::uint16_t id, const Bytes& message)
{
    std::vector<Bytes> frames;
    if (message.size() <= 7) {
        Bytes area{static_cast<std::uint8_t>(message.size())};
        appendBytes(area, message);
        frames.push_back(canSample(area));
    } else {
        frames = canMultiFrame(message);
    }
    for (Bytes& frame : frames)
        frame = withHeader(frame, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x00);
    return frames;
}

// One answer of an older protocol (VPW, ISO, PWM, KWP) from the unit with this address.
inline Bytes olderAnswer(std::uint8_t responseCode, std::uint8_t address, const Bytes& message)
{
    return withHeader(liveSample(responseCode, message), 0x48, 0x6B, address);
}

// Appends frames to a list of samples.
inline void append(std::vector<Bytes>& samples, const std::vector<Bytes>& frames)
{
    samples.insert(samples.end(), frames.begin(), frames.end());
}

// The frames a live-data recording of these samples gives back through its reader, which is
// how the report reads a log.
inline std::vector<RecvFrame> liveDataFrames(const std::vector<Bytes>& samples,
                                             std::uint8_t twoByteFuelTrim = 0)
{
    ScratchDir scratch;
    const std::string path = scratch.file("live.pdb");
    liveDataRecording({"Car", "Live data", "", "", ""}, samples, twoByteFuelTrim).writeTo(path);
    RecordingSink sink;
    quillon::Recording recording(path);
    ReadState state;
    LiveDataReader reader(recording, sink, state);
    reader.beginSamples();
    std::vector<RecvFrame> frames;
    std::span<const RecvFrame> chunk;
    while (reader.nextChunk(chunk))
        frames.insert(frames.end(), chunk.begin(), chunk.end());
    if (!sink.messages.empty())
        throw std::runtime_error("the live-data recording could not be read back");
    return frames;
}

// A communication log under construction: sent requests and received frames, in logging order.
class ComLog {
public:
    // A request as the handheld sends it, filled to 15 bytes, e.g. {0x2D, 0x90, 0, 0, 0x07, 0xDF,
    // 2, 9, 2}.
    ComLog& send(const Bytes& bytes)
    {
        ComLogFrame frame;
        frame.isSend = 1;
        frame.ticks = ticks_++;
        frame.bytes = bytes;
        frame.bytes.resize(15, 0);
        builder_.addRecord(comLogRecord(frame));
        return *this;
    }
    // A received frame (a 14-byte sample) with its length, unless another is given.
    ComLog& receive(const Bytes& bytes, std::optional<std::uint16_t> length = std::nullopt)
    {
        ComLogFrame frame;
        frame.ticks = ticks_++;
        frame.bytes = bytes;
        frame.length = length;
        builder_.addRecord(comLogRecord(frame));
        return *this;
    }
    ComLog& receive(const std::vector<Bytes>& frames)
    {
        for (const Bytes& frame : frames)
            receive(frame);
        return *this;
    }

    // The records as the file holds them: record k at 114 + 8n + 24k.
    std::vector<ComLogRec> records() const
    {
        PdbBuilder builder = builder_;
        const Bytes file = builder.type(kComLogType).appInfo(comLogAppInfoBlock("Scan", 100)).build();
        const std::size_t n = builder.recordCount();
        std::vector<ComLogRec> records;
        for (std::size_t k = 0; k < n; ++k)
            records.push_back(ComLogRec::decode(file.data() + 114 + 8 * n + ComLogRec::kSize * k));
        return records;
    }

private:
    PdbBuilder builder_;
    std::uint32_t ticks_ = 1000;
};

} // namespace quillon::testsupport::vehicle
