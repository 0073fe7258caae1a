// Comparisons of recordings made from a known truth: two pulls of one car whose engine was given
// a known extra torque, two runs of known motions, and two scans whose codes, readiness, tests
// and VINs differ in known ways. Each is written as a recording, read back through the Compare
// command as quillon-report reads it, and what comes back is held against the truth.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/comparecommand.h"
#include "report/comparewriters.h"
#include "tests/reportcapture.h"
#include "tests/support/keptjson.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/obdframes.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"

namespace quillon::analysis {
namespace {

using namespace testsupport;
using nlohmann::json;

ReportInputs inputsFor(const Car& car)
{
    ReportInputs inputs;
    inputs.setup.car = car;
    inputs.setup.air = testAir();
    inputs.currentYear = 2026;
    return inputs;
}

class ComparisonTest : public ::testing::Test {
protected:
    // The comparison of the recordings that write(path) makes, through the Compare command.
    std::optional<Comparison> compare(
        const std::vector<PdbBuilder>& recordings, const std::vector<ReportInputs>& inputs)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            paths.push_back(scratch.file("recording" + std::to_string(i + 1) + ".pdb"));
            recordings[i].writeTo(paths.back());
        }
        return CompareCommand(sink).build(paths, inputs);
    }

    ScratchDir scratch;
    RecordingSink sink;
    test::ReportCapture reports;
};

// ---- dyno pulls -------------------------------------------------------------------------------

constexpr double kExtraNm = 20;

double raisedTorque(double rpm)
{
    return atmosphericTorque(rpm) + kExtraNm;
}

// The same car before and after: the second pull in another gear, at another tick rate, begun at
// another moment, so that the two share no sampling; each report gets the gear of its own pull.
TEST_F(ComparisonTest, RaisedTorqueComesBackAtEveryStepOfTheCommonRange)
{
    PullSetup before{atmosphericTorque};
    before.car = testCar(kThirdGear);
    PullSetup after{raisedTorque};
    after.car = testCar(kSecondGear);
    after.ticksPerSecond = 60;
    after.firstTick = 400;
    after.fromRpm = 2400;
    after.toRpm = 6200;
    const auto comparison = compare({dynoPullRecording(drivePull(before), {"Car", "Before", "", "", ""}),
                                        dynoPullRecording(drivePull(after), {"Car", "After", "", "", ""})},
        {inputsFor(testCar(kThirdGear)), inputsFor(testCar(kSecondGear))});
    ASSERT_TRUE(comparison) << (sink.messages.empty() ? "" : sink.messages.back());
    ASSERT_TRUE(comparison->dyno);
    const DynoComparison& dyno = *comparison->dyno;
    ASSERT_EQ(dyno.problem, "");
    const double factor = correctionOfAir(testAir());

    // The common range is the second pull's at full load: inside 2400 to 6200 rpm, less the
    // moments the throttle takes to open and to close.
    EXPECT_GE(dyno.commonLowRpm, 2400);
    EXPECT_LE(dyno.commonLowRpm, 2700);
    EXPECT_LE(dyno.commonHighRpm, 6200);
    EXPECT_GE(dyno.commonHighRpm, 5900);
    ASSERT_FALSE(dyno.grid.empty());
    EXPECT_EQ(std::fmod(dyno.grid.front().rpm, kCompareStepRpm), 0);
    EXPECT_GE(dyno.grid.front().rpm, dyno.commonLowRpm);
    EXPECT_LE(dyno.grid.back().rpm, dyno.commonHighRpm);
    EXPECT_EQ(
        dyno.grid.size(), static_cast<std::size_t>((dyno.grid.back().rpm - dyno.grid.front().rpm) / 250 + 1));

    // Each curve follows its engine to about 1 %, so the difference comes back within 3 N·m (the
    // extra torque is 21 N·m once corrected), and the power's within what 3 N·m makes there.
    for (const DynoGridRow& row : dyno.grid) {
        const auto nm = difference(row.engineNm, 1);
        const auto kw = difference(row.engineKw, 1);
        ASSERT_TRUE(nm && kw) << row.rpm;
        if (row.rpm < 2700 || row.rpm > 6000)
            continue; // the corners at the pulls' ends
        const double tolerance = 3;
        EXPECT_NEAR(*nm, kExtraNm * factor, tolerance) << "at " << row.rpm << " rpm";
        const double trueKw = kExtraNm * factor * row.rpm * M_PI / 30 / 1000;
        EXPECT_NEAR(*kw, trueKw, tolerance * row.rpm * M_PI / 30 / 1000) << "at " << row.rpm << " rpm";
    }

    // The mean power over the common range: the truth's integral over the same range.
    double trueMean = 0;
    constexpr int kSteps = 2000;
    for (int k = 0; k < kSteps; ++k) {
        const double rpm = dyno.commonLowRpm + (k + 0.5) * (dyno.commonHighRpm - dyno.commonLowRpm) / kSteps;
        trueMean += kExtraNm * factor * rpm * M_PI / 30 / 1000 / kSteps;
    }
    const auto meanChange = difference(dyno.meanEngineKw, 1);
    ASSERT_TRUE(meanChange);
    EXPECT_NEAR(*meanChange, trueMean, 0.05 * trueMean);
    EXPECT_GT(*dyno.meanEngineKw[0], 0);

    // The peak torque rises by the extra torque, at the same engine speed (the extra is flat).
    const auto peakChange = difference(dyno.engineTorque.value, 1);
    ASSERT_TRUE(peakChange);
    EXPECT_NEAR(*peakChange, kExtraNm * factor, 3);
    EXPECT_NEAR(*difference(dyno.engineTorque.rpm, 1), 0, 300);
    // The peak power's change against the truth's, within the uncertainties the two pulls state.
    const auto truePeakKw = [&](const TorqueCurve& torque) {
        double peak = 0;
        for (double rpm = 2700; rpm <= 6000; rpm += 1)
            peak = std::max(peak, torque(rpm) * factor * rpm * M_PI / 30 / 1000);
        return peak;
    };
    ASSERT_TRUE(dyno.enginePower.uncertainty[0] && dyno.enginePower.uncertainty[1]);
    EXPECT_NEAR(*difference(dyno.enginePower.value, 1),
        truePeakKw(raisedTorque) - truePeakKw(atmosphericTorque),
        *dyno.enginePower.uncertainty[0] + *dyno.enginePower.uncertainty[1]);
    EXPECT_EQ(*dyno.engineTorque.uncertainty[1], comparison->reports[1].dyno->uncertainty->engineNm);

    const json document = kept(comparisonJson(*comparison), "compare");
    EXPECT_EQ(document["kind"], "dyno");
    EXPECT_TRUE(document["acceleration"].is_null());
    EXPECT_TRUE(document["scan"].is_null());
    EXPECT_TRUE(document["dyno"]["meanDifferenceKw"][0].is_null());
    EXPECT_DOUBLE_EQ(document["dyno"]["meanDifferenceKw"][1].get<double>(), *meanChange);
    EXPECT_EQ(document["dyno"]["grid"].size(), dyno.grid.size());
}

TEST_F(ComparisonTest, OneVehicleForEveryPullGivesTheWrongGearAWrongCurve)
{
    // The inputs of the third gear for a pull in second: the same command with one set of inputs
    // for both shows how much the per-recording inputs matter.
    PullSetup after{raisedTorque};
    after.car = testCar(kSecondGear);
    const auto comparison =
        compare({dynoPullRecording(drivePull(PullSetup{atmosphericTorque}), {"", "", "", "", ""}),
                    dynoPullRecording(drivePull(after), {"", "", "", "", ""})},
            {inputsFor(testCar(kThirdGear))});
    ASSERT_TRUE(comparison && comparison->dyno);
    const auto nm = difference(comparison->dyno->engineTorque.value, 1);
    ASSERT_TRUE(nm);
    EXPECT_GT(std::abs(*nm - kExtraNm * correctionOfAir(testAir())), 30);
}

TEST_F(ComparisonTest, PullWithoutTheCarGivesNoCommonCurve)
{
    ReportInputs withoutCar;
    const auto comparison =
        compare({dynoPullRecording(drivePull(PullSetup{atmosphericTorque}), {"", "", "", "", ""}),
                    dynoPullRecording(drivePull(PullSetup{raisedTorque}), {"", "", "", "", ""})},
            {inputsFor(testCar()), withoutCar});
    ASSERT_TRUE(comparison && comparison->dyno);
    const DynoComparison& dyno = *comparison->dyno;
    EXPECT_EQ(dyno.problem,
        "Recording 2 has no power curve (its report says why): the curves cannot be set side by "
        "side.");
    EXPECT_TRUE(dyno.grid.empty());
    EXPECT_TRUE(dyno.enginePower.value[0]);
    EXPECT_FALSE(dyno.enginePower.value[1]);
    EXPECT_FALSE(difference(dyno.enginePower.value, 1));
    const json document = kept(comparisonJson(*comparison), "compare");
    EXPECT_TRUE(document["dyno"]["grid"].is_null());
    EXPECT_TRUE(document["dyno"]["commonRange"].is_null());
    EXPECT_TRUE(document["dyno"]["peakPower"]["differenceKw"][1].is_null());
    // The pull that has a curve is still drawn.
    const std::vector<ReportChart> charts = comparisonCharts(*comparison);
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0].chart.series.size(), 2u);
}

// ---- acceleration runs ----------------------------------------------------------------------

TEST_F(ComparisonTest, QuickerRunComesBackQuickerByTheTrueMargin)
{
    const Motion slow = constantMotion(3.0);
    const Motion quick = constantMotion(3.6);
    const auto comparison =
        compare({accelerationRecording(standingRun(slow, 100, 0.03, 20), {"Car", "Before", "", "", ""}),
                    accelerationRecording(standingRun(quick, 60, 0.07, 18), {"Car", "After", "", "", ""})},
            {inputsFor(testCar())});
    ASSERT_TRUE(comparison && comparison->acceleration);
    const AccelerationComparison& runs = *comparison->acceleration;

    const auto row = [](const std::vector<RunFigureRow>& rows, std::string_view name) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const RunFigureRow& r) { return r.name == name; });
        EXPECT_NE(found, rows.end()) << name;
        return *found;
    };
    const RunFigureRow hundred = row(runs.intervals, "0-100 km/h");
    const double trueChange = timeAtSpeed(quick, 100 / 3.6) - timeAtSpeed(slow, 100 / 3.6);
    ASSERT_TRUE(difference(hundred.seconds, 1));
    EXPECT_NEAR(*difference(hundred.seconds, 1), trueChange,
        *hundred.uncertaintySeconds[0] + *hundred.uncertaintySeconds[1]);
    EXPECT_LT(*difference(hundred.seconds, 1), -0.5);

    const RunFigureRow quarter = row(runs.distances, "1/4 mile");
    ASSERT_TRUE(quarter.seconds[0] && quarter.seconds[1]);
    const double quarterTruth = timeAtDistance(quick, 402.336) - timeAtDistance(slow, 402.336);
    EXPECT_NEAR(*difference(quarter.seconds, 1), quarterTruth,
        *quarter.uncertaintySeconds[0] + *quarter.uncertaintySeconds[1]);
    // The trap speed: the mean over the last 66 ft, of a motion that keeps accelerating.
    const double trapTruth = [&] {
        const auto trap = [](const Motion& m) {
            return 3.6 * 20.1168 / (timeAtDistance(m, 402.336) - timeAtDistance(m, 402.336 - 20.1168));
        };
        return trap(quick) - trap(slow);
    }();
    ASSERT_TRUE(difference(quarter.kmh, 1));
    EXPECT_NEAR(*difference(quarter.kmh, 1), trapTruth, 2.0);

    // The chart: one trace per run, each from its own start.
    const std::vector<ReportChart> charts = comparisonCharts(*comparison);
    ASSERT_EQ(charts.size(), 1u);
    ASSERT_EQ(charts[0].chart.series.size(), 2u);
    for (const ChartSeries& series : charts[0].chart.series) {
        const auto moving = std::find_if(
            series.points.begin(), series.points.end(), [](const ChartPoint& p) { return p.y > 0; });
        ASSERT_NE(moving, series.points.end());
        // The first reading above 0 km/h: within a sample interval (and the moment the car needs to
        // reach half a km/h) of the start.
        EXPECT_GE(moving->x, 0);
        EXPECT_LE(moving->x, kSpeedSampleInterval + 0.1);
    }
    EXPECT_NE(charts[0].chart.series[0].colour, charts[0].chart.series[1].colour);

    const json document = kept(comparisonJson(*comparison), "compare");
    EXPECT_TRUE(document["acceleration"]["intervals"]["0-100 km/h"]["differenceSeconds"][0].is_null());
    // 60 ft is shorter than the 66 ft trap: it has no trap speed.
    EXPECT_TRUE(document["acceleration"]["distances"]["60 ft"]["kmh"][0].is_null());
    EXPECT_TRUE(document["acceleration"]["distances"]["1/4 mile"]["differenceKmh"][0].is_null());
    EXPECT_FALSE(document["acceleration"]["distances"]["1/4 mile"]["differenceKmh"][1].is_null());
}

// ---- scans -----------------------------------------------------------------------------------

constexpr std::uint16_t kEngine = 0x7E8;

struct ScanSetup {
    const char* vin;
    Bytes codes;            // the mode 3 answer's codes, two bytes each
    std::uint8_t pending;   // the readiness byte D: catalyst incomplete when bit 0 is set
    std::uint16_t sensorMv; // the mode 6 value of the oxygen sensor test, within 100..900 mV
    std::vector<std::uint8_t> speeds;
    bool codesRead = true; // false: the scan never asked for the stored codes
    const char* title = "Car";
};

PdbBuilder scanRecording(const ScanSetup& setup)
{
    std::vector<Bytes> samples;
    // Lamp on with the codes counted; the catalyst supported, its state from pending.
    append(samples,
        canAnswer(kEngine,
            {0x41, 0x01, static_cast<std::uint8_t>(0x80 | (setup.codes.size() / 2)), 0x00, 0x01,
                setup.pending}));
    append(samples, canAnswer(kEngine, joinBytes({{0x49, 0x02, 0x01}, textBytes(setup.vin, 17)})));
    if (setup.codesRead)
        append(samples,
            canAnswer(kEngine,
                joinBytes({{0x43, static_cast<std::uint8_t>(setup.codes.size() / 2)}, setup.codes})));
    append(samples,
        canAnswer(kEngine,
            {0x46, 0x01, 0x01, 0x0B, static_cast<std::uint8_t>(setup.sensorMv >> 8),
                static_cast<std::uint8_t>(setup.sensorMv & 0xFF), 0x00, 0x64, 0x03, 0x84}));
    for (std::uint8_t speed : setup.speeds)
        append(samples, canAnswer(kEngine, {0x41, 0x0D, speed}));
    return liveDataRecording({setup.title, "Scan", "", "", ""}, samples);
}

TEST_F(ComparisonTest, ScansShowWhatAppearedClearedStayedAndChanged)
{
    // Before: P0133 and P0420, the catalyst incomplete, the sensor test passing at 500 mV.
    // After: P0420 and P0301, the catalyst complete, the sensor test failing at 1000 mV, and
    // another VIN.
    const auto comparison =
        compare({scanRecording({"1HGCM82633A004352", {0x01, 0x33, 0x04, 0x20}, 0x01, 500, {10, 20, 30}}),
                    scanRecording({"WVWZZZ1JZXW000001", {0x04, 0x20, 0x03, 0x01}, 0x00, 1000, {40, 50, 60}})},
            {inputsFor(testCar())});
    ASSERT_TRUE(comparison && comparison->scan) << (sink.messages.empty() ? "" : sink.messages.back());
    const ScanComparison& scan = *comparison->scan;

    EXPECT_EQ(scan.vin[0], "1HGCM82633A004352");
    EXPECT_EQ(scan.vin[1], "WVWZZZ1JZXW000001");
    EXPECT_TRUE(scan.vinsDiffer);

    // The page colours a change: a cleared code as better, one that appeared as worse.
    struct Expected {
        const char* code;
        const char* change;
        const char* cell; // the change's cell on the page
    };
    const Expected expected[] = {{"P0133", "cleared", "<td class=\"up\">cleared</td>"},
                                 {"P0420", "stayed", "<td>stayed</td>"},
                                 {"P0301", "appeared", "<td class=\"down\">appeared</td>"}};
    const std::string html = comparisonHtml(*comparison);
    ASSERT_EQ(scan.codes.size(), std::size(expected));
    for (const Expected& e : expected) {
        const auto found = std::find_if(
            scan.codes.begin(), scan.codes.end(), [&](const CodeChange& c) { return c.code == e.code; });
        ASSERT_NE(found, scan.codes.end()) << e.code;
        EXPECT_EQ(found->change(), e.change) << e.code;
        EXPECT_EQ(found->kind, "stored");
        EXPECT_NE(html.find(e.cell), std::string::npos) << e.code;
    }

    ASSERT_EQ(scan.monitors.size(), 1u);
    EXPECT_EQ(scan.monitors[0].name, "catalyst");
    EXPECT_EQ(scan.monitors[0].state[0], "incomplete");
    EXPECT_EQ(scan.monitors[0].state[1], "complete");

    ASSERT_EQ(scan.tests.size(), 1u);
    EXPECT_EQ(scan.tests[0].verdict[0], "pass");
    EXPECT_EQ(scan.tests[0].verdict[1], "fail");

    const auto speed = std::find_if(
        scan.pids.begin(), scan.pids.end(), [](const PidComparison& p) { return p.pid == 0x0D; });
    ASSERT_NE(speed, scan.pids.end());
    EXPECT_DOUBLE_EQ(*speed->mean[0], 20);
    EXPECT_DOUBLE_EQ(*speed->mean[1], 50);
    EXPECT_DOUBLE_EQ(*difference(speed->mean, 1), 30);
    EXPECT_EQ(speed->count[1], 3u);

    const json document = kept(comparisonJson(*comparison), "compare");
    EXPECT_EQ(document["kind"], "scan");
    EXPECT_EQ(document["scan"]["vinsDiffer"], true);
    EXPECT_NE(html.find("The VINs differ"), std::string::npos);
    const std::string text = comparisonText(*comparison);
    EXPECT_NE(text.find("P0301 (stored): appeared\n"), std::string::npos);
    EXPECT_NE(text.find("Warning: the VINs differ"), std::string::npos);
}

TEST_F(ComparisonTest, ScansOfOneVehicleWithNothingChangedListOnlyWhatStayed)
{
    const ScanSetup same{"1HGCM82633A004352", {0x04, 0x20}, 0x01, 500, {10, 20}};
    const auto comparison = compare({scanRecording(same), scanRecording(same)}, {inputsFor(testCar())});
    ASSERT_TRUE(comparison && comparison->scan);
    EXPECT_FALSE(comparison->scan->vinsDiffer);
    EXPECT_TRUE(comparison->scan->monitors.empty());
    EXPECT_TRUE(comparison->scan->tests.empty());
    ASSERT_EQ(comparison->scan->codes.size(), 1u);
    EXPECT_EQ(comparison->scan->codes[0].change(), "stayed");
    EXPECT_EQ(comparisonHtml(*comparison).find("The VINs differ"), std::string::npos);
}

// A title comes from the recording: the text for a terminal shows its line break and escape
// byte escaped, so that the line naming the recording stays one line and sets nothing.
TEST_F(ComparisonTest, TextShowsTheControlBytesOfATitleEscaped)
{
    ScanSetup first{"1HGCM82633A004352", {0x04, 0x20}, 0x01, 500, {10, 20}};
    first.title = "Car\nafter\x1b[2J";
    const ScanSetup second{"1HGCM82633A004352", {0x04, 0x20}, 0x01, 500, {10, 20}};
    const auto comparison = compare({scanRecording(first), scanRecording(second)}, {inputsFor(testCar())});
    ASSERT_TRUE(comparison && comparison->scan);
    const std::string text = comparisonText(*comparison);
    EXPECT_NE(text.find("recording1.pdb (Car\\nafter\\033[2J)\n2: "), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST_F(ComparisonTest, CodesOfAScanThatDidNotReadThemAreNotCalledCleared)
{
    ScanSetup notRead{"1HGCM82633A004352", {}, 0x01, 500, {10}};
    notRead.codesRead = false;
    const auto comparison =
        compare({scanRecording({"1HGCM82633A004352", {0x04, 0x20}, 0x01, 500, {10}}), scanRecording(notRead),
                    scanRecording({"1HGCM82633A004352", {}, 0x01, 500, {10}})},
            {inputsFor(testCar())});
    ASSERT_TRUE(comparison && comparison->scan);
    ASSERT_EQ(comparison->scan->codes.size(), 1u);
    const CodeChange& code = comparison->scan->codes[0];
    EXPECT_EQ(code.present[0], true);
    EXPECT_EQ(code.present[1], std::nullopt);
    EXPECT_EQ(code.present[2], false);
    EXPECT_EQ(code.change(), "cleared");
    CodeChange once = code;
    once.present[2] = std::nullopt;
    EXPECT_EQ(once.change(), "read once");
    const json document = kept(comparisonJson(*comparison), "compare");
    EXPECT_TRUE(document["scan"]["codes"][0]["present"][1].is_null());
}

// ---- refusals ------------------------------------------------------------------------------

TEST_F(ComparisonTest, RefusesMixedKindsTooFewAndTooMany)
{
    const PdbBuilder pull = steadyRampRecording({"", "", "", "", ""});
    const PdbBuilder run = steadyAccelerationRecording({"", "", "", "", ""});
    const PdbBuilder scan = scanRecording({"1HGCM82633A004352", {}, 0, 500, {10}});
    struct Case {
        const char* name;
        std::vector<PdbBuilder> recordings;
        std::string message;
    };
    const Case cases[] = {
        {"mixed runs", {pull, run},
            "Only recordings of one kind can be compared: " + scratch.file("recording1.pdb") +
                " is a dyno run, " + scratch.file("recording2.pdb") + " is an acceleration run."},
        {"a scan and a run", {scan, scan, pull},
            "Only recordings of one kind can be compared: " + scratch.file("recording1.pdb") +
                " is a live-data log, " + scratch.file("recording3.pdb") + " is a dyno run."},
        {"one", {pull}, "A comparison needs at least 2 recordings; 1 was given."},
        {"seven", std::vector<PdbBuilder>(7, pull),
            "A comparison takes at most 6 recordings; 7 were given: compare them in smaller groups."},
    };
    for (const Case& c : cases) {
        sink.messages.clear();
        EXPECT_FALSE(compare(c.recordings, {inputsFor(testCar())})) << c.name;
        ASSERT_EQ(sink.messages.size(), 1u) << c.name;
        EXPECT_EQ(sink.messages[0], c.message) << c.name;
    }
}

// The refusal of too few or too many says what happened: how many recordings there are to
// compare, and, where folders stood for recordings, how many were found in the sources given; in
// a report window, how many it shows and how many were added to them.
TEST(ComparedCountTest, SaysHowManyRecordingsThereAreAndWhereTheyCameFrom)
{
    struct Case {
        const char* name;
        ComparedCount count; // recordings, sources, folders, shown
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"two files", {2, 2, 0, 0}, std::nullopt},
        {"one file", {1, 1, 0, 0}, "A comparison needs at least 2 recordings; 1 was given."},
        {"a file and an empty folder", {1, 2, 1, 0},
            "A comparison needs at least 2 recordings; 1 was found in the 2 sources given."},
        {"an empty folder alone", {0, 1, 1, 0},
            "A comparison needs at least 2 recordings; none was found in the folder given."},
        {"a folder of one", {1, 1, 1, 0},
            "A comparison needs at least 2 recordings; 1 was found in the folder given."},
        {"a folder of three", {3, 1, 1, 0}, std::nullopt},
        {"two folders of one and none", {1, 2, 2, 0},
            "A comparison needs at least 2 recordings; 1 was found in the 2 folders given."},
        {"a folder of seven", {7, 1, 1, 0},
            "A comparison takes at most 6 recordings; 7 were found in the folder given: compare them in "
            "smaller groups."},
        {"seven files", {7, 7, 0, 0},
            "A comparison takes at most 6 recordings; 7 were given: compare them in smaller groups."},
        {"six files", {6, 6, 0, 0}, std::nullopt},
        {"a window of one and six added", {7, 0, 0, 1},
            "A comparison takes at most 6 recordings; the window shows 1 and 6 were added: compare them in "
            "smaller groups."},
        {"a window of five and one added", {6, 0, 0, 5}, std::nullopt},
        {"a full window asked for one more", {6, 0, 0, 6},
            "A comparison takes at most 6 recordings; the window shows 6 already."},
        {"a window of five asked for one more", {5, 0, 0, 5}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comparedCountRefusal(c.count), c.refusal) << c.name;
}

TEST_F(ComparisonTest, ARefusedRecordingEndsTheComparisonWithItsMessage)
{
    const std::string notes = scratch.file("notes.pdb");
    {
        std::ofstream(notes) << "not a recording";
    }
    const std::string pull = scratch.file("pull.pdb");
    steadyRampRecording({"", "", "", "", ""}).writeTo(pull);
    const std::string dest = scratch.file("out.html");
    EXPECT_FALSE(CompareCommand(sink).compareTo(
        {pull, notes}, {inputsFor(testCar())}, Destination(dest), ReportFormat::html));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind(notes + " ends after 15 bytes, inside the ", 0), 0u) << sink.messages[0];
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(ComparisonTest, NeverWritesOverOneOfItsRecordings)
{
    const std::string a = scratch.file("a.pdb");
    const std::string b = scratch.file("b.pdb");
    steadyRampRecording({"", "", "", "", ""}).writeTo(a);
    steadyRampRecording({"", "", "", "", ""}).writeTo(b);
    const auto size = std::filesystem::file_size(b);
    EXPECT_FALSE(
        CompareCommand(sink).compareTo({a, b}, {inputsFor(testCar())}, Destination(b), ReportFormat::html));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], sameFileReportText(b));
    EXPECT_EQ(std::filesystem::file_size(b), size);
}

} // namespace
} // namespace quillon::analysis
