#include "pdbreader/livedatadb.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/obd/pidinfo.h"

namespace quillon {

namespace {

constexpr std::string_view columnLine = "Sample,PID,Value Metric,Value English\r\n";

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

void LiveDataListener::onCurrentData(const PidValue* value)
{
    if (destFile_ == nullptr || value == nullptr)
        return;
    LineBuilder line;
    line.addDecimal(sampleCounter_);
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
    ++sampleCounter_;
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
