#include "formats/livedatatable.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "common/obd/palmerrmsg.h"
#include "common/obd/pidinfo.h"
#include "common/sio/sio.h"
#include "common/util/hexdigits.h"
#include "formats/csvfield.h"
#include "recording/livedatareader.h"
#include "recording/responder.h"

namespace quillon {

namespace {

// Hands every mode 1 PID value to take and drops everything else the decoder reports.
class CurrentDataListener : public CurrentDataListenerBase {
public:
    void onCurrentData(const PidValue* value) override
    {
        if (value != nullptr)
            take(*value);
    }

protected:
    ~CurrentDataListener() override = default;
    virtual void take(const PidValue& value) = 0;
};

// The control units of a log, numbered from 1 in the order their first frame comes. Each pass
// numbers them afresh from the same frames, so both give a unit the same number.
class Units {
public:
    // Beyond this many, the units share the last number, labelled "other".
    static constexpr std::size_t kMost = 250;

    // The number of the unit that sent frame; a new unit gets the next one.
    std::uint8_t numberOf(const RecvFrame& frame)
    {
        const std::uint32_t key = responderKey(frame, isCanProtocol(frame.protocol));
        if (key == lastKey_)
            return lastNumber_;
        const auto at = std::find(keys_.begin(), keys_.end(), key);
        std::size_t index = static_cast<std::size_t>(at - keys_.begin());
        if (at == keys_.end()) {
            if (keys_.size() < kMost) {
                keys_.push_back(key);
                labels_.push_back(responderLabel(key));
            } else {
                index = kMost;
                if (labels_.size() == kMost)
                    labels_.emplace_back("other");
            }
        }
        lastKey_ = key;
        lastNumber_ = static_cast<std::uint8_t>(std::min(index, kMost) + 1);
        return lastNumber_;
    }
    // The label of a unit's number: "7E8", "10".
    std::string_view label(std::uint8_t number) const noexcept
    {
        return number >= 1 && number <= labels_.size() ? std::string_view(labels_[number - 1u]) : "";
    }

private:
    std::vector<std::uint32_t> keys_;
    std::vector<std::string> labels_;
    std::uint32_t lastKey_ = 0; // no key is 0
    std::uint8_t lastNumber_ = 0;
};

// One pass over the log: every stored frame, in decoding order, through a decoder of its own
// set to the log's fuel-trim flag, each frame carrying the number of its unit (which keeps the
// multi-frame answers of two units apart, and names the unit of each value). False when the
// pass ended at an error (shown).
bool decodePass(Recording& source, MessageSink& sink, ObdListener& listener, Units& units)
{
    ReadState state;
    LiveDataReader reader(source, sink, state);
    const LiveDataAppInfo appInfo = reader.readAppInfo();
    const auto decoder = std::make_unique<Obd>();
    decoder->setListener(&listener);
    decoder->setTwoByteFuelTrim(appInfo.twoByteFuelTrim);
    reader.beginSamples();
    return runShowingErrors(sink, [&] {
        std::span<const RecvFrame> chunk;
        while (reader.nextChunk(chunk))
            for (const RecvFrame& stored : chunk) {
                RecvFrame frame = stored;
                frame.ecu = units.numberOf(frame);
                decoder->processFrame(frame);
            }
    });
}

// The PIDs of the log in the order they first come, the column of each, and whether more
// than one control unit gave values.
class Columns : public CurrentDataListener {
public:
    Columns() { columnOf_.fill(kNone); }

    static constexpr int kNone = -1;
    int columnOf(std::uint8_t pid) const noexcept { return columnOf_[pid]; }
    const std::vector<std::uint8_t>& pids() const noexcept { return pids_; }
    bool severalUnits() const noexcept { return severalUnits_; }

private:
    void take(const PidValue& value) override
    {
        if (firstUnit_ == 0)
            firstUnit_ = value.ecu;
        severalUnits_ = severalUnits_ || value.ecu != firstUnit_;
        if (columnOf_[value.pid] != kNone)
            return;
        columnOf_[value.pid] = static_cast<int>(pids_.size());
        pids_.push_back(value.pid);
    }

    std::array<int, 256> columnOf_;
    std::vector<std::uint8_t> pids_;
    std::uint8_t firstUnit_ = 0;
    bool severalUnits_ = false;
};

// Whether a PID's column holds its English value.
bool inEnglish(const PidHeading& heading, UnitSystem units) noexcept
{
    return units == UnitSystem::english && !heading.englishUnit.empty();
}


// A text field of a PID value: up to its terminating zero, and never past its width.
template <std::size_t N>
std::string_view valueText(const char (&field)[N]) noexcept
{
    std::size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return {field, length};
}

// Collects the values of one cycle of each unit and writes the unit's row when its next cycle
// begins.
class Rows : public CurrentDataListener {
public:
    // units names the unit of each row when unitColumn is set.
    Rows(OutputFile& out, const Columns& columns, const std::vector<bool>& english, const Units& units,
         bool unitColumn)
        : out_(out), columns_(columns), english_(english), units_(units), unitColumn_(unitColumn)
    {
    }

    // Writes the last row of every unit, in the order of their numbers.
    void finish()
    {
        for (std::size_t number = 0; number < rows_.size(); ++number)
            writeRow(rows_[number], static_cast<std::uint8_t>(number));
    }

private:
    // The longest text of a value: 15 characters of an English text, or "0x" and four bytes.
    struct Cell {
        std::array<char, 16> text;
        std::uint8_t length = 0;
        bool present = false;
    };
    // The row under way of one unit.
    struct UnitRow {
        std::vector<Cell> cells;
        std::int64_t cycle = 0;
        bool anyPresent = false;
    };

    void take(const PidValue& value) override
    {
        const int column = columns_.columnOf(value.pid);
        if (column == Columns::kNone)
            return; // only a log that changed between the passes could give one
        // Without the unit column every value belongs to the one row under way.
        const std::uint8_t number = unitColumn_ ? value.ecu : 0;
        if (number >= rows_.size())
            rows_.resize(number + 1u);
        UnitRow& row = rows_[number];
        if (row.cells.empty())
            row.cells.resize(columns_.pids().size());
        Cell& cell = row.cells[static_cast<std::size_t>(column)];
        if (cell.present)
            writeRow(row, number);
        fill(cell, value, english_[static_cast<std::size_t>(column)]);
        cell.present = true;
        row.anyPresent = true;
    }

    static void fill(Cell& cell, const PidValue& value, bool english)
    {
        // The PIDs whose value is data bytes rather than text are written as the default CSV
        // writes them: "0x" and two uppercase hexadecimal digits a byte, which no spreadsheet
        // takes for a number.
        if (const int rawBytes = rawTextBytes(value.pid); rawBytes > 0) {
            std::size_t at = 0;
            cell.text[at++] = '0';
            cell.text[at++] = 'x';
            for (int i = 0; i < rawBytes && i < static_cast<int>(sizeof value.metricText); ++i) {
                putHexPair(cell.text.data() + at, static_cast<std::uint8_t>(value.metricText[i]));
                at += 2;
            }
            cell.length = static_cast<std::uint8_t>(at);
            return;
        }
        const std::string_view text = english ? valueText(value.englishText) : valueText(value.metricText);
        const std::size_t length = std::min(text.size(), cell.text.size());
        std::copy_n(text.begin(), length, cell.text.begin());
        cell.length = static_cast<std::uint8_t>(length);
    }

    void writeRow(UnitRow& unitRow, std::uint8_t number)
    {
        if (!unitRow.anyPresent)
            return;
        CsvRow row(out_);
        row.number(++unitRow.cycle);
        if (unitColumn_)
            row.text(units_.label(number));
        for (Cell& cell : unitRow.cells) {
            if (cell.present)
                row.text(std::string_view(cell.text.data(), cell.length));
            else
                row.empty();
            cell.present = false;
        }
        row.end();
        unitRow.anyPresent = false;
    }

    OutputFile& out_;
    const Columns& columns_;
    const std::vector<bool>& english_;
    const Units& units_;
    const bool unitColumn_;
    std::vector<UnitRow> rows_; // by unit number, or the one row at 0 without the unit column
};

} // namespace

std::string columnHeading(std::uint8_t pid, const PidHeading& heading, UnitSystem units)
{
    std::string text;
    if (heading.name.empty()) {
        text = "PID 0x";
        appendHexPair(text, pid);
    } else {
        // The name's commas would make a heading that a tool splits ("fuel trim, bank 1").
        for (const char c : heading.name)
            if (c != ',')
                text += c;
    }
    // A heading begins with a capital, as column names do ("Engine speed (rpm)").
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    const std::string_view unit = inEnglish(heading, units) ? heading.englishUnit : heading.metricUnit;
    if (!unit.empty())
        text.append(" (").append(unit).append(")");
    return text;
}

bool writeLiveDataTable(Recording& source, const Destination& destination, MessageSink& sink,
                        const TableOptions& options, PidHeadings headings)
{
    Columns columns;
    {
        NoMessages quiet;
        const SilentReports silent;
        Units units;
        decodePass(source, quiet, columns, units);
    }
    bool finished = false;
    runShowingErrors(sink, [&] {
        OutputFile out(destination);
        std::vector<bool> english;
        if (options.byteOrderMark)
            out.write(kUtf8ByteOrderMark);
        CsvRow header(out);
        header.text("Cycle");
        if (columns.severalUnits())
            header.text("Control unit");
        for (const std::uint8_t pid : columns.pids()) {
            const PidHeading heading = headings(pid);
            english.push_back(inEnglish(heading, options.units));
            header.text(columnHeading(pid, heading, options.units));
        }
        header.end();
        // The header row reaches the file before the second pass: a destination that cannot
        // take it ends the export here.
        out.flush();
        Units units;
        Rows rows(out, columns, english, units, columns.severalUnits());
        finished = decodePass(source, sink, rows, units);
        if (!out.failed())
            rows.finish();
        out.close();
    });
    return finished;
}

} // namespace quillon
