// The SQLite database of many recordings: each recording in whole or not at all, the same bytes
// replacing their own rows alone, and a file that is no database of ours left as it is.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/databaseexport.h"
#include "tests/e2e/examples.h"
#include "formats/sqlitedb.h"
#include "tests/paramname.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/obdframes.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/sensorscan.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using namespace testsupport;

// A live-data log of frames engine speeds and vehicle speeds, the values of a drive.
Bytes liveDrive(std::size_t frames)
{
    std::vector<Bytes> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto rpm = static_cast<std::uint16_t>(4 * (800 + 10 * i));
        samples.push_back(i % 2 == 0 ? vpwSample({0x41, 0x0C, static_cast<std::uint8_t>(rpm >> 8),
                                                  static_cast<std::uint8_t>(rpm & 0xFF)})
                                     : vpwSample({0x41, 0x0D, static_cast<std::uint8_t>(i % 200)}));
    }
    return liveDataRecording({"Drive", "B", "C", "D", "E"}, samples).build();
}

// Opens a database for the test to read.
class Reader {
public:
    explicit Reader(const std::string& path)
    {
        // Read and write, as the sqlite3 program opens it: an interrupted transaction is rolled
        // back by the first connection that finds its journal.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~Reader() { sqlite3_close(database_); }

    // Every row of a query, its cells joined by '|'.
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> found;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += (i == 0 ? "" : "|") +
                       std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
            }
            found.push_back(row);
        }
        sqlite3_finalize(statement);
        return found;
    }
    std::string one(const std::string& sql)
    {
        const std::vector<std::string> found = rows(sql);
        return found.empty() ? "" : found.front();
    }
    // The rows of a query in an order of their own, whatever order the query gives them in.
    std::vector<std::string> sorted(const std::string& sql)
    {
        std::vector<std::string> found = rows(sql);
        std::sort(found.begin(), found.end());
        return found;
    }
    // Every row of every table and of the view live_data, by name.
    std::map<std::string, std::vector<std::string>> everything()
    {
        std::map<std::string, std::vector<std::string>> tables;
        for (const std::string& name :
             rows("SELECT name FROM sqlite_schema WHERE type = 'table' OR name = 'live_data'"))
            tables[name] = sorted("SELECT * FROM \"" + name + "\"");
        return tables;
    }

private:
    sqlite3* database_ = nullptr;
};

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest()
    {
        writeBytes(scratch.file("pull.pdb"), exampleDynoRun());
        writeBytes(scratch.file("drive.pdb"), liveDrive(600));
    }

    // Imports each source into the scratch database, with a fresh command as a program run has.
    std::vector<std::string> import(const std::vector<std::string>& sources)
    {
        RecordingSink sink;
        DatabaseExport exporter(sink, database(), {});
        if (exporter.open())
            for (const std::string& source : sources)
                exporter.importRecording(scratch.file(source));
        return sink.messages;
    }
    std::string database() const { return scratch.file("garage.sqlite"); }

    ScratchDir scratch;
};

TEST_F(DatabaseTest, AnImportKilledHalfwayLeavesTheDatabaseAsItWas)
{
    ASSERT_EQ(import({"pull.pdb", "drive.pdb"}), std::vector<std::string>{});
    const auto before = Reader(database()).everything();
    ASSERT_EQ(before.at("live_data").size(), 600u);

    // The child imports a new log and then the drive again, which replaces the drive's rows; it
    // is killed once the rows are in the file, before the commit.
    writeBytes(scratch.file("second drive.pdb"), liveDrive(900));
    writeBytes(scratch.file("drive again.pdb"), liveDrive(600));
    const pid_t child = ::fork();
    if (child == 0) {
        RecordingSink sink;
        DatabaseExport exporter(sink, database(), {});
        int commits = 0;
        exporter.setBeforeCommit([&commits](SqliteDatabase& database) {
            if (++commits < 2)
                return;
            database.writeChangedPages();
            ::raise(SIGKILL);
        });
        if (exporter.open()) {
            exporter.importRecording(scratch.file("second drive.pdb"));
            exporter.importRecording(scratch.file("drive again.pdb"));
        }
        ::_exit(0); // the commit was reached without the kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    ASSERT_TRUE(fileExists(database() + "-journal")) << "the kill came after the transaction, not within it";

    // The first import of the child went in; the second left nothing of itself.
    Reader after(database());
    EXPECT_EQ(after.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(after.rows("SELECT file_name FROM recordings ORDER BY id"),
              (std::vector<std::string>{"pull.pdb", "drive.pdb", "second drive.pdb"}));
    // Every row of the recordings there before is as it was. The live values name their
    // recording through its range of numbers; names and channels are anyone's.
    const std::string newValues = " BETWEEN (SELECT first_value FROM live_data_ranges WHERE recording_id = 3) "
                                  "AND (SELECT last_value FROM live_data_ranges WHERE recording_id = 3)";
    const std::map<std::string, std::string> others{{"recordings", "id <> 3"},
                                                    {"pids", "1"},
                                                    {"live_channels", "1"},
                                                    {"live_values", "id NOT" + newValues},
                                                    {"live_second_values", "value_id NOT" + newValues}};
    for (const auto& [table, rows] : before) {
        const auto found = others.find(table);
        const std::string condition = found != others.end() ? found->second : "recording_id <> 3";
        EXPECT_EQ(after.sorted("SELECT * FROM \"" + table + "\" WHERE " + condition), rows) << table;
    }
    EXPECT_EQ(after.one("SELECT count(*) FROM live_data WHERE recording_id = 2"), "600");
    EXPECT_EQ(after.one("SELECT count(*) FROM live_data WHERE recording_id = 3"), "900");
    EXPECT_EQ(after.one("SELECT count(*) FROM live_data"), "1500");
}

TEST_F(DatabaseTest, TheSameBytesReplaceTheirOwnRowsAndNoOthers)
{
    ASSERT_EQ(import({"pull.pdb", "drive.pdb"}), std::vector<std::string>{});
    Reader first(database());
    const std::string pullId = first.one("SELECT id FROM recordings WHERE file_name = 'pull.pdb'");
    const std::string driveId = first.one("SELECT id FROM recordings WHERE file_name = 'drive.pdb'");
    const std::string pullRows = "SELECT * FROM live_data_with_recording WHERE recording_id = " + driveId;
    const std::vector<std::string> driveRows = first.rows(pullRows);
    ASSERT_EQ(driveRows.size(), 600u);

    // A copy of the pull under another name is the same recording.
    writeBytes(scratch.file("copy of pull.pdb"), exampleDynoRun());
    ASSERT_EQ(import({"copy of pull.pdb"}), std::vector<std::string>{});
    Reader second(database());
    EXPECT_EQ(second.rows("SELECT file_name FROM recordings ORDER BY id"),
              (std::vector<std::string>{"drive.pdb", "copy of pull.pdb"}));
    EXPECT_EQ(second.one("SELECT count(*) FROM run_samples"), "2");
    EXPECT_EQ(second.one("SELECT count(*) FROM run_samples WHERE recording_id = " + pullId), "0");
    EXPECT_EQ(second.one("SELECT count(*) FROM dyno_results"), "1");
    EXPECT_EQ(second.rows(pullRows), driveRows);

    // A changed recording is another recording: both stay.
    writeBytes(scratch.file("pull.pdb"), PdbBuilder()
                                             .type(1)
                                             .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
                                             .addRecord(powerTorqueRecord(3000, 520))
                                             .build());
    ASSERT_EQ(import({"pull.pdb"}), std::vector<std::string>{});
    EXPECT_EQ(Reader(database()).one("SELECT count(*) FROM recordings WHERE kind = 'dyno'"), "2");
}

// A scan over CAN: two freeze frames of the engine unit (7E8), a refused question, one nobody
// answers, and a clear.
Bytes canScanLog()
{
    ComLog log;
    log.send(canRequest({0x02, 0x02, 0x00}))
        .receive(canAnswer(0x7E8, {0x42, 0x02, 0x00, 0x04, 0x20}))
        .send(canRequest({0x02, 0x0D, 0x00}))
        .receive(canAnswer(0x7E8, {0x42, 0x0D, 0x00, 0x64}))
        .send(canRequest({0x02, 0x0D, 0x01}))
        .receive(canAnswer(0x7E8, {0x42, 0x0D, 0x01, 0x32}))
        .send(canRequest({0x07}))
        .receive(canAnswer(0x7E8, {0x7F, 0x07, 0x12}))
        .send(canRequest({0x05, 0x01, 0x01}))
        .receive({0x2D, 0x80, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83})
        .send(canRequest({0x04}))
        .receive(canAnswer(0x7E8, {0x44}));
    return log.recording("Freeze", 100).build();
}

// The scan over VPW of the test support: oxygen-sensor tests and control answers.
Bytes vpwScanLog()
{
    ComLog log;
    vpwSensorScan(log);
    return log.recording("Sensors", 100).build();
}

struct FindingCase {
    std::string name;
    std::string query;
    std::vector<std::string> rows;
};

class ScanFindingsTest : public ::testing::TestWithParam<FindingCase> {
protected:
    ScanFindingsTest()
    {
        writeBytes(scratch.file("freeze.pdb"), canScanLog());
        writeBytes(scratch.file("sensors.pdb"), vpwScanLog());
        RecordingSink sink;
        DatabaseExport exporter(sink, scratch.file("scans.sqlite"), {});
        EXPECT_TRUE(exporter.open());
        for (const char* name : {"freeze.pdb", "sensors.pdb"})
            exporter.importRecording(scratch.file(name));
        EXPECT_EQ(sink.messages, std::vector<std::string>{});
    }
    ScratchDir scratch;
};

// The values are those the frames carry, each in a column of its type: numbers as numbers
// (typeof), truth values as 0 and 1, no value as NULL.
TEST_P(ScanFindingsTest, GoIntoTypedColumnsWithTheirRecording)
{
    Reader reader(scratch.file("scans.sqlite"));
    EXPECT_EQ(reader.rows(GetParam().query), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ScanFindingsTest,
    ::testing::Values(
        FindingCase{"FreezeFramesNumberedInTheirOrder",
                    "SELECT file_name, frame_number, ecu, frame, code FROM freeze_frames_with_recording "
                    "ORDER BY frame_number",
                    {"freeze.pdb|1|7E8|0|P0420", "freeze.pdb|2|7E8|1|NULL"}},
        FindingCase{"FreezeFrameValuesUnderTheirFrame",
                    "SELECT frame_number, frame, pid, text, value, typeof(value), unit, english_value, english_unit "
                    "FROM freeze_frame_values ORDER BY rowid",
                    {"1|0|2|P0420|NULL|null||NULL|NULL", "1|0|13|100|100.0|real|km/h|62.0|mph",
                     "2|1|13|50|50.0|real|km/h|31.0|mph"}},
        FindingCase{"OxygenSensorTestsWithTheirLimits",
                    "SELECT file_name, ecu, tid, sensor, support, support_bytes, value, typeof(value), min, max, "
                    "unit FROM oxygen_sensor_tests_with_recording ORDER BY rowid",
                    {"sensors.pdb|10|1|1|0|NULL|0.8|real|NULL|NULL|V",
                     "sensors.pdb|10|5|1|0|NULL|0.1|real|0.04|0.2|sec",
                     "sensors.pdb|10|0|1|1|0x3F000000|NULL|null|NULL|NULL|NULL"}},
        FindingCase{"ControlAnswersRefusedOrNot",
                    "SELECT file_name, ecu, tid, negative, typeof(negative), data FROM control_answers_with_recording "
                    "ORDER BY rowid",
                    {"sensors.pdb|10|1|0|integer|0x0001020304", "sensors.pdb|10|127|1|integer|0x2200000000"}},
        FindingCase{"RefusalsOfEitherProtocol",
                    "SELECT file_name, ecu, service, code, count FROM negative_responses_with_recording "
                    "ORDER BY file_name",
                    {"freeze.pdb|7E8|7|18|1", "sensors.pdb|10|8|34|1"}},
        FindingCase{"ClearsAndInterfaceErrors",
                    "SELECT 'clear', ecu, service, count FROM code_clears UNION ALL "
                    "SELECT 'error', NULL, number, count FROM interface_errors",
                    {"clear|7E8|4|1", "error|NULL|3|1"}},
        FindingCase{"QuestionsAskedAndAnswered",
                    "SELECT mode, pid, asked, answered, refused FROM questions_with_recording "
                    "WHERE file_name = 'freeze.pdb' ORDER BY rowid",
                    {"2|2|1|1|0", "2|13|2|2|0", "7|NULL|1|0|1", "5|1|1|0|0", "4|NULL|1|1|0"}}),
    test::ParamName());

TEST_F(DatabaseTest, WhatTheReadingMeetsIsShownAndKeptWithTheRowsThatCouldBeRead)
{
    const PdbBuilder builder = PdbBuilder()
                                   .type(1)
                                   .appInfo(runAppInfoBlock({"Cut", "B", "C", "D", "E"}, 100))
                                   .addRecord(powerTorqueRecord(1000, 500))
                                   .addRecord(powerTorqueRecord(2000, 510));
    writeBytes(scratch.file("cut.pdb"), builder.build(builder.recordDataOffset() + 9));
    const std::string pastTheEnd =
        "An attempt was made to access " + scratch.file("cut.pdb") + " past its end.";
    EXPECT_EQ(import({"cut.pdb"}), std::vector<std::string>{pastTheEnd});
    Reader reader(database());
    EXPECT_EQ(reader.rows("SELECT sample, ticks, seconds, rpm FROM run_samples"),
              std::vector<std::string>{"1|500|0.0|1000"});
    EXPECT_EQ(reader.rows("SELECT position, text FROM messages_with_recording WHERE title1 = 'Cut'"),
              std::vector<std::string>{"1|" + pastTheEnd});
}

// A live-data log that two control units answer (one over VPW, one over CAN), with oxygen
// sensor values that carry a second value and a PID whose value is its data bytes. The sensor's
// voltage steps through volts and its fuel trim through trims; the engine speed is rpm.
Bytes twoUnitLog(const std::vector<double>& volts, const std::vector<double>& trims, double rpm)
{
    std::vector<Bytes> samples;
    for (std::size_t i = 0; i < volts.size(); ++i) {
        const auto a = static_cast<std::uint8_t>(std::lround(volts[i] / 0.005));
        const auto b = static_cast<std::uint8_t>(std::lround(trims[i] * 128 / 100 + 128));
        samples.push_back(vpwSample({0x41, 0x14, a, b}));
        const auto quarter = static_cast<std::uint16_t>(std::lround(rpm * 4));
        samples.push_back(canSample({0x04, 0x41, 0x0C, static_cast<std::uint8_t>(quarter >> 8),
                                     static_cast<std::uint8_t>(quarter & 0xFF)}));
        samples.push_back(canSample({0x06, 0x41, 0x00, 0xBE, 0x1F, 0xA8, static_cast<std::uint8_t>(i)}));
    }
    return liveDataRecording({"Two units", "B", "C", "D", "E"}, samples).build();
}

TEST_F(DatabaseTest, EachLiveLogReadsBackTheSameWhateverWasImportedAroundIt)
{
    const std::vector<double> volts{0.1, 0.45, 0.8, 0.9, 0.2};
    const std::vector<double> trims{-10, 0, 12.5, 25, -3.125};
    writeBytes(scratch.file("units.pdb"), twoUnitLog(volts, trims, 2500));
    writeBytes(scratch.file("long drive.pdb"), liveDrive(900));
    const std::vector<std::string> logs{"drive.pdb", "units.pdb", "long drive.pdb"};
    const auto valuesOf = [](Reader& reader, const std::string& log) {
        return reader.rows("SELECT sample, pid, ecu, name, metric_value, metric_unit, english_value, "
                           "english_unit, second_value, second_unit FROM live_data_with_recording "
                           "WHERE file_name = '" + log + "' ORDER BY sample");
    };
    // What each log reads back as in a database of its own.
    std::map<std::string, std::vector<std::string>> alone;
    for (const std::string& log : logs) {
        ScratchDir own;
        RecordingSink sink;
        DatabaseExport exporter(sink, own.file("own.sqlite"), {});
        ASSERT_TRUE(exporter.open());
        exporter.importRecording(scratch.file(log));
        ASSERT_EQ(sink.messages, std::vector<std::string>{});
        Reader reader(own.file("own.sqlite"));
        alone[log] = valuesOf(reader, log);
    }
    ASSERT_EQ(alone["drive.pdb"].size(), 600u);
    ASSERT_EQ(alone["units.pdb"].size(), 3 * volts.size());

    // The values of the two units, against what was recorded.
    ASSERT_EQ(import({"units.pdb"}), std::vector<std::string>{});
    Reader own(database());
    const std::vector<std::string> sensor =
        own.rows("SELECT ecu, metric_value, second_value FROM live_data WHERE pid = 20 ORDER BY sample");
    ASSERT_EQ(sensor.size(), volts.size());
    for (std::size_t i = 0; i < volts.size(); ++i) {
        const std::size_t bar = sensor[i].find('|', 3);
        EXPECT_EQ(sensor[i].substr(0, 3), "10|");
        EXPECT_NEAR(std::stod(sensor[i].substr(3, bar - 3)), volts[i], 0.0025) << sensor[i];
        EXPECT_NEAR(std::stod(sensor[i].substr(bar + 1)), trims[i], 0.4) << sensor[i];
    }
    EXPECT_EQ(own.rows("SELECT DISTINCT ecu, typeof(metric_value), metric_value FROM live_data WHERE pid = 12"),
              std::vector<std::string>{"18486B10|integer|2500"});
    EXPECT_EQ(own.one("SELECT count(*) FROM live_data WHERE pid = 0 AND metric_value LIKE '0xBE1FA8%'"), "5");

    // Imports that replace logs in the middle and at the end of the values leave each log as
    // it reads alone, and no value that no log names.
    const std::vector<std::vector<std::string>> steps{
        {"drive.pdb", "long drive.pdb"}, {"units.pdb"}, {"drive.pdb"}, {"long drive.pdb", "units.pdb"}};
    for (std::size_t step = 0; step < steps.size(); ++step) {
        ASSERT_EQ(import(steps[step]), std::vector<std::string>{});
        Reader reader(database());
        EXPECT_EQ(reader.one("PRAGMA integrity_check"), "ok");
        for (const std::string& log : logs)
            EXPECT_EQ(valuesOf(reader, log), alone[log]) << log << " after step " << step;
        EXPECT_EQ(reader.one("SELECT count(*) FROM live_values"), std::to_string(600 + 900 + 3 * volts.size()));
        EXPECT_EQ(reader.one("SELECT count(*) FROM live_second_values"), std::to_string(volts.size()));
    }
}

// A log in which every answer comes from a unit of its own, the units in turn and again: each
// value names its own unit's channel, one channel for each unit and PID.
TEST_F(DatabaseTest, EveryUnitOfALogWithManyUnitsHasItsOwnChannel)
{
    constexpr int kUnits = 1500;
    std::vector<Bytes> samples;
    for (int round = 0; round < 2; ++round)
        for (int unit = 0; unit < kUnits; ++unit) {
            const int rpm = 1000 + unit + round;
            append(samples, canAnswer(static_cast<std::uint16_t>(0x100 + unit),
                                      {0x41, 0x0C, static_cast<std::uint8_t>(rpm * 4 >> 8),
                                       static_cast<std::uint8_t>(rpm * 4 & 0xFF)}));
        }
    writeBytes(scratch.file("crowd.pdb"), liveDataRecording({"Crowd", "B", "C", "D", "E"}, samples).build());
    ASSERT_EQ(import({"crowd.pdb"}), std::vector<std::string>{});
    Reader reader(database());
    EXPECT_EQ(reader.one("SELECT count(*) FROM live_channels"), std::to_string(kUnits));
    const std::vector<std::string> values =
        reader.rows("SELECT sample, ecu, metric_value FROM live_data WHERE pid = 12 ORDER BY sample");
    ASSERT_EQ(values.size(), std::size_t{2 * kUnits});
    for (int i = 0; i < 2 * kUnits; ++i) {
        const int unit = i % kUnits;
        char ecu[8];
        std::snprintf(ecu, sizeof ecu, "%X", 0x100 + unit);
        EXPECT_EQ(values[static_cast<std::size_t>(i)],
                  std::to_string(i + 1) + "|" + ecu + "|" + std::to_string(1000 + unit + i / kUnits));
    }
}

// A recording deleted as its foreign keys declare it (as the sqlite3 program does it) takes its
// live values with it; the other log's values stay whole.
TEST_F(DatabaseTest, DeletingARecordingThroughItsForeignKeysTakesItsLiveValues)
{
    writeBytes(scratch.file("units.pdb"), twoUnitLog({0.1, 0.5, 0.9}, {-10, 0, 10}, 2500));
    ASSERT_EQ(import({"drive.pdb", "units.pdb"}), std::vector<std::string>{});
    Reader reader(database());
    const std::vector<std::string> units =
        reader.rows("SELECT sample, pid, ecu, metric_value, second_value FROM live_data_with_recording "
                    "WHERE file_name = 'units.pdb' ORDER BY sample");
    ASSERT_EQ(units.size(), 9u);
    reader.rows("PRAGMA foreign_keys = ON");
    reader.rows("DELETE FROM recordings WHERE file_name = 'drive.pdb'");
    EXPECT_EQ(reader.one("SELECT count(*) FROM live_data_ranges"), "1");
    EXPECT_EQ(reader.one("SELECT count(*) FROM live_values"), "9");
    EXPECT_EQ(reader.one("SELECT count(*) FROM live_second_values"), "3");
    EXPECT_EQ(reader.rows("SELECT sample, pid, ecu, metric_value, second_value FROM live_data_with_recording "
                          "WHERE file_name = 'units.pdb' ORDER BY sample"),
              units);
}

// Value texts put in through a batch, read back as what the database holds.
class ValueTextTest : public ::testing::Test {
protected:
    // Each text in a row of its own; each row read back as its type and its value, a number's
    // value as the double it holds.
    std::vector<std::pair<std::string, sqlite3_value*>> putIn(const std::vector<std::string>& texts)
    {
        database_.execute("CREATE TABLE t (v)");
        SqliteBatch rows(database_.handle(), "t", 1);
        for (const std::string& text : texts) {
            rows.setValueText(1, text);
            rows.endRow();
        }
        rows.finish();
        std::vector<std::pair<std::string, sqlite3_value*>> found;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database_.handle(), "SELECT typeof(v), v FROM t ORDER BY rowid", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW)
            found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                               sqlite3_value_dup(sqlite3_column_value(statement, 1)));
        sqlite3_finalize(statement);
        return found;
    }
    ~ValueTextTest() override
    {
        for (sqlite3_value* value : kept_)
            sqlite3_value_free(value);
    }
    std::vector<sqlite3_value*> kept_;

private:
    ScratchDir scratch_;
    SqliteDatabase database_{scratch_.file("values.sqlite"), ""};
};

TEST_F(ValueTextTest, NumbersGoInAsNumbersAndEverythingElseAsText)
{
    const struct {
        std::string text;
        std::string type;
        std::string value; // as the database shows it
    } cases[] = {
        {"165", "integer", "165"},     {"-60", "integer", "-60"},      {"-0", "integer", "0"},
        {"007", "integer", "7"},       {"40.8", "real", "40.8"},       {"-24.2", "real", "-24.2"},
        {"0.640", "real", "0.64"},     {"1.", "real", "1.0"},          {".5", "real", "0.5"},
        {"-0.0", "real", "0.0"},      {"1234567890123456", "integer", "1234567890123456"},
        {"nan", "text", "nan"},        {"inf", "text", "inf"},         {"-inf", "text", "-inf"},
        {"0x65CA2F94", "text", "0x65CA2F94"}, {"12.5 ", "text", "12.5 "}, {"+5", "text", "+5"},
        {"-", "text", "-"},            {".", "text", "."},             {"1e5", "text", "1e5"},
        {"1.2.3", "text", "1.2.3"},    {"C39DE", "text", "C39DE"},     {"", "null", "NULL"},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases)
        texts.push_back(c.text);
    const auto found = putIn(texts);
    ASSERT_EQ(found.size(), texts.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        kept_.push_back(found[i].second);
        const unsigned char* shown = sqlite3_value_text(found[i].second);
        EXPECT_EQ(found[i].first, cases[i].type) << cases[i].text;
        EXPECT_EQ(shown != nullptr ? std::string(reinterpret_cast<const char*>(shown)) : "NULL", cases[i].value)
            << cases[i].text;
    }
}

// Decimals of every length up to seventeen digits, the point anywhere: each goes in as exactly
// the double that the C library reads from its text.
TEST_F(ValueTextTest, DecimalsGoInAsTheNearestDouble)
{
    std::uint64_t seed = 99;
    const auto next = [&seed](std::uint64_t below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % below;
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        const std::size_t digits = 1 + next(17);
        std::string text = next(2) == 0 ? "-" : "";
        for (std::size_t d = 0; d < digits; ++d)
            text += static_cast<char>('0' + next(10));
        text.insert(text.size() - next(digits), ".");
        if (text.back() == '.' || text[text.front() == '-' ? 1 : 0] == '.')
            continue;
        texts.push_back(text);
    }
    const auto found = putIn(texts);
    ASSERT_EQ(found.size(), texts.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        kept_.push_back(found[i].second);
        EXPECT_EQ(found[i].first, "real") << texts[i];
        const double held = sqlite3_value_double(found[i].second);
        const double read = std::strtod(texts[i].c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&held, &read, sizeof held), 0) << texts[i] << " went in as " << held;
    }
}

struct RefusalCase {
    std::string name;
    std::string source; // written into the scratch folder as given, when not empty
    Bytes bytes;
    std::string message; // what is shown; "%s" stands for the source's path
};

class DatabaseRefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    ScratchDir scratch;
};

TEST_P(DatabaseRefusalTest, RefusedRecordingsPutNothingIn)
{
    const RefusalCase& c = GetParam();
    const std::string path = scratch.file(c.source);
    writeBytes(path, c.bytes);
    RecordingSink sink;
    DatabaseExport exporter(sink, scratch.file("g.sqlite"), {});
    ASSERT_TRUE(exporter.open());
    EXPECT_EQ(exporter.importRecording(path), ExportOutcome::refused);
    std::string expected = c.message;
    if (const std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, path);
    EXPECT_EQ(sink.messages, std::vector<std::string>{expected});
    EXPECT_EQ(Reader(scratch.file("g.sqlite")).one("SELECT count(*) FROM recordings"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DatabaseRefusalTest,
    ::testing::Values(
        RefusalCase{"AnotherProgramsDatabase", "memo.pdb", PdbBuilder().creator(0x6D656D6F).build(),
                    "This PDB file is not an Ivrelle file."},
        RefusalCase{"AnOlderFormat", "old.pdb", PdbBuilder().version(30003).build(),
                    "This PDB file is stored in an older format. Please open and close the file \n"
                    "on the Palm, then re-HotSync to automatically up-convert to the new format."},
        RefusalCase{"ATypeNotSupported", "three.pdb", PdbBuilder().type(3).build(),
                    "This PDB file type is not yet supported by this software."},
        RefusalCase{"ShorterThanAHeader", "short.pdb", Bytes(20, 0),
                    "An attempt was made to access %s past its end."}),
    test::ParamName());

struct ForeignFileCase {
    std::string name;
    std::function<void(const std::string& path)> make;
    std::string reason;
};

class ForeignDatabaseTest : public ::testing::TestWithParam<ForeignFileCase> {
protected:
    ScratchDir scratch;
};

TEST_P(ForeignDatabaseTest, IsLeftAsItIs)
{
    const ForeignFileCase& c = GetParam();
    const std::string path = scratch.file("target.sqlite");
    c.make(path);
    const Bytes before = readBytes(path);
    RecordingSink sink;
    DatabaseExport exporter(sink, path, {});
    if (exporter.open())
        exporter.importRecording(scratch.file("none.pdb"));
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{"The database " + path + " could not be written: " + c.reason + "."});
    EXPECT_EQ(readBytes(path), before);
}

void makeDatabase(const std::string& path, const char* sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignDatabaseTest,
    ::testing::Values(
        ForeignFileCase{
            "AnotherProgramsDatabase",
            [](const std::string& path) {
                makeDatabase(path, "CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('Ann')");
            },
            "it is a database of another program"},
        ForeignFileCase{"ANewerVersion",
                        [](const std::string& path) {
                            makeDatabase(path,
                                         "CREATE TABLE recordings (id INTEGER); PRAGMA user_version = 7");
                        },
                        "its tables are of version 7, newer than this program's " +
                            std::to_string(kDatabaseSchemaVersion)},
        ForeignFileCase{"AnOlderVersion",
                        [](const std::string& path) {
                            const std::string sql = "CREATE TABLE recordings (id INTEGER); PRAGMA user_version = " +
                                                    std::to_string(kDatabaseSchemaVersion - 1);
                            makeDatabase(path, sql.c_str());
                        },
                        "its tables are of version " + std::to_string(kDatabaseSchemaVersion - 1) +
                            ", older than this program's " + std::to_string(kDatabaseSchemaVersion) +
                            "; write the recordings into a new database"},
        ForeignFileCase{"NoDatabaseAtAll",
                        [](const std::string& path) { writeText(path, std::string(600, 'x') + "\n"); },
                        "file is not a database"}),
    test::ParamName());

} // namespace
} // namespace quillon
