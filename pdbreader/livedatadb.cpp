#include "pdbreader/livedatadb.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/obd/pidinfo.h"

namespace quillon {

namespace {

// The number written in the Sample column: it counts written lines and restarts at 1 in every
// export.
std::int32_t sampleCounter = 0;

constexpr std::string_view columnLine = "Sample,PID,Value Metric,Value English\r\n";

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

// The PIDs whose value fields hold data bytes rather than text (rawTextBytes gives how many)
// are written as "0x" and the bytes in uppercase hexadecimal digits in the metric column, with
// the English column left empty: readable, unambiguous, and kept as text by a spreadsheet.

// The longest line: counter, PID, ten characters of raw bytes or a 12-byte text, a 15-byte
// text, three commas and the line end.
constexpr std::size_t maxLineLength = 11 + 3 + 12 + 15 + 3 + 2;

class LineBuilder {
public:
    void add(std::string_view text)
    {
        std::memcpy(line_.data() + length_, text.data(), text.size());
        length_ += text.size();
    }
    void add(char c) { line_[length_++] = c; }
    template <typename Int>
    void addDecimal(Int n)
    {
        length_ = static_cast<std::size_t>(
            std::to_chars(line_.data() + length_, line_.data() + line_.size(), n).ptr - line_.data());
    }
    void addHex(std::uint8_t byte)
    {
        constexpr const char* digits = "0123456789ABCDEF";
        add(digits[byte >> 4]);
        add(digits[byte & 0x0F]);
    }
    void writeTo(OutputFile& destFile) const { destFile.write(line_.data(), length_); }

private:
    std::array<char, maxLineLength> line_; // only the first length_ characters are written
    std::size_t length_ = 0;
};

// A text field of a PID value: up to its terminating zero, and never past its width.
template <std::size_t N>
std::string_view valueText(const char (&field)[N]) noexcept
{
    std::size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return {field, length};
}

// Gives the process-wide fuel-trim flag back its value from construction on every way out.
class FuelTrimRestorer {
public:
    FuelTrimRestorer() noexcept : saved_(Obd::getTwoByteFuelTrim()) {}
    ~FuelTrimRestorer() { Obd::setTwoByteFuelTrim(saved_); }
    FuelTrimRestorer(const FuelTrimRestorer&) = delete;
    FuelTrimRestorer& operator=(const FuelTrimRestorer&) = delete;

private:
    std::uint8_t saved_;
};

// Points the listener at the destination for as long as it is open.
class DestinationAttachment {
public:
    DestinationAttachment(LiveDataListener& listener, OutputFile& destFile) noexcept : listener_(listener)
    {
        listener_.setDestination(&destFile);
    }
    ~DestinationAttachment() { listener_.setDestination(nullptr); }
    DestinationAttachment(const DestinationAttachment&) = delete;
    DestinationAttachment& operator=(const DestinationAttachment&) = delete;

private:
    LiveDataListener& listener_;
};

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

void LiveDataListener::onCurrentData(const PidValue* value)
{
    if (destFile_ == nullptr || value == nullptr)
        return;
    LineBuilder line;
    line.addDecimal(sampleCounter);
    line.add(',');
    line.addDecimal(unsigned{value->pid});
    line.add(',');
    if (const int rawBytes = rawTextBytes(value->pid); rawBytes > 0) {
        line.add("0x");
        for (int i = 0; i < rawBytes && i < static_cast<int>(sizeof value->metricText); ++i)
            line.addHex(static_cast<std::uint8_t>(value->metricText[i]));
        line.add(',');
    } else {
        line.add(valueText(value->metricText));
        line.add(',');
        line.add(valueText(value->englishText));
    }
    line.add("\r\n");
    line.writeTo(*destFile_);
    ++sampleCounter;
}

LiveDataDb::LiveDataDb(MessageSink& sink) : Db(sink)
{
    sampleCounter = 0;
    decoder_.setListener(&listener_);
}

RecvFrame LiveDataDb::frameFromSample(const std::uint8_t* sample) noexcept
{
    RecvFrame frame;
    std::memcpy(frame.bytes, sample, kSampleSize);
    frame.ecu = 0;
    frame.timeStamp = -1;
    frame.protocol = 0;
    for (const ProtocolOfCode& entry : protocolOfCode)
        if (entry.responseCode == sample[1])
            frame.protocol = entry.protocol;
    return frame;
}

bool LiveDataDb::readAppInfo(const std::string& sourcePath, LiveDataAppInfo& appInfo)
{
    return runGuarded([&] {
        InputFile source(sourcePath);
        readHeaderFrom(source);
        checkAppInfoId(kBadAppInfoIdText);
        std::array<std::uint8_t, LiveDataAppInfo::kSize> block;
        readAppInfoBlock(source, block);
        appInfo.decode(block.data());
    });
}

bool LiveDataDb::readRecords(const std::string& sourcePath, std::vector<RecvFrame>& messages)
{
    return runGuarded([&] {
        InputFile source(sourcePath);
        readHeaderFrom(source);
        loadRecordList(source);
        checkAppInfoId(kBadAppInfoIdText);
        std::array<std::uint8_t, LiveDataAppInfo::kSize> block;
        readAppInfoBlock(source, block);
        const std::uint32_t sampleCount = bigEndian32(block.data() + 788);
        messages.clear();
        if (sampleCount == 0)
            return;

        // The chunks are visited from the last to the first; each chunk but the first in the
        // file gives all its samples, the first gives what remains. Only whole samples that
        // this read delivered are taken: the chunk buffer is refilled for every chunk and the
        // bytes past a short read are never looked at. A file that ends before the samples it
        // announces gives its whole samples and one past-the-end message at the end.
        const std::uint64_t base = recordDataOffset(header_, LiveDataAppInfo::kSize);
        const std::uint64_t chunks = (std::uint64_t{sampleCount} + kSamplesPerChunk - 1) / kSamplesPerChunk;
        const std::uint64_t present = chunksPresent(source, base, chunks);
        bool cut = present < chunks;
        // Room for the samples of the chunks the file holds, at most: the frames are taken in
        // one growth of the list instead of many.
        messages.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(sampleCount, present * kSamplesPerChunk)));
        std::vector<std::uint8_t> chunk(kChunkSize);
        for (std::uint64_t k = present; k-- > 0;) {
            const std::size_t got = readSome(source, base + kChunkSize * k, chunk.data(), kChunkSize);
            const std::uint64_t wanted =
                k > 0 ? kSamplesPerChunk : sampleCount - kSamplesPerChunk * (chunks - 1);
            const std::uint64_t whole = std::min<std::uint64_t>(wanted, got / kSampleSize);
            if (whole < wanted)
                cut = true;
            for (std::uint64_t i = 0; i < whole; ++i)
                messages.push_back(frameFromSample(chunk.data() + kSampleSize * i));
        }
        if (cut)
            raisePastTheEnd(source);
    });
}

std::uint64_t LiveDataDb::chunksPresent(InputFile& source, std::uint64_t base, std::uint64_t chunks)
{
    // A sample count far beyond the file would otherwise cost one read per missing chunk. When
    // the last chunk starts past the end, the chunks that start within the file are found by
    // halving: chunks [0, low) start within it, chunks [high, chunks) do not.
    std::uint8_t probe = 0;
    if (readSome(source, base + kChunkSize * (chunks - 1), &probe, 1) == 1)
        return chunks;
    std::uint64_t low = 0;
    std::uint64_t high = chunks - 1;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (readSome(source, base + kChunkSize * middle, &probe, 1) == 1)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void LiveDataDb::writeHeader(OutputFile& destFile, const LiveDataAppInfo& appInfo)
{
    writeRunTitle(destFile, appInfo.runAppInfo);
    destFile.write(columnLine);
}

bool LiveDataDb::exportToCsv(const std::string& sourcePath, const std::string& destPath)
{
    const FuelTrimRestorer restoreFuelTrim;
    return runGuarded([&] {
        OutputFile destFile(destPath);
        const DestinationAttachment attachment(listener_, destFile);
        LiveDataAppInfo appInfo;
        readAppInfo(sourcePath, appInfo);
        Obd::setTwoByteFuelTrim(appInfo.twoByteFuelTrim);
        writeHeader(destFile, appInfo);
        // The title lines reach the disk before the samples are read: a destination that
        // cannot take them ends the export there, as for the other exporters.
        destFile.flush();
        std::vector<RecvFrame> messages;
        readRecords(sourcePath, messages);
        sampleCounter = 1;
        for (const RecvFrame& frame : messages)
            decoder_.processFrame(frame);
        destFile.close();
    });
}

} // namespace quillon
