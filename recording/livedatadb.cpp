#include "recording/livedatadb.h"

#include <array>
#include <cstring>

#include "common/obd/pidinfo.h"
#include "common/util/decimal.h"
#include "common/util/hexdigits.h"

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

// Copies a text field whole to at and gives the end of its text, whose length the decoder
// gives; what follows is scratch. A length past the field's width is taken as the width.
template <std::size_t N>
char* putField(char* at, const char (&field)[N], std::uint8_t length) noexcept
{
    std::memcpy(at, field, N);
    return at + (length < N ? length : N);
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
    if (value != nullptr)
        onCurrentDataValues(value, 1);
}

[[gnu::always_inline]] inline char* LiveDataListener::putLine(char* at, const PidValue& value) noexcept
{
    at = sampleCounter_.put(at);
    *at++ = ',';
    const PidColumn& column = pidColumns_[value.pid];
    std::memcpy(at, column.text.data(), column.text.size());
    at += column.length;
    if (const std::size_t rawBytes = column.rawBytes; rawBytes > 0) {
        *at++ = '0';
        *at++ = 'x';
        for (std::size_t i = 0; i < rawBytes && i < sizeof value.metricText; ++i) {
            std::memcpy(at, kHexPairs[static_cast<std::uint8_t>(value.metricText[i])].data(), 2);
            at += 2;
        }
        *at++ = ',';
    } else {
        at = putField(at, value.metricText, value.metricLength);
        *at++ = ',';
        // Without an English value the decoder leaves its text empty.
        if (value.hasEnglish != 0)
            at = putField(at, value.englishText, value.englishLength);
    }
    *at++ = '\r';
    *at++ = '\n';
    sampleCounter_.next();
    return at;
}

void LiveDataListener::onCurrentDataValues(const PidValue* values, std::size_t count)
{
    if (destFile_ == nullptr)
        return;
    // More values than a response holds come in pieces of as many.
    if (count > kMostPidEntries) [[unlikely]] {
        for (; count > kMostPidEntries; count -= kMostPidEntries, values += kMostPidEntries)
            onCurrentDataValues(values, kMostPidEntries);
    }
    // The lines of a response are formatted straight into the destination's buffer, which is
    // asked once for the room of the most lines a response gives.
    constexpr std::size_t kRoom = kMostPidEntries * kLineRoom;
    static_assert(kRoom <= OutputFile::kBufferSize / 4);
    destFile_->writeFormatted(kRoom, [&](char* at) {
        for (const PidValue* value = values; value != values + count; ++value)
            at = putLine(at, *value);
        return at;
    });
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
                decoder_.processFrames(chunk);
        });
        destFile.close();
    });
    return opened && finished;
}

} // namespace quillon
