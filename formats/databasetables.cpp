#include "formats/databasetables.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/obd/pidinfo.h"
#include "common/sio/sio.h"
#include "common/util/hexdigits.h"
#include "formats/tickclock.h"
#include "recording/comlogreader.h"
#include "recording/framedescribe.h"
#include "recording/livedatareader.h"
#include "recording/responder.h"

namespace quillon {

namespace {

void setSeconds(SqliteBatch& rows, std::size_t column, const std::optional<TickClock>& clock,
                std::uint32_t ticks)
{
    if (clock)
        rows.set(column, static_cast<double>(clock->microseconds(ticks)) / 1e6);
}

// A text field of a PID value: up to its terminating zero, and never past its width.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) noexcept
{
    return {field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field)};
}

// Inserts every mode 1 PID value that the decoder reports, numbered on from the values of the
// logs before it, and then the range of numbers that are this log's.
class LiveDataRows : public CurrentDataListenerBase {
public:
    LiveDataRows(SqliteDatabase& database, std::int64_t recordingId, PidHeadings headings)
        : database_(database),
          rows_(database.handle(), "live_values (channel, metric_value, english_value)", 3),
          seconds_(database.handle(), "live_second_values", 2),
          name_(database.handle(), "INSERT OR REPLACE INTO pids VALUES (?1, ?2, ?3, ?4, ?5)"),
          addChannel_(database.handle(), "INSERT OR IGNORE INTO live_channels (pid, ecu) VALUES (?1, ?2)"),
          findChannel_(database.handle(), "SELECT id FROM live_channels WHERE pid = ?1 AND ecu = ?2"),
          recordingId_(recordingId), headings_(headings)
    {
        // The values go in one after another, each numbered one past the highest number there
        // is: this log's are those from here on, with no gap, as no one else writes meanwhile.
        SqliteStatement highest(database.handle(), "SELECT coalesce(max(id), 0) FROM live_values");
        highest.step();
        first_ = highest.columnInt(0) + 1;
        highest.reset();
    }

    // The frame about to be decoded: the values it completes are its control unit's.
    void beginFrame(const RecvFrame& frame)
    {
        key_ = responderKey(frame, isCanProtocol(frame.protocol));
    }

    void onCurrentData(const PidValue* value) override
    {
        if (value == nullptr)
            return;
        if (!named_[value->pid])
            name(*value);
        ++sample_;
        // Looked up once for each channel: a damaged log may name a new unit in every frame.
        const auto [channel, added] = channels_.try_emplace((std::uint64_t{key_} << 8) | value->pid, 0);
        if (added)
            channel->second = channelNumber(value->pid, responderLabel(key_));
        rows_.set(1, channel->second);
        if (const int rawBytes = rawTextBytes(value->pid); rawBytes > 0) {
            // Data bytes, not a number: "0x" and two digits a byte, as the default CSV shows them.
            std::array<char, 2 + 2 * sizeof value->metricText> text{'0', 'x'};
            std::size_t length = 2;
            for (int i = 0; i < rawBytes && i < static_cast<int>(sizeof value->metricText); ++i) {
                putHexPair(text.data() + length, static_cast<std::uint8_t>(value->metricText[i]));
                length += 2;
            }
            rows_.setText(2, std::string_view(text.data(), length));
        } else {
            rows_.setValueText(2, fieldText(value->metricText));
            rows_.setValueText(3, fieldText(value->englishText));
        }
        rows_.endRow();
        if (const std::string_view second = fieldText(value->auxText); !second.empty()) {
            seconds_.set(1, first_ + sample_ - 1);
            seconds_.setValueText(2, second);
            seconds_.endRow();
        }
    }

    // Puts in the rows still kept and the log's range.
    void finish()
    {
        rows_.finish();
        seconds_.finish();
        if (sample_ == 0)
            return;
        const std::int64_t last = first_ + sample_ - 1;
        SqliteStatement highest(database_.handle(), "SELECT max(id) FROM live_values");
        highest.step();
        if (highest.columnInt(0) != last)
            throw DatabaseError("the live values were not numbered one after another");
        SqliteStatement range(database_.handle(), "INSERT INTO live_data_ranges VALUES (?1, ?2, ?3)");
        range.bind(1, recordingId_);
        range.bind(2, first_);
        range.bind(3, last);
        range.run();
    }

private:
    // The name and units of a PID, once for each PID of the recording: they are the same in
    // every row, so the rows carry the PID alone.
    void name(const PidValue& value)
    {
        const PidHeading heading = headings_(value.pid);
        name_.bind(1, std::int64_t{value.pid});
        name_.bindText(2, heading.name);
        bindUnit(3, heading.metricUnit);
        bindUnit(4, heading.englishUnit);
        bindUnit(5, fieldText(value.auxUnit));
        name_.run();
        named_[value.pid] = true;
    }

    // The number of a PID's channel from a control unit in live_channels, the same for every
    // log that the unit answered.
    std::int64_t channelNumber(std::uint8_t pid, const std::string& ecu)
    {
        addChannel_.bind(1, std::int64_t{pid});
        addChannel_.bindText(2, ecu);
        addChannel_.run();
        findChannel_.bind(1, std::int64_t{pid});
        findChannel_.bindText(2, ecu);
        findChannel_.step();
        const std::int64_t number = findChannel_.columnInt(0);
        findChannel_.reset();
        return number;
    }

    void bindUnit(int index, std::string_view unit)
    {
        if (unit.empty())
            name_.bindNull(index);
        else
            name_.bindText(index, unit);
    }

    SqliteDatabase& database_;
    SqliteBatch rows_;
    SqliteBatch seconds_;
    SqliteStatement name_;
    SqliteStatement addChannel_;
    SqliteStatement findChannel_;
    std::int64_t recordingId_;
    PidHeadings headings_;
    std::int64_t first_ = 1; // the number of the log's first value
    std::int64_t sample_ = 0;
    std::uint32_t key_ = 0; // the responder of the frame being decoded
    // The number in live_channels of each responder's PID that gave a value, by the responder's
    // key and the PID.
    std::unordered_map<std::uint64_t, std::int64_t> channels_;
    std::array<bool, 256> named_{};
};

} // namespace

void insertRunSamples(SqliteDatabase& database, std::int64_t recordingId, Recording& source,
                      MessageSink& sink, const RunLayout& layout)
{
    ReadState state;
    RunReader reader(source, sink, state, layout);
    const RunAppInfo appInfo = reader.readAppInfo();
    const std::vector<RunSample> samples = reader.readSamples();
    std::optional<TickClock> clock;
    if (!samples.empty())
        clock = clockFor(appInfo.ticksPerSecond, samples.front().ticks, sink);
    const bool dyno = &layout == &kPowerTorqueLayout;
    SqliteBatch rows(database.handle(), "run_samples", 6);
    std::int64_t number = 0;
    for (const RunSample& sample : samples) {
        rows.set(1, recordingId);
        rows.set(2, ++number);
        rows.set(3, std::int64_t{sample.ticks});
        setSeconds(rows, 4, clock, sample.ticks);
        rows.set(dyno ? 5 : 6, std::int64_t{sample.value});
        rows.endRow();
    }
    rows.finish();
}

void insertLiveData(SqliteDatabase& database, std::int64_t recordingId, Recording& source, MessageSink& sink,
                    PidHeadings headings)
{
    LiveDataRows rows(database, recordingId, headings);
    ReadState state;
    LiveDataReader reader(source, sink, state);
    const LiveDataAppInfo appInfo = reader.readAppInfo();
    // A decoder of its own: the values of a recording are its own, whatever came before it.
    const auto decoder = std::make_unique<Obd>();
    decoder->setListener(&rows);
    decoder->setTwoByteFuelTrim(appInfo.twoByteFuelTrim);
    reader.beginSamples();
    runShowingErrors(sink, [&] {
        std::span<const RecvFrame> chunk;
        while (reader.nextChunk(chunk))
            for (const RecvFrame& frame : chunk) {
                rows.beginFrame(frame);
                decoder->processFrame(frame);
            }
    });
    rows.finish();
}

void insertFrames(SqliteDatabase& database, std::int64_t recordingId, Recording& source, MessageSink& sink)
{
    SqliteBatch rows(database.handle(), "frames", 10);
    ReadState state;
    ComLogReader reader(source, sink, state);
    // One pass, as in the table export: whatever it meets ends it, and the frames read up to
    // there stay.
    runShowingErrors(sink, [&] {
        const ComLogAppInfo appInfo = reader.readAppInfo();
        std::optional<TickClock> clock;
        std::int64_t number = 0;
        reader.readFramesInTimeOrder([&](const ComLogRec& record) {
            if (number == 0)
                clock = clockFor(appInfo.ticksPerSecond, record.ticks, sink);
            const bool isSend = record.isSend != 0;
            // A length above the 16 bytes of a record keeps its stored value, while the data
            // are the bytes there are.
            const std::size_t shown = std::min<std::size_t>(record.length, record.data.size());
            std::array<char, 3 * kFrameDataSize> hex{};
            std::size_t hexLength = 0;
            for (std::size_t i = 0; i < shown; ++i) {
                if (i != 0)
                    hex[hexLength++] = ' ';
                putHexPair(hex.data() + hexLength, record.data[i]);
                hexLength += 2;
            }
            std::array<char, kFrameDescriptionRoom> description{};
            const char* end = isSend ? putSendFrameDescription(description.data(), record.data)
                                     : putRecvFrameDescription(description.data(), record.data);
            // The texts of the default CSV less the blank that ends them there, as the table has them.
            while (end != description.data() && end[-1] == ' ')
                --end;
            const std::string_view text(description.data(),
                                        static_cast<std::size_t>(end - description.data()));
            const std::size_t comma = text.find(',');
            rows.set(1, recordingId);
            rows.set(2, ++number);
            rows.set(3, std::int64_t{record.ticks});
            setSeconds(rows, 4, clock, record.ticks);
            rows.setText(5, isSend ? "sent" : "received");
            rows.set(6, std::int64_t{record.length});
            rows.setBlob(7, record.data.data(), shown);
            rows.setText(8, std::string_view(hex.data(), hexLength));
            rows.setText(9, text.substr(0, comma));
            rows.setText(10, comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1));
            rows.endRow();
        });
    });
    rows.finish();
}

} // namespace quillon
