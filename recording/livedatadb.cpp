#include "recording/livedatadb.h"

#include <bit>
#include <cstring>

#include "common/obd/pidinfo.h"
#include "common/util/decimal.h"

namespace quillon {

namespace {

constexpr std::string_view columnLine = "Sample,PID,Value Metric,Value English\r\n";

// The PIDs whose value fields hold data bytes rather than text (rawTextBytes gives how many)
// are written as "0x" and the bytes in uppercase hexadecimal digits in the metric column, with
// the English column left empty: readable, unambiguous, and kept as text by a spreadsheet.

// The room of the longest line: the counter's room, the PID, ten characters of raw bytes or
// the 12-byte and 15-byte text fields (copied whole, whatever their texts' lengths), three
// commas and the line end.
constexpr std::size_t kLineRoom = DecimalCounter::kRoom + 3 + 12 + 15 + 3 + 2;

// The length of a text field of a PID value: up to its terminating zero, and never past its
// width. The zero is looked for eight bytes at a time: a byte of a word is zero where
// (w - 0x01...) & ~w & 0x80... has its top bit, and the lowest such byte is the first zero (a
// borrow can mark only the bytes above it).
template <std::size_t N>
std::size_t fieldLength(const char (&field)[N]) noexcept
{
    if constexpr (std::endian::native == std::endian::little && N >= 8 && N <= 16) {
        constexpr std::uint64_t ones = 0x0101010101010101U;
        constexpr std::uint64_t tops = 0x8080808080808080U;
        std::uint64_t word;
        std::memcpy(&word, field, 8);
        if (const std::uint64_t zero = (word - ones) & ~word & tops; zero != 0)
            return static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        // The last eight bytes, which overlap the first word when N is below 16.
        std::memcpy(&word, field + N - 8, 8);
        if (const std::uint64_t zero = (word - ones) & ~word & tops; zero != 0)
            return N - 8 + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        return N;
    } else {
        std::size_t length = 0;
        while (length < N && field[length] != '\0')
            ++length;
        return length;
    }
}

// Copies a text field whole to at and gives the end of its text; what follows is scratch. The
// length is found before the copy, which may overlap the field as far as the compiler knows
// and would otherwise make it read the field again.
template <std::size_t N>
char* putField(char* at, const char (&field)[N]) noexcept
{
    const std::size_t length = fieldLength(field);
    std::memcpy(at, field, N);
    return at + length;
}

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

LiveDataListener::LiveDataListener() noexcept
{
    for (std::size_t pid = 0; pid < pidColumns_.size(); ++pid) {
        PidColumn& column = pidColumns_[pid];
        char* end = putDecimal(column.text.data(), static_cast<std::uint32_t>(pid));
        *end++ = ',';
        column.length = static_cast<std::uint8_t>(end - column.text.data());
        column.rawBytes = static_cast<std::uint8_t>(rawTextBytes(static_cast<std::uint8_t>(pid)));
    }
}

void LiveDataListener::onCurrentData(const PidValue* value)
{
    if (destFile_ == nullptr || value == nullptr)
        return;
    // The line is formatted straight into the destination's buffer.
    destFile_->writeFormatted(kLineRoom, [&](char* at) {
        at = sampleCounter_.put(at);
        *at++ = ',';
        const PidColumn& column = pidColumns_[value->pid];
        std::memcpy(at, column.text.data(), column.text.size());
        at += column.length;
        if (const std::size_t rawBytes = column.rawBytes; rawBytes > 0) {
            constexpr const char* digits = "0123456789ABCDEF";
            *at++ = '0';
            *at++ = 'x';
            for (std::size_t i = 0; i < rawBytes && i < sizeof value->metricText; ++i) {
                const auto byte = static_cast<std::uint8_t>(value->metricText[i]);
                *at++ = digits[byte >> 4];
                *at++ = digits[byte & 0x0F];
            }
            *at++ = ',';
        } else {
            at = putField(at, value->metricText);
            *at++ = ',';
            // Without an English value the decoder leaves its text empty.
            if (value->hasEnglish != 0)
                at = putField(at, value->englishText);
        }
        *at++ = '\r';
        *at++ = '\n';
        return at;
    });
    sampleCounter_.next();
}

LiveDataDb::LiveDataDb(MessageSink& sink) : Db(sink)
{
    decoder_.setListener(&listener_);
}

void LiveDataDb::writeHeader(OutputFile& destFile, const LiveDataAppInfo& appInfo)
{
    writeRunTitle(destFile, appInfo.runAppInfo);
    destFile.write(columnLine);
}

bool LiveDataDb::exportToCsv(Recording& source, const Destination& destination)
{
    bool finished = false;
    const bool opened = runGuarded([&] {
        OutputFile destFile(destination);
        LiveDataReader reader(source, sink(), state());
        const LiveDataAppInfo appInfo = reader.readAppInfo();
        decoder_.setTwoByteFuelTrim(appInfo.twoByteFuelTrim);
        writeHeader(destFile, appInfo);
        // The title lines reach the disk before the samples are read: a destination that
        // cannot take them ends the export there, as for the other exporters.
        destFile.flush();
        const DestinationAttachment attachment(listener_, destFile);
        reader.beginSamples();
        finished = runGuarded([&] {
            std::span<const RecvFrame> chunk;
            while (reader.nextChunk(chunk))
                for (const RecvFrame& frame : chunk)
                    decoder_.processFrame(frame);
        });
        destFile.close();
    });
    return opened && finished;
}

} // namespace quillon
