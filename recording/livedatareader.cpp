#include "recording/livedatareader.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

// Response code of a stored frame to protocol number. Every CAN frame takes 5: only the fact
// that it is CAN matters to the decoder. Any other code, interface error reports included,
// gives 0.
struct ProtocolOfCode {
    std::uint8_t responseCode;
    std::int32_t protocol;
};
constexpr ProtocolOfCode protocolOfCode[] = {
    {0x82, 0}, {0x81, 1}, {0x84, 2}, {0x01, 4}, {0x88, 5},
};

// The same as a table indexed by the code, built once from the rows above.
constexpr std::array<std::int32_t, 256> protocolByCode = [] {
    std::array<std::int32_t, 256> table{};
    for (const ProtocolOfCode& row : protocolOfCode)
        table[row.responseCode] = row.protocol;
    return table;
}();

} // namespace

void LiveDataAppInfo::decode(const std::uint8_t* bytes) noexcept
{
    runAppInfo.decode(bytes);
    pidSetByte0 = bytes[746];
    pidSetByte1 = bytes[747];
    for (std::size_t g = 0; g < pidSetWords.size(); ++g)
        pidSetWords[g] = bigEndian32(bytes + 748 + 4 * g);
    std::copy_n(bytes + 780, pidSetGroups.size(), pidSetGroups.begin());
    sampleCount = bigEndian32(bytes + 788);
    twoByteFuelTrim = bytes[792];
    unused = bytes[793];
}

RecvFrame LiveDataReader::frameFromSample(const std::uint8_t* sample) noexcept
{
    RecvFrame frame;
    fillFrame(frame, sample);
    return frame;
}

void LiveDataReader::fillFrame(RecvFrame& frame, const std::uint8_t* sample) noexcept
{
    std::memcpy(frame.bytes, sample, kSampleSize);
    frame.ecu = 0;
    frame.timeStamp = -1;
    frame.protocol = protocolByCode[sample[1]];
}

LiveDataAppInfo LiveDataReader::readAppInfo()
{
    return readAppInfoPass<LiveDataAppInfo>();
}

void LiveDataReader::beginSamples()
{
    next_ = 0;
    firstReady_ = false;
    cutShown_ = false;
    runGuarded([&] {
        readHeader();
        loadRecordList();
        checkAppInfoId(kBadAppInfoIdText);
        std::array<std::uint8_t, LiveDataAppInfo::kSize> block;
        readAppInfoBlock(block);
        sampleCount_ = bigEndian32(block.data() + 788);
        if (sampleCount_ == 0)
            return;
        base_ = recordDataOffset(header(), LiveDataAppInfo::kSize);
        chunks_ = (std::uint64_t{sampleCount_} + kSamplesPerChunk - 1) / kSamplesPerChunk;
        const std::uint64_t present = chunksPresent(chunks_);
        if (present == 0)
            raisePastTheEnd();
        chunk_.resize(kChunkSize);
        frames_.reserve(kSamplesPerChunk);
        next_ = present;
        // Only the last chunk that starts within the file can be short, and it is the first to
        // be given out: a file that ends early is known, and shown, before any frame leaves.
        const bool whole = readChunk(next_ - 1);
        firstReady_ = true;
        if (present < chunks_ || !whole) {
            cutShown_ = true;
            showPastTheEnd();
        }
    });
}

bool LiveDataReader::nextChunk(std::span<const RecvFrame>& frames)
{
    frames = {};
    if (next_ == 0)
        return false;
    const bool given = runGuarded([&] {
        if (firstReady_) {
            firstReady_ = false;
            return;
        }
        // A file that shrank while it was read ends the pass with the message it would have
        // given had it been short from the start.
        if (!readChunk(next_ - 1) && !cutShown_) {
            cutShown_ = true;
            showPastTheEnd();
        }
    });
    if (!given) {
        next_ = 0;
        return false;
    }
    --next_;
    frames = {frames_.data(), frames_.size()};
    return true;
}

bool LiveDataReader::readChunk(std::uint64_t k)
{
    const std::size_t got = readSome(base_ + kChunkSize * k, chunk_.data(), kChunkSize);
    // Every chunk but the first in the file holds a full 500 samples; the first holds what
    // remains of the count.
    const std::uint64_t wanted = k > 0 ? kSamplesPerChunk : sampleCount_ - kSamplesPerChunk * (chunks_ - 1);
    const std::uint64_t whole = std::min<std::uint64_t>(wanted, got / kSampleSize);
    // Each frame is filled where it stays: one made aside and copied in would be read back
    // in pieces other than those it was written in, which costs the processor a stall a frame.
    // Both ends are taken once: a frame's stores could, for all the compiler knows, move them.
    frames_.resize(whole);
    RecvFrame* const frames = frames_.data();
    const std::uint8_t* const samples = chunk_.data();
    for (std::uint64_t i = 0; i < whole; ++i)
        fillFrame(frames[i], samples + kSampleSize * i);
    return whole == wanted;
}

std::uint64_t LiveDataReader::chunksPresent(std::uint64_t chunks)
{
    // A sample count far beyond the file would otherwise cost one read per missing chunk. When
    // the last chunk starts past the end, the chunks that start within the file are found by
    // halving: chunks [0, low) start within it, chunks [high, chunks) do not.
    std::uint8_t probe = 0;
    if (readSome(base_ + kChunkSize * (chunks - 1), &probe, 1) == 1)
        return chunks;
    std::uint64_t low = 0;
    std::uint64_t high = chunks - 1;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (readSome(base_ + kChunkSize * middle, &probe, 1) == 1)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace quillon
