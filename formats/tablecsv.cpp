#include "formats/tablecsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "common/util/hexdigits.h"
#include "recording/comlogreader.h"
#include "formats/csvfield.h"
#include "formats/tickclock.h"
#include "recording/framedescribe.h"

namespace quillon {

const RunTableForm kPowerTorqueTable{kPowerTorqueLayout, "Engine speed (rpm)", ""};
const RunTableForm kAccelerationTable{kAccelerationLayout, "Speed (km/h)", "Speed (mph)"};

namespace {

// Puts one row together in a small buffer, so that it reaches the file in one piece.
class RowBuilder {
public:
    template <typename Int>
    void number(Int n)
    {
        at_ = std::to_chars(at_, line_.data() + line_.size(), n).ptr;
    }
    void seconds(const std::optional<TickClock>& clock, std::uint32_t ticks)
    {
        if (clock)
            at_ = formatSeconds(at_, clock->microseconds(ticks));
    }
    void text(std::string_view s)
    {
        for (char c : s)
            *at_++ = c;
    }
    void put(char c) { *at_++ = c; }
    // A number of tenths with its one decimal: 621 as "62.1".
    void tenths(std::int64_t value)
    {
        if (value < 0) {
            put('-');
            value = -value;
        }
        number(value / 10);
        put('.');
        put(static_cast<char>('0' + value % 10));
    }
    void hexByte(std::uint8_t byte)
    {
        at_ = putHexPair(at_, byte);
    }
    void writeTo(OutputFile& out) const
    {
        out.write(line_.data(), static_cast<std::size_t>(at_ - line_.data()));
    }

private:
    // The longest row: two numbers of 11 characters, a time, a direction, the 16 bytes of a
    // record in hexadecimal with blanks between them, and the separators.
    std::array<char, 2 * 11 + kSecondsTextSize + 10 + kFrameDataSize * 3 + 8> line_;
    char* at_ = line_.data();
};

void writeComLogRow(OutputFile& out, std::int64_t frame, const ComLogRec& record, const std::optional<TickClock>& clock)
{
    const bool isSend = record.isSend != 0;
    RowBuilder row;
    row.number(frame);
    row.put(',');
    row.seconds(clock, record.ticks);
    row.put(',');
    row.text(isSend ? "sent," : "received,");
    row.number(record.length);
    row.put(',');
    // A length above the 16 bytes of a record keeps its stored value, while the data show the
    // bytes there are.
    const std::size_t shown = std::min<std::size_t>(record.length, record.data.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0)
            row.put(' ');
        row.hexByte(record.data[i]);
    }
    row.put(',');
    row.writeTo(out);
    // The name and detail are the fixed texts of the default CSV (names, "MODE 01 PID 0c "),
    // which never need quotes, less the blank that ends them there.
    out.writeFormatted(kFrameDescriptionRoom + 2, [&](char* at) {
        char* end = isSend ? putSendFrameDescription(at, record.data) : putRecvFrameDescription(at, record.data);
        while (end != at && end[-1] == ' ')
            --end;
        *end++ = '\r';
        *end++ = '\n';
        return end;
    });
}

void writeByteOrderMark(OutputFile& out, const TableOptions& options)
{
    if (options.byteOrderMark)
        out.write(kUtf8ByteOrderMark);
}

} // namespace

bool writeRunTable(Recording& source, const Destination& destination, MessageSink& sink, const RunTableForm& form,
                   const TableOptions& options)
{
    const bool english = options.units == UnitSystem::english && !form.englishHeading.empty();
    bool clean = false;
    runShowingErrors(sink, [&] {
        OutputFile out(destination);
        ReadState state;
        RunReader reader(source, sink, state, form.layout);
        const RunAppInfo appInfo = reader.readAppInfo();
        writeByteOrderMark(out, options);
        CsvRow header(out);
        header.text("Sample");
        header.text("Time (s)");
        header.text(english ? form.englishHeading : form.valueHeading);
        header.end();
        // The header row reaches the file before the samples are read: a destination that
        // cannot take it ends the export here.
        out.flush();
        const std::vector<RunSample> samples = reader.readSamples();
        std::optional<TickClock> clock;
        bool rateGiven = true;
        if (!samples.empty()) {
            clock = clockFor(appInfo.ticksPerSecond, samples.front().ticks, sink);
            rateGiven = clock.has_value();
        }
        std::int64_t number = 0;
        for (const RunSample& sample : samples) {
            RowBuilder row;
            row.number(++number);
            row.put(',');
            row.seconds(clock, sample.ticks);
            row.put(',');
            if (english)
                row.tenths(mphTenthsOfKmh(sample.value));
            else
                row.number(sample.value);
            row.text("\r\n");
            row.writeTo(out);
        }
        out.close();
        clean = rateGiven;
    });
    return clean;
}

bool writeComLogTable(Recording& source, const Destination& destination, MessageSink& sink,
                      const TableOptions& options)
{
    bool clean = false;
    runShowingErrors(sink, [&] {
        OutputFile out(destination);
        writeByteOrderMark(out, options);
        out.write(kComLogTableHeader);
        ReadState state;
        ComLogReader reader(source, sink, state);
        bool rateGiven = true;
        // One pass, as in the default export: whatever it meets ends it, and the rows written
        // up to there are the table, unless the destination itself failed.
        const bool read = runShowingErrors(sink, [&] {
            const ComLogAppInfo appInfo = reader.readAppInfo();
            out.flush();
            std::optional<TickClock> clock;
            std::int64_t frame = 0;
            reader.readFramesInTimeOrder([&](const ComLogRec& record) {
                if (frame == 0) {
                    clock = clockFor(appInfo.ticksPerSecond, record.ticks, sink);
                    rateGiven = clock.has_value();
                }
                writeComLogRow(out, ++frame, record, clock);
            });
        });
        out.close();
        clean = read && rateGiven;
    });
    return clean;
}

} // namespace quillon
