// The Report button of the export dialog and the report window it opens, driven through their
// real widgets: the figures and charts of each kind of recording, the vehicle file of a dyno
// run, Save Report… and the messages of sources that give no report.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "report/chart.h"
#include "report/comparewriters.h"
#include "report/reportcharts.h"
#include "report/reportformat.h"
#include "report/reporthtml.h"
#include "report/reportjson.h"
#include "report/reporttext.h"
#include "app/dialog/dialogresources.h"
#include "app/dialog/exportdialog.h"
#include "app/dialog/reportview.h"
#include "app/dialog/reportwindow.h"
#include "app/dialog/vehiclefile.h"
#include "commands/exportcommand.h"
#include "commands/comparecommand.h"
#include "commands/reportcommand.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "recording/recording.h"
#include "tests/dialog/dialogtestsupport.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"

namespace quillon {
namespace {

using analysis::Report;
using dialogtest::EventLog;
using dialogtest::LoggingSink;
using dialogtest::messageEvent;
using dialogtest::ScriptedChooser;
using namespace testsupport;

// The steady pull of the test support: 2000 to 6000 rpm at 1000 rpm/s.
Bytes dynoPull()
{
    // The first two of these texts, "Coupe" and "Pull in 3rd", are looked for in the report
    // window.
    return steadyRampRecording({"Coupe", "Pull in 3rd", "", "", ""}).build();
}

// A standing start at 3 m/s² to 113 km/h.
Bytes accelerationRun()
{
    // 113 km/h is 31.4 m/s, which takes about 10.5 s at 3 m/s². The run therefore passes 100 km/h
    // before it ends.
    return steadyAccelerationRecording({"Coupe", "Acceleration", "", "", ""}).build();
}

// The default VIN of the live-data log. Its check digit is valid, which the test of the verdicts
// builds on by changing single characters.
constexpr const char* kVin = "1HGCM82633A004352";

// A CAN live-data log: the VIN in several frames, a status with the lamp on and the catalyst
// monitor not complete, one stored code and engine speeds.
Bytes liveDataLog(const char* vinText = kVin)
{
    // Puts the length of the message in front of it, as a CAN frame that holds a whole message
    // needs: four bytes are preceded by 4.
    const auto single = [](Bytes message) {
        Bytes area{static_cast<std::uint8_t>(message.size())};
        appendBytes(area, message);
        return canSample(area);
    };
    std::vector<Bytes> samples;
    // Three bytes of header and the 17 characters make 20 bytes. That is more than one CAN frame
    // holds, so canMultiFrame splits the message.
    Bytes vin{0x49, 0x02, 0x01};
    appendText(vin, vinText, 17);
    for (const Bytes& frame : canMultiFrame(vin))
        samples.push_back(frame);
    // Lamp on, one code; misfire, fuel and components supported and complete; the catalyst
    // supported and not complete.
    samples.push_back(single({0x41, 0x01, 0x81, 0x07, 0x01, 0x01}));
    // One stored code in the bytes 01 33, which the window has to show as P0133.
    samples.push_back(single({0x43, 0x01, 0x01, 0x33}));
    // Engine speed is sent in quarters of a revolution, high byte first: 800 rpm gives 3200, or
    // 0x0C80, and so the bytes 0x0C and 0x80.
    for (std::uint16_t rpm : {800, 1600, 2400})
        samples.push_back(single({0x41, 0x0C, static_cast<std::uint8_t>(rpm * 4 >> 8),
                                  static_cast<std::uint8_t>(rpm * 4 & 0xFF)}));
    return liveDataRecording({"Hatch", "Live data", "CAN", "", ""}, samples).build();
}

// The four inputs a power curve needs. The expected peak in the first window test is worked out
// from the same numbers written out there, so both have to change together.
constexpr const char* kVehicleJson = R"({"mass": 1300, "tyre": "205/55R16", "gear": 1.3, "final-drive": 4})";

analysis::ReportInputs vehicleInputs()
{
    // Reads the same JSON text that the fixture writes to its vehicle file, so the command's
    // report and the window's report start from equal inputs.
    analysis::ReportInputs inputs;
    inputs.setup = analysis::resolveSetup(analysis::readSetupOptions(std::string_view(kVehicleJson)));
    return inputs;
}

// The report the Report command itself builds, to hold the window against.
Report reportByCommand(const std::string& source, const analysis::ReportInputs& inputs = {})
{
    // Collects the messages of the build. They must be none, so that a recording with a reading
    // problem cannot quietly become the yardstick.
    RecordingSink sink;
    Recording recording(source);
    std::optional<Report> report = ReportCommand(sink).build(recording, inputs);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. For
    // the same reason a failed build yields an empty Report below instead of dereferencing an
    // empty optional.
    EXPECT_TRUE(report.has_value());
    EXPECT_TRUE(sink.messages.empty());
    return report.value_or(Report{});
}

// Every text the window shows in its labels.
std::vector<std::string> shownTexts(const QWidget& window)
{
    // Labels are found at any depth and taken by their text, so one that lies outside the scrolled
    // part of the window counts too.
    std::vector<std::string> texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    return texts;
}

// Compares whole label texts. A phrase inside a longer label is not found here; labelWith is for
// that.
bool shows(const QWidget& window, const std::string& text)
{
    const std::vector<std::string> texts = shownTexts(window);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The one label that holds every part, or nullptr.
const QLabel* labelWith(const QWidget& window, const std::vector<std::string>& parts)
{
    // All parts must stand in the same label; parts spread over two labels do not match. The first
    // label that holds them is returned.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& part) { return text.find(part) != std::string::npos; }))
            return label;
    }
    return nullptr;
}

QImage drawn(QSvgRenderer& renderer)
{
    // The image takes the size the SVG names for itself. A new QImage holds undefined pixels, so
    // it is cleared first; otherwise two equal drawings could differ where nothing is painted.
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The window draws exactly the report's charts, each from the SVG text of the HTML report:
// the drawings are compared pixel for pixel with that text drawn by Qt SVG.
void expectCharts(const QWidget& window, const Report& report)
{
    const std::vector<analysis::ReportChart> charts = analysis::reportCharts(report);
    const QList<QSvgWidget*> drawings = window.findChildren<QSvgWidget*>();
    // The loop uses one index for both lists, so the counts must agree before it starts. Drawings
    // and charts are paired by position, which makes their order part of the check.
    ASSERT_EQ(static_cast<std::size_t>(drawings.size()), charts.size());
    for (std::size_t i = 0; i < charts.size(); ++i) {
        SCOPED_TRACE(charts[i].chart.title);
        QSvgRenderer expected(QByteArray::fromStdString(analysis::renderSvg(charts[i].chart)));
        ASSERT_TRUE(expected.isValid());
        ASSERT_TRUE(drawings[i]->renderer()->isValid());
        // The widget has the chart's own size, so the drawing is shown unscaled.
        EXPECT_EQ(drawings[i]->size(), QSize(charts[i].chart.width, charts[i].chart.height));
        EXPECT_TRUE(drawn(*drawings[i]->renderer()) == drawn(expected)) << "drawn from the same SVG";
    }
}

// QUILLON_VEHICLE set for the life of the object, unset again afterwards.
class VehicleVariable {
public:
    explicit VehicleVariable(const std::string& path)
    {
        // The variable has to be set before Report is pressed. The fixture's dialog already exists
        // by then, so the value must be read at the press.
        qputenv(kVehicleFileVariable, QByteArray::fromStdString(path));
    }
    // Removes the variable and does not bring back an earlier value. Running in the destructor, it
    // also takes effect when an ASSERT leaves the test early, so the next test starts without it.
    ~VehicleVariable() { qunsetenv(kVehicleFileVariable); }
    // A copy would unset the variable when it is destroyed, while the original still counts on it.
    VehicleVariable(const VehicleVariable&) = delete;
    VehicleVariable& operator=(const VehicleVariable&) = delete;
};

// Gives each test an export dialog with a scripted chooser and a logging sink, a dyno recording
// and a vehicle file. The vehicle file has no effect until a test names it in VehicleVariable or
// as an answer of the chooser.
class ReportWindowTest : public ::testing::Test {
public:
    // Chooser and sink write to the same log, so a test sees dialogs and messages in the order in
    // which they came. Both keep to the log and the dialog to both of them, which the order of the
    // members has to allow.
    ReportWindowTest() : chooser(log), sink(log), dialog(chooser, sink)
    {
        source = scratch.file("pull.pdb");
        writeBytes(source, dynoPull());
        vehicle = scratch.file("coupe.json");
        writeText(vehicle, kVehicleJson);
    }

    QPushButton* button(int id) const { return dialog.findChild<QPushButton*>(controlObjectName(id)); }

    // Presses Report with path in the box; the window it opened, or nullptr.
    ReportWindow* pressReport(const std::string& path)
    {
        // Taken before the press to tell the new window from older ones. A closed window can still
        // be a child of the dialog until its deferred deletion is handled.
        const QList<ReportWindow*> before = dialog.findChildren<ReportWindow*>();
        dialog.findChild<QLineEdit*>(controlObjectName(kSourcePathEditId))
            ->setText(QString::fromStdString(path));
        // The click is handled before mouseClick returns, so a window it opens is already among
        // the children.
        QTest::mouseClick(button(kReportButtonId), Qt::LeftButton);
        ReportWindow* opened = nullptr;
        for (ReportWindow* window : dialog.findChildren<ReportWindow*>())
            if (!before.contains(window)) {
                // Fails when a second new window turns up, as opened is then no longer null.
                EXPECT_EQ(opened, nullptr) << "one window per press";
                opened = window;
            }
        return opened;
    }

    // The order of the members matters: log comes before chooser and sink, and these before
    // dialog, so each is built before what uses it and destroyed after it. The scratch folder
    // outlives them all.
    ScratchDir scratch;
    std::string source;
    std::string vehicle;
    EventLog log;
    ScriptedChooser chooser;
    LoggingSink sink;
    ExportDialog dialog;
};

// Names the vehicle file in the environment, presses Report and holds the window against the
// report the command builds from the same inputs. The peak is also worked out by hand, so an error
// shared by window and command would show.
TEST_F(ReportWindowTest, ADynoRunWithItsVehicleShowsItsPeaksAndCharts)
{
    const VehicleVariable variable(vehicle);
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(log.empty()) << "the run reads without a message";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal()) << "the export dialog stays usable";
    EXPECT_EQ(window->vehicleFile(), QString::fromStdString(vehicle));

    const Report expected = reportByCommand(source, vehicleInputs());
    // Guards the dereferences below. Uncertainty is needed too, because the texts looked for give
    // the figures with their margins.
    ASSERT_TRUE(expected.dyno && expected.dyno->peakPower && expected.dyno->peakTorque && expected.dyno->uncertainty);
    // The model's peak is where the physics puts it: the inertia power of the car, greatest at
    // the end of the steady ramp's curve (as the report's own tests work it out), within 3 %.
    const double r = (16 * 25.4 + 2 * 205 * 0.55) / 2000;
    // The tyre's radius r is 631.9 / 2000 = 0.316 m, and gear and final drive together make 5.2.
    // At 5800 rpm the wheels then carry the car at about 36.9 m/s.
    const double speed = 2 * M_PI * 5800 / 60 * r / (1.3 * 4);
    // The ramp of 1000 rpm per second, turned into the car's acceleration through the same radius
    // and ratio: about 6.36 m/s².
    const double acceleration = 2 * M_PI * 1000 / 60 * r / (1.3 * 4);
    // Mass times speed times acceleration, in kilowatts: 1300 × 36.9 × 6.36 / 1000 is about 305,
    // so the 3 % allowed are some 9 kW.
    const double wheelKw = 1300 * speed * acceleration / 1000;
    const analysis::PowerPeak& power = *expected.dyno->peakPower;
    const analysis::TorquePeak& torque = *expected.dyno->peakTorque;
    EXPECT_NEAR(power.wheelKw, wheelKw, wheelKw * 0.03);
    EXPECT_NEAR(power.rpm, 5800, 50);
    EXPECT_TRUE(power.atEndOfPull);

    // The figures as the report gives them: metric with imperial beside, engine and wheels, and
    // the engine speed of each peak.
    EXPECT_EQ(window->report().dyno->peakPower->engineKw, power.engineKw);
    // Each text must be the whole text of a label. They are made with the report's own formatting
    // functions, so a change of format does not break the test, but a figure left out of the
    // window does.
    for (const std::string& text :
         {std::string("Dyno run"), std::string(source), std::string("Coupe"), std::string("Pull in 3rd"),
          analysis::powerWithin(power.engineKw, expected.dyno->uncertainty->engineKw),
          analysis::powerText(power.wheelKw), analysis::rpmWithin(power.rpm, expected.dyno->uncertainty->powerRpm),
          analysis::torqueWithin(torque.engineNm, expected.dyno->uncertainty->engineNm),
          analysis::torqueText(torque.wheelNm), analysis::rpmWithin(torque.rpm, expected.dyno->uncertainty->torqueRpm),
          "Peak power: " + std::string(analysis::kPeakAtEndOfPull) + "."})
        EXPECT_TRUE(shows(*window, text)) << text;
    // Makes sure that " hp)" marks a power figure. The test without a vehicle takes its absence as
    // proof that no power is shown.
    EXPECT_NE(analysis::powerText(power.engineKw).find(" hp)"), std::string::npos);
    EXPECT_EQ(labelWith(*window, {"Power and torque need"}), nullptr);
    expectCharts(*window, expected);
    EXPECT_EQ(analysis::reportCharts(expected).size(), 2u) << "the power curve and the engine speed";
    // The button is offered although a vehicle is already loaded, so another file can be chosen.
    EXPECT_TRUE(window->vehicleButton()->isVisible());
    window->close();
}

// The variable is not set here, so the report comes without vehicle inputs. The window must still
// open, show what the run gives without them and say what is lacking.
TEST_F(ReportWindowTest, WithoutAVehicleTheWindowNamesWhatThePowerCurveNeeds)
{
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(window->vehicleFile().has_value());
    const Report expected = reportByCommand(source);
    // The report names the inputs as options of the command line, while the window has to name
    // them as keys of the vehicle file: "--mass" here, "mass" there.
    ASSERT_EQ(expected.dyno->missing,
              (std::vector<std::string>{"--mass", "--tyre", "--gear", "--final-drive"}));
    // Named as the vehicle file's keys, with the way to give them and the form of the file.
    EXPECT_NE(labelWith(*window, {"Power and torque need", "missing: mass, tyre, gear, final-drive."}), nullptr);
    EXPECT_NE(labelWith(*window, {"Press Vehicle\u2026", R"({"mass": 1320, "tyre": "205/55R16")"}), nullptr);
    EXPECT_EQ(labelWith(*window, {"--vehicle"}), nullptr) << "the dialog has no options";
    EXPECT_EQ(labelWith(*window, {" hp)"}), nullptr) << "no power figures";
    // The range of engine speeds comes from the recording alone and is shown without a vehicle.
    EXPECT_TRUE(shows(*window, analysis::fixed(expected.dyno->startRpm, 0) + " to " +
                                   analysis::fixed(expected.dyno->endRpm, 0) + " rpm"));
    expectCharts(*window, expected);
    EXPECT_EQ(analysis::reportCharts(expected).size(), 1u) << "the engine speed alone";
    window->close();
}

// Presses Vehicle… with answers that cannot be used, then with a good file, and last with a good
// file after the recording has gone. Only the good file with the recording in place may change the
// report; otherwise the old one stays whole.
TEST_F(ReportWindowTest, VehicleLoadsTheInputsAndBuildsTheReportAgain)
{
    const std::string broken = scratch.file("broken.json");
    writeText(broken, R"({"mass": 1300, "tyre": )");
    const std::string unknownKey = scratch.file("unknown.json");
    writeText(unknownKey, R"({"mass": 1300, "weight": 5})");
    // A path at which nothing is written, so the file is missing when the window tries to read it.
    const std::string missing = scratch.file("none.json");
    // Gets the expected message from the parser itself, with the path in front. Should the parser
    // accept the file, the result is "no problem" and the comparison with the log fails.
    const auto problem = [](const std::string& path) {
        try {
            analysis::readSetupOptions(std::string_view(readText(path)));
        } catch (const analysis::SetupError& error) {
            return path + ": " + error.what();
        }
        return std::string("no problem");
    };

    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    // The rendered HTML stands for the whole report: comparing it shows a change in any figure
    // that the HTML contains.
    const std::string before = renderReport(window->report(), ReportFormat::html);
    struct Case {
        const char* name;
        std::optional<QString> answer;
        EventLog expectedLog;
    };
    // Cancelling leaves just the event of the dialog in the log. The other rows must add exactly
    // one message, after the dialog's event.
    const std::vector<Case> refused = {
        {"cancelled", std::nullopt, {"vehicle dialog"}},
        {"no such file",
         QString::fromStdString(missing),
         {"vehicle dialog", messageEvent(missing + ": the file cannot be read as a vehicle file")}},
        {"malformed JSON", QString::fromStdString(broken), {"vehicle dialog", messageEvent(problem(broken))}},
        {"unknown key",
         QString::fromStdString(unknownKey),
         {"vehicle dialog", messageEvent(problem(unknownKey))}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        log.clear();
        // One answer for the one press that follows.
        chooser.vehicleAnswers = {c.answer};
        QTest::mouseClick(window->vehicleButton(), Qt::LeftButton);
        EXPECT_EQ(log, c.expectedLog);
        EXPECT_EQ(renderReport(window->report(), ReportFormat::html), before) << "the report shown stays";
        EXPECT_FALSE(window->vehicleFile().has_value());
        EXPECT_EQ(chooser.parents.back(), window) << "the dialog opens over the report window";
    }

    log.clear();
    chooser.vehicleAnswers = {QString::fromStdString(vehicle)};
    QTest::mouseClick(window->vehicleButton(), Qt::LeftButton);
    EXPECT_EQ(log, EventLog{"vehicle dialog"});
    EXPECT_EQ(window->vehicleFile(), QString::fromStdString(vehicle));
    const Report expected = reportByCommand(source, vehicleInputs());
    // Equal to the report the command builds with the same vehicle, so loading the file later
    // gives the same result as having it from the start.
    EXPECT_EQ(renderReport(window->report(), ReportFormat::html), renderReport(expected, ReportFormat::html));
    EXPECT_TRUE(shows(*window, analysis::powerText(expected.dyno->peakPower->engineKw)));
    EXPECT_EQ(labelWith(*window, {"Power and torque need"}), nullptr) << "the view of the old report is gone";
    // The label shows the name of the file without its folder.
    EXPECT_TRUE(shows(*window, "Vehicle file: coupe.json"));
    expectCharts(*window, expected);

    // The recording is read again for every vehicle file: one that has gone since is told, and
    // the report shown stays.
    const std::string shown = renderReport(window->report(), ReportFormat::html);
    // The window stays open while its recording is deleted. Pressing Vehicle… again then has to
    // fail in reading the recording, although the vehicle file itself is good.
    std::filesystem::remove(source);
    log.clear();
    chooser.vehicleAnswers = {QString::fromStdString(vehicle)};
    QTest::mouseClick(window->vehicleButton(), Qt::LeftButton);
    // The expected text comes from opening the missing recording here, so this must stand after
    // the removal.
    EXPECT_EQ(log, (EventLog{"vehicle dialog", messageEvent(Recording(source).openError()->message())}));
    EXPECT_EQ(renderReport(window->report(), ReportFormat::html), shown);
    window->close();
}

// Saves the report to a new file and over an old one, looks at the request the save dialog was
// given and then cancels. What is written must be byte for byte the HTML rendered from the
// command's report.
TEST_F(ReportWindowTest, SaveReportWritesTheHtmlOfTheReportShown)
{
    const VehicleVariable variable(vehicle);
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    const std::string html = renderReport(reportByCommand(source, vehicleInputs()), ReportFormat::html);

    struct Case {
        const char* name;
        const char* existing; // the file at the destination before, or nullptr
    };
    for (const Case c :
         {Case{"new file", nullptr}, Case{"replaced after the save dialog asked", "old report\n"}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string dest = scratch.file(std::string(c.name) + ".html");
        // Puts a file in place for the second row. The scripted chooser stands for a save dialog
        // that has already asked, so the window must replace the file without a message of its
        // own.
        if (c.existing != nullptr)
            writeText(dest, c.existing);
        chooser.destinationAnswers = {QString::fromStdString(dest)};
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        EXPECT_EQ(log, EventLog{"save dialog"});
        // The whole content is compared, so remains of the old report would show.
        EXPECT_EQ(readText(dest), html) << "the bytes of the HTML report";
        EXPECT_EQ(chooser.parents.back(), window);
    }

    // The last request received. It is examined before the next press adds another.
    const DestinationRequest& request = chooser.destinationRequests.back();
    EXPECT_EQ(request.suggestedPath, scratch.file("pull.html")) << "NAME.html beside the recording";
    EXPECT_EQ(request.defaultExtension, "html");
    EXPECT_EQ(request.filterPattern, "*.html");
    EXPECT_TRUE(request.confirmOverwrite) << "the save dialog asks before a file is replaced";

    log.clear();
    const std::string cancelled = scratch.file("cancelled.html");
    // An empty optional is the chooser's answer for Cancel; the log must then hold the dialog's
    // event and no message.
    chooser.destinationAnswers = {std::nullopt};
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    EXPECT_EQ(log, EventLog{"save dialog"});
    EXPECT_FALSE(fileExists(cancelled));
    window->close();
}

// Tries destinations that must be refused, and after each one compares the recording with the
// bytes it had at the start.
TEST_F(ReportWindowTest, SaveReportNeverWritesOverTheRecordingOrIntoAMissingFolder)
{
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    const Bytes recording = readBytes(source);
    const std::string link = scratch.file("link.pdb");
    // A second path to the same file. Comparing the paths as text would miss it and the report
    // would overwrite the recording.
    std::filesystem::create_symlink(source, link);
    const std::string noFolder = scratch.file("gone/report.html");
    std::string noFolderText;
    try {
        // Opens an output in the missing folder to obtain the message that belongs to it. If that
        // succeeds the test has lost its premise, which ADD_FAILURE reports.
        OutputFile unused{Destination(noFolder)};
        ADD_FAILURE() << "the output opened";
    } catch (const FileError& error) {
        noFolderText = error.message();
    }
    struct Case {
        const char* name;
        std::string dest;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the recording", source, sameFileReportText(source)},
        {"a link to the recording", link, sameFileReportText(link)},
        {"a folder that does not exist", noFolder, noFolderText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        chooser.destinationAnswers = {QString::fromStdString(c.dest)};
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        // Exactly one message after the dialog's event. The window stays open, and the next row
        // uses it again.
        EXPECT_EQ(log, (EventLog{"save dialog", messageEvent(c.message)}));
        EXPECT_EQ(readBytes(source), recording);
    }
    window->close();
}

// Opens a recording of each further kind. The texts to look for are taken from the command's
// report, while a few figures known from how the recordings were made are checked directly.
TEST_F(ReportWindowTest, EachKindOfRecordingShowsItsFigures)
{
    struct Case {
        const char* name;
        Bytes recording;
        const char* heading;
        // The texts the window must show, from the report the command builds.
        std::function<std::vector<std::string>(const Report&)> texts;
    };
    const std::vector<Case> cases = {
        {"acceleration run", accelerationRun(), "Acceleration run",
         [](const Report& report) {
             std::vector<std::string> texts;
             // The lambda returns a value, so ASSERT is not available: the expectation records the
             // failure and the early return avoids reading an empty optional.
             EXPECT_TRUE(report.acceleration && report.acceleration->timed());
             if (!report.acceleration)
                 return texts;
             const analysis::IntervalFigure* hundred = report.acceleration->interval("0-100 km/h");
             EXPECT_TRUE(hundred != nullptr && hundred->seconds) << "a run to 113 km/h reaches 100";
             // 100 km/h at 3 m/s² takes 9.26 s.
             if (hundred != nullptr && hundred->seconds) {
                 // 100 km/h is 27.8 m/s, which at 3 m/s² takes 9.26 s; a tenth of a second either
                 // way is accepted.
                 EXPECT_NEAR(*hundred->seconds, 100 / 3.6 / 3, 0.1);
             }
             for (const analysis::IntervalFigure& figure : report.acceleration->intervals) {
                 texts.push_back(std::string(figure.name));
                 // A mark the run does not get to has no time, and the window must say so instead
                 // of leaving the row out.
                 texts.push_back(figure.seconds ? analysis::fixed(*figure.seconds, 2) + " s" : "not reached");
             }
             for (const analysis::DistanceFigure& figure : report.acceleration->distances) {
                 texts.push_back(std::string(figure.name));
                 // Both speeds are optional. Where one is missing, no text is asked for.
                 if (figure.kmh)
                     texts.push_back(analysis::speedText(*figure.kmh));
                 if (figure.kmhAtMark)
                     texts.push_back(analysis::speedText(*figure.kmhAtMark));
             }
             return texts;
         }},
        {"live-data log", liveDataLog(), "Live-data log",
         [](const Report& report) {
             std::vector<std::string> texts;
             EXPECT_TRUE(report.scan.has_value());
             if (!report.scan)
                 return texts;
             const analysis::ScanReport& vehicle = *report.scan;
             // The VIN was sent in several frames and must come out as one entry.
             EXPECT_EQ(vehicle.vins.size(), 1u);
             for (const analysis::VehicleVin& vin : vehicle.vins) {
                 EXPECT_EQ(vin.text, kVin);
                 texts.push_back(vin.text);
             }
             texts.push_back("Check-engine lamp ON; 1 stored codes reported.");
             EXPECT_TRUE(vehicle.storedCodes && vehicle.storedCodes->size() == 1);
             // value_or gives an empty list when the codes are missing, so the loop does nothing
             // and the expectation above it carries the failure.
             for (const analysis::TroubleCode& code :
                  vehicle.storedCodes.value_or(std::vector<analysis::TroubleCode>{})) {
                 EXPECT_EQ(code.code, "P0133");
                 texts.push_back(code.code);
             }
             // Follows from the status message of the log: four monitors are supported and the
             // catalyst is the one not complete.
             texts.push_back("Readiness: 3 of 4 supported monitors complete; not complete: catalyst.");
             texts.push_back("catalyst");
             texts.push_back("NOT complete");
             EXPECT_FALSE(vehicle.pids.empty());
             for (const analysis::PidStats& pid : vehicle.pids) {
                 texts.push_back(pid.name);
                 texts.push_back(std::to_string(pid.count));
             }
             return texts;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string path = scratch.file(std::string(c.name) + ".pdb");
        writeBytes(path, c.recording);
        ReportWindow* window = pressReport(path);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(log.empty());
        // Built without vehicle inputs, as no variable is set in this test.
        const Report expected = reportByCommand(path);
        EXPECT_TRUE(shows(*window, c.heading));
        for (const std::string& text : c.texts(expected))
            EXPECT_TRUE(shows(*window, text)) << text;
        expectCharts(*window, expected);
        // The button exists for these kinds too but is hidden, which is why its visibility is
        // tested and not its presence.
        EXPECT_FALSE(window->vehicleButton()->isVisible()) << "vehicle inputs are for dyno runs";
        EXPECT_TRUE(window->saveButton()->isVisible());
        window->close();
    }
}

// Sends one VIN per row through the text, HTML and JSON reports and the window, so that none of
// them can judge it differently from the others.
TEST_F(ReportWindowTest, EveryOutputGivesAVinTheSameVerdict)
{
    struct Case {
        const char* vin;
        const char* verdict;     // as the window and the HTML show it
        const char* textVerdict; // the text report's words after the control unit
        // Null stands for text that is no VIN at all. The same member also decides what wellFormed
        // has to be.
        nlohmann::json json;     // checkDigit
    };
    // The first two differ in the ninth character, the check digit: 3 fits and 4 does not. In the
    // third that place holds a Z, which no check digit can be. The last has the letter O in it,
    // which a VIN may not contain.
    const Case cases[] = {
        {"1HGCM82633A004352", "valid", "check digit valid", "valid"},
        {"1HGCM82643A004352", "invalid", "check digit invalid", "invalid"},
        {"WVWZZZ1JZ3W386752", "not applicable", "check digit not applicable", "not applicable"},
        {"1HGCM82633A0O4352", "not a VIN", "not a VIN", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vin);
        const std::string path = scratch.file(std::string(c.vin) + ".pdb");
        writeBytes(path, liveDataLog(c.vin));
        const Report report = reportByCommand(path);
        const std::string text = analysis::reportText(report);
        // Finds where the VIN's line begins; the checks on the line search from there.
        const std::size_t line = text.find(std::string("VIN: ") + c.vin + " (");
        ASSERT_NE(line, std::string::npos);
        const std::string lineEnd = std::string(", ") + c.textVerdict + ")\n";
        // The verdict must close this very line and not a later one. With ", check digit valid)"
        // and its line break, 21 characters long, and the next line break at 100, it has to start
        // at 100 + 1 - 21 = 80.
        EXPECT_EQ(text.find(lineEnd, line), text.find('\n', line) + 1 - lineEnd.size()) << text;
        const std::string htmlCell = std::string("<td>") + c.verdict + "</td>";
        EXPECT_NE(analysis::reportHtml(report).find(htmlCell), std::string::npos);
        const nlohmann::json vin = analysis::reportJson(report)["scan"]["vin"];
        EXPECT_EQ(vin["checkDigit"], c.json);
        EXPECT_EQ(vin["wellFormed"], !c.json.is_null());
        ReportWindow* window = pressReport(path);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(shows(*window, c.verdict));
        window->close();
    }
}

// A recording whose reading gives a message still yields a report. The message must arrive in
// three places: the log of the sink, the messages of the report and a label of the window.
TEST_F(ReportWindowTest, MessagesOfTheReadingShowAsWarningsAndInTheWindow)
{
    // A rate the handheld cannot have: the export's message, and a report that says so.
    const std::string fast = scratch.file("fast.pdb");
    PdbBuilder builder;
    builder.type(1).appInfo(runAppInfoBlock({"Coupe", "", "", "", ""}, 1001));
    builder.addRecord(powerTorqueRecord(2000, 0));
    writeBytes(fast, builder.build());
    ReportWindow* window = pressReport(fast);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log, EventLog{messageEvent("Ticks per second too high!")});
    EXPECT_EQ(window->report().messages, std::vector<std::string>{"Ticks per second too high!"});
    EXPECT_TRUE(shows(*window, "Ticks per second too high!"));
    window->close();
}

// Goes through sources that cannot give a report. Each must produce one message and no window, not
// even a hidden one.
TEST_F(ReportWindowTest, ASourceThatGivesNoReportShowsItsMessageAndNoWindow)
{
    // Opens the path to get the message of the failure; "opened" would show up as a mismatch in
    // the log.
    const auto openError = [](const std::string& path) {
        try {
            InputFile unused(path);
        } catch (const FileError& error) {
            return error.message();
        }
        return std::string("opened");
    };
    const std::string foreign = scratch.file("foreign.pdb");
    // The creator's four bytes are the letters ABCD, which the expected message quotes.
    writeBytes(foreign, PdbBuilder().creator(0x41424344).build());
    const std::string missing = scratch.file("missing.pdb");
    const std::string car = scratch.file("car.json");
    writeText(car, R"({"mass": 1320, "tyre": "205/55R16", "gear": 1.36, "final-drive": 4.06})");
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // The report's own words for what is no recording; the vehicle file is pointed to its button.
    const std::vector<Case> cases = {
        {"missing file", missing, openError(missing)},
        {"empty box", "", emptyPathReportText()},
        {"folder", scratch.path(), folderReportText(scratch.path())},
        {"another program's file", foreign,
         notARecordingText(foreign, "it is the Palm database of another program (creator ABCD).")},
        {"a vehicle file", car,
         notARecordingText(car, "it holds JSON text, as a vehicle file does; open the .pdb recording of the run, "
                                "and load this file with Vehicle\u2026 in its report window.")},
    };
    {
        // A vehicle file is read only for a recording that opens: its message never comes first.
        const VehicleVariable variable(scratch.file("no-such-vehicle.json"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            log.clear();
            EXPECT_EQ(pressReport(c.path), nullptr);
            // The log holds this one message, though the variable names a vehicle file that does
            // not exist. A second message would mean that the vehicle file was read too early.
            EXPECT_EQ(log, EventLog{messageEvent(c.message)});
        }
    }
    EXPECT_TRUE(dialog.findChildren<ReportWindow*>().isEmpty());
}

// A vehicle file that cannot be read must not cost the user the report: the message is logged, and
// the window opens as it does with no vehicle at all.
TEST_F(ReportWindowTest, AnUnreadableVehicleVariableIsToldAndTheReportComesWithoutIt)
{
    const std::string missing = scratch.file("no-such-vehicle.json");
    const VehicleVariable variable(missing);
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log, EventLog{messageEvent(missing + ": the file cannot be read as a vehicle file")});
    EXPECT_FALSE(window->vehicleFile().has_value());
    EXPECT_NE(labelWith(*window, {"Power and torque need"}), nullptr);
    window->close();
}

// Reading either path would never come to an end, so a regression shows as a test that hangs. The
// check for a regular file has to come before any reading.
TEST_F(ReportWindowTest, AVehicleVariableThatIsNoFileIsRefusedWithoutWaiting)
{
    // A device that never ends and a named pipe that nobody writes: neither is read.
    const std::string pipe = scratch.file("vehicle-pipe");
    // Opening a pipe for reading normally blocks until somebody opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        SCOPED_TRACE(path);
        log.clear();
        // Lives for one round of the loop and is unset before the next path is tried.
        const VehicleVariable variable(path);
        ReportWindow* window = pressReport(source);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(log, EventLog{messageEvent(path + ": not a regular file")});
        EXPECT_FALSE(window->vehicleFile().has_value());
        window->close();
    }
}

// Ends the window in two ways and checks that it is really destroyed, not just hidden, while the
// export dialog stays open.
TEST_F(ReportWindowTest, CloseAndEscapeEndTheWindowAndLeaveTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(ReportWindow&)> act;
    };
    const std::vector<Case> cases = {
        {"Close", [](ReportWindow& window) { QTest::mouseClick(window.closeButton(), Qt::LeftButton); }},
        {"Escape", [](ReportWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
    };
    // Shown here because the test asks at the end whether the dialog is still visible.
    dialog.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QPointer turns null when the window is destroyed, so the pointer can be examined after
        // the deletion.
        QPointer<ReportWindow> window = pressReport(source);
        ASSERT_FALSE(window.isNull());
        c.act(*window);
        // No event loop runs here, so the deferred deletion has to be delivered by hand before the
        // pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the window is gone, with its report";
        EXPECT_TRUE(dialog.isVisible());
    }
}

// The window of a scan says what the text and HTML reports say: when it was recorded, the
// codes with their meanings, the monitors not complete, the failed test with its limits, and
// of a communication log no claim that it holds no times.
TEST_F(ReportWindowTest, AScanShowsTheFindingsOfEveryForm)
{
    const std::string scan = scratch.file("scan.pdb");
    // The window works on a copy in the scratch folder, not on the sample itself.
    writeBytes(scan, readBytes(QUILLON_SAMPLES_DIR "/scan-with-codes.pdb"));
    ReportWindow* window = pressReport(scan);
    ASSERT_NE(window, nullptr);
    // Each inner list must be found within one label. The texts are written out and not taken from
    // a report, so the wording is checked as well.
    const std::vector<std::vector<std::string>> said = {
        {"25 January 2009, 10:31:28"},
        {"25 January 2009, 10:35:12"},
        {"Check-engine lamp ON"},
        {"not complete: evaporative system, EGR system."},
        {"catalyst efficiency below the limit, bank 1"},
        {"misfire in cylinder 1"},
        {"Failed: 7E8 catalyst, bank 1, TID 0x80: 30 counts, limits 0 to 25"},
    };
    for (const std::vector<std::string>& parts : said)
        EXPECT_NE(labelWith(*window, parts), nullptr) << parts.front();
    EXPECT_EQ(labelWith(*window, {"holds no times"}), nullptr) << "a communication log holds times";
    window->close();
}

// The window's frame inside the screen's free area, title bar first, however tall the report
// and wherever the dialog is: screens of 1024 × 768 and up, with a panel at the top or not,
// and one beside another.
TEST_F(ReportWindowTest, AddSetsRecordingsOfOneKindSideBySideAndRefusesTheRest)
{
    // Set before the window opens: the recordings added later must be worked out with the same
    // car.
    const VehicleVariable variable(vehicle);
    const std::string after = scratch.file("after.pdb");
    writeBytes(after, steadyRampRecording({"Coupe", "After", "", "", ""}).build());
    const std::string run = scratch.file("run.pdb");
    writeBytes(run, accelerationRun());
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->addButton(), nullptr);

    // Cancelling the open dialog changes nothing.
    log.clear();
    // One answer that is an empty list, which is how cancelling a choice of several files is
    // reported.
    chooser.sourcesAnswers = {{}};
    QTest::mouseClick(window->addButton(), Qt::LeftButton);
    EXPECT_EQ(log, EventLog{"open dialog"});
    EXPECT_FALSE(window->comparison());

    // Another pull: both with the window's car, on one chart, the first the one compared against.
    log.clear();
    chooser.sourcesAnswers = {{QString::fromStdString(after)}};
    QTest::mouseClick(window->addButton(), Qt::LeftButton);
    ASSERT_TRUE(window->comparison());
    EXPECT_EQ(window->comparison()->reports.size(), 2u);
    // The added recording takes over the vehicle of the window; 1300 is the mass in the vehicle
    // file.
    EXPECT_EQ(window->comparison()->reports[1].inputs.setup.car.massKg, 1300);
    EXPECT_EQ(window->windowTitle().toStdString(), "Comparison of 2 dyno runs \u2014 pull.pdb");
    EXPECT_TRUE(shows(*window, "Comparison of 2 dyno runs"));
    // The comparison has one chart for both runs, where the report of a single pull with its
    // vehicle has two.
    EXPECT_EQ(window->findChildren<QSvgWidget*>().size(), 1);
    EXPECT_NE(labelWith(*window, {"Peak engine power:", "kW"}), nullptr);

    // A run of another kind is refused with its message and the comparison stays.
    log.clear();
    chooser.sourcesAnswers = {{QString::fromStdString(run)}};
    QTest::mouseClick(window->addButton(), Qt::LeftButton);
    ASSERT_FALSE(log.empty());
    // The message names both files with their kinds, the window's own recording first.
    EXPECT_EQ(log.back(), messageEvent("Only recordings of one kind can be compared: " + source +
                                       " is a dyno run, " + run + " is an acceleration run."));
    EXPECT_EQ(window->comparison()->reports.size(), 2u);

    // Save Report… writes the comparison, never over one of its recordings.
    const std::string dest = scratch.file("both.html");
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    EXPECT_EQ(chooser.destinationRequests.back().suggestedPath, scratch.file("pull-compare.html"));
    // Rendering the window's comparison here must give exactly the saved bytes, so the file holds
    // what the window shows.
    EXPECT_EQ(readText(dest), renderComparison(*window->comparison(), ReportFormat::html));
    const std::string before = readText(after);
    log.clear();
    // Chooses the added recording as the destination, not the first one: the refusal has to cover
    // every recording of the comparison. The file must afterwards be unchanged.
    chooser.destinationAnswers = {QString::fromStdString(after)};
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    EXPECT_EQ(log.back(), messageEvent(sameFileReportText(after)));
    EXPECT_EQ(readText(after), before);

    // Up to six: then Add… is no longer offered.
    for (int i = 0; i < 4; ++i) {
        // Four more bring the two recordings to six. The same file is added each time, so a
        // recording may appear more than once.
        chooser.sourcesAnswers = {{QString::fromStdString(after)}};
        QTest::mouseClick(window->addButton(), Qt::LeftButton);
    }
    EXPECT_EQ(window->comparison()->reports.size(), 6u);
    EXPECT_FALSE(window->addButton()->isEnabled());
    window->close();
}

// Several recordings at once, chosen together in Add…'s open dialog or dropped on the window:
// they go into the comparison all together, in their order, or none of them does, with the
// message of what stands in the way.
TEST_F(ReportWindowTest, SeveralRecordingsAreAddedTogetherOrNotAtAll)
{
    // Every window opened in this test gets the same car.
    const VehicleVariable variable(vehicle);
    std::vector<std::string> pulls;
    for (const char* name : {"a.pdb", "b.pdb", "c.pdb", "d.pdb", "e.pdb", "f.pdb"}) {
        pulls.push_back(scratch.file(name));
        // The file's name goes into the recording as a text, so the pulls are not identical.
        writeBytes(pulls.back(), steadyRampRecording({"Coupe", name, "", "", ""}).build());
    }
    const std::string run = scratch.file("run.pdb");
    writeBytes(run, accelerationRun());
    const std::string missing = scratch.file("missing.pdb");
    struct Case {
        std::string name;
        std::vector<std::string> added;
        std::vector<std::string> compared; // empty: no comparison
        std::string message;               // empty: none
    };
    // Three pulls join the window's own and make four. In the two rows with one bad recording, the
    // good pull given first must not stay behind. Six pulls would be allowed by themselves, but
    // with the window's own they make seven.
    const std::vector<Case> cases = {
        {"ThreePulls", {pulls[0], pulls[1], pulls[2]}, {source, pulls[0], pulls[1], pulls[2]}, ""},
        {"APullAndARunOfAnotherKind", {pulls[0], run}, {},
         "Only recordings of one kind can be compared: " + source + " is a dyno run, " + run +
             " is an acceleration run."},
        {"SixMoreThanTheWindowsOne", pulls, {},
         "A comparison takes at most 6 recordings; the window shows 1 and 6 were added: compare them in "
         "smaller groups."},
        {"OneThatCannotBeRead", {pulls[0], missing}, {}, missing + " was not found."},
    };
    enum class Way { chosen, dropped };
    for (const Case& c : cases)
        for (const Way way : {Way::chosen, Way::dropped}) {
            SCOPED_TRACE(c.name + (way == Way::chosen ? " chosen in Add" : " dropped on the window"));
            // Each row and way starts from a new window with one recording, so an earlier
            // comparison cannot count towards the limit.
            ReportWindow* window = pressReport(source);
            ASSERT_NE(window, nullptr);
            log.clear();
            if (way == Way::chosen) {
                std::vector<QString> answer;
                for (const std::string& path : c.added)
                    answer.push_back(QString::fromStdString(path));
                // The list is the answer to a single press, not one answer per file.
                chooser.sourcesAnswers = {answer};
                QTest::mouseClick(window->addButton(), Qt::LeftButton);
            } else {
                QMimeData data;
                dialogtest::carryFiles(data, c.added);
                // The drop is accepted even where the recordings are refused afterwards; the
                // refusal is told by the message.
                EXPECT_TRUE(dialogtest::dragAndDrop(window, data));
            }
            // Stays empty when the window has no comparison, which is what the refused rows
            // expect.
            std::vector<std::string> compared;
            if (window->comparison())
                for (const Report& report : window->comparison()->reports)
                    compared.push_back(report.source);
            EXPECT_EQ(compared, c.compared);
            // Built in the order in which things must happen. A drop opens no dialog, so a
            // successful one leaves the log empty.
            EventLog expected;
            if (way == Way::chosen)
                expected.push_back("open dialog");
            if (!c.message.empty())
                expected.push_back(messageEvent(c.message));
            EXPECT_EQ(log, expected);
            window->close();
        }
}

// Several files dropped on the export dialog (or its path box) open one report window with the
// comparison of them all; what cannot be compared gets its message and no window, and the box
// keeps its text.
TEST_F(ReportWindowTest, SeveralFilesDroppedOnTheDialogOpenTheirComparison)
{
    std::vector<std::string> pulls;
    for (const char* name : {"a.pdb", "b.pdb", "c.pdb", "d.pdb", "e.pdb", "f.pdb", "g.pdb"}) {
        pulls.push_back(scratch.file(name));
        writeBytes(pulls.back(), steadyRampRecording({"Coupe", name, "", "", ""}).build());
    }
    const std::string run = scratch.file("run.pdb");
    writeBytes(run, accelerationRun());
    struct Case {
        std::string name;
        std::vector<std::string> dropped;
        std::string message; // empty: the window of their comparison opens
    };
    // The two pulls are dropped as b, then a, so a comparison sorted by name would fail. Six is
    // the largest number allowed and seven the first refused. With mixed kinds, the message
    // follows the order of the drop.
    const std::vector<Case> cases = {
        {"TwoPulls", {pulls[1], pulls[0]}, ""},
        {"SixPulls", {pulls.begin(), pulls.begin() + 6}, ""},
        {"SevenPulls", pulls,
         "A comparison takes at most 6 recordings; 7 were given: compare them in smaller groups."},
        {"MixedKinds", {run, pulls[0]},
         "Only recordings of one kind can be compared: " + run + " is an acceleration run, " + pulls[0] +
             " is a dyno run."},
    };
    QLineEdit* box = dialog.findChild<QLineEdit*>(controlObjectName(kSourcePathEditId));
    for (const Case& c : cases)
        for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(box)}) {
            SCOPED_TRACE(c.name + (target == box ? " on the path box" : " on the dialog"));
            // Text that must survive the drop. A line edit normally inserts what is dropped on it,
            // so this matters most when the box itself is the target.
            box->setText(QStringLiteral("kept"));
            log.clear();
            // Windows of earlier rounds may still be children of the dialog, so the new ones are
            // found by comparison with this list.
            const QList<ReportWindow*> before = dialog.findChildren<ReportWindow*>();
            QMimeData data;
            dialogtest::carryFiles(data, c.dropped);
            EXPECT_TRUE(dialogtest::dragAndDrop(target, data));
            EXPECT_EQ(box->text(), QStringLiteral("kept"));
            std::vector<ReportWindow*> opened;
            for (ReportWindow* window : dialog.findChildren<ReportWindow*>())
                if (!before.contains(window))
                    opened.push_back(window);
            if (!c.message.empty()) {
                EXPECT_EQ(log, EventLog{messageEvent(c.message)});
                EXPECT_TRUE(opened.empty());
                // A refused drop opens nothing, so the checks on the window do not apply.
                continue;
            }
            EXPECT_EQ(log, EventLog{});
            ASSERT_EQ(opened.size(), 1u);
            ASSERT_TRUE(opened.front()->comparison());
            std::vector<std::string> compared;
            for (const Report& report : opened.front()->comparison()->reports)
                compared.push_back(report.source);
            // The paths in the order of the drop; the first is the one the others are compared
            // against.
            EXPECT_EQ(compared, c.dropped);
            EXPECT_TRUE(opened.front()->isVisible());
            opened.front()->close();
        }
}

// The findings under the comparison's charts are those of the text comparison after its lines
// naming the recordings (which the table above them shows), whatever the titles hold.
TEST_F(ReportWindowTest, TheComparisonShowsTheFindingsOfItsText)
{
    const VehicleVariable variable(vehicle);
    const std::string after = scratch.file("after.pdb");
    // A title with a line break of its own, escaped in the text as in the table.
    writeBytes(after, steadyRampRecording({"Coupe\nafter the tune", "After", "", "", ""}).build());
    ReportWindow* window = pressReport(source);
    ASSERT_NE(window, nullptr);
    // Adds the recording by a direct call, without the open dialog; true means that it was taken.
    ASSERT_TRUE(window->addRecordings({after}));
    ASSERT_TRUE(window->comparison());
    const QList<QLabel*> findings =
        window->findChildren<QLabel*>(QString::fromLatin1(kComparisonFindingsName));
    ASSERT_EQ(findings.size(), 1);
    const std::string shown = findings.front()->text().toStdString();
    EXPECT_EQ(shown, analysis::comparisonFindingsText(*window->comparison()));
    // rfind limited to position 0 tests whether the text starts with the phrase, so no line about
    // the recordings may stand before it.
    EXPECT_EQ(shown.rfind("Peak engine power: ", 0), 0u) << shown;
    // The font may ask for fixed pitch, or the font actually resolved may have it; either will do
    // for columns to line up.
    EXPECT_TRUE(findings.front()->font().fixedPitch() ||
                QFontInfo(findings.front()->font()).fixedPitch());
    const std::string text = analysis::comparisonText(*window->comparison());
    // The lengths are unsigned. Without this check a shorter text would wrap round in the
    // subtraction below.
    ASSERT_GE(text.size(), shown.size());
    EXPECT_EQ(text.substr(text.size() - shown.size()), shown);
    // The text before the findings must have two line breaks, one for each recording. The title
    // with its own line break would make it three if the break were not escaped.
    EXPECT_EQ(std::count(text.begin(), text.end() - static_cast<long>(shown.size()), '\n'), 2);
    window->close();
}

// Checks the arithmetic of placeWithin with plain rectangles, so neither a window nor a real
// screen of the sizes listed is needed.
TEST(ReportWindowPlacementTest, KeepsTheWholeFrameInsideTheFreeArea)
{
    // Left, top, right and bottom. The frame adds 8 pixels to the width and 38 to the height, so
    // on a screen 768 high the window itself can have at most 730.
    const QMargins frame(4, 34, 4, 4);
    struct Case {
        const char* name;
        QRect available;
        QSize wanted;
        QPoint centre;
    };
    const std::vector<Case> cases = {
        {"tall report, dialog near the top of 1280 x 900 under a panel", {0, 27, 1280, 873}, {900, 2000}, {640, 120}},
        {"tall report on 1024 x 768", {0, 0, 1024, 768}, {980, 1400}, {512, 100}},
        {"wide report on 1024 x 768", {0, 0, 1024, 768}, {3000, 500}, {512, 384}},
        {"dialog at the bottom right", {0, 0, 1280, 1024}, {700, 600}, {1250, 1000}},
        {"dialog above the area", {0, 40, 1920, 1040}, {700, 600}, {960, -300}},
        {"second screen to the right", {1920, 0, 1280, 900}, {900, 700}, {2000, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlace place = placeWithin(c.available, c.wanted, frame, c.centre);
        // placeWithin returns the corner of the frame but the size of the window without it.
        // Growing the size by the margins gives the full rectangle: 600 x 400 becomes 608 x 438.
        const QRect frameRect(place.frameTopLeft, place.size.grownBy(frame));
        EXPECT_TRUE(c.available.contains(frameRect)) << "frame at " << frameRect.x() << "," << frameRect.y() << " "
                                                     << frameRect.width() << "x" << frameRect.height();
        EXPECT_GE(frameRect.top(), c.available.top()) << "the title bar on the screen";
        // A window may be made smaller to fit, but not larger than the report asks for.
        EXPECT_LE(place.size.width(), c.wanted.width());
        EXPECT_LE(place.size.height(), c.wanted.height());
    }
    // Where it fits it keeps its size and stands centred on the dialog.
    const WindowPlace centred = placeWithin({0, 0, 1280, 900}, {600, 400}, frame, {640, 450});
    EXPECT_EQ(centred.size, QSize(600, 400));
    // The frame of 608 x 438 should start near (336, 231). QRect works in whole pixels, so its
    // centre can be off by one, and two pixels in total are allowed.
    const QPoint middle = QRect(centred.frameTopLeft, centred.size.grownBy(frame)).center();
    EXPECT_LE((middle - QPoint(640, 450)).manhattanLength(), 2);
}

// The real window, opened over a dialog at the top of the screen, inside the screen's free area
// with room above it for its title bar. QUILLON_TEST_SCREEN ("1024x768") names the screen that
// the platform was given, so that a run with a forced screen size proves it was used.
TEST_F(ReportWindowTest, OpensInsideTheScreenWithItsTitleBarOnIt)
{
    const VehicleVariable variable(vehicle);
    // At the very top of the free area, a window centred on the dialog would start above the
    // screen unless it is moved down.
    dialog.move(dialog.screen()->availableGeometry().topLeft());
    dialog.show();
    writeBytes(scratch.file("tall.pdb"), readBytes(QUILLON_SAMPLES_DIR "/scan-with-codes.pdb"));
    QPointer<ReportWindow> window = pressReport(scratch.file("tall.pdb"));
    ASSERT_FALSE(window.isNull());
    // The position and the frame are settled once the window is exposed; measured earlier they
    // could be wrong.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const QRect available = window->screen()->availableGeometry();
    // Without the variable this check is skipped. With it the free area must match exactly,
    // "1024x768" for example, so a panel on the forced screen would fail it.
    if (const QByteArray forced = qgetenv("QUILLON_TEST_SCREEN"); !forced.isEmpty()) {
        EXPECT_EQ(std::to_string(available.width()) + "x" + std::to_string(available.height()), forced.toStdString());
    }
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height() << " on " << available.width() << "x"
                                           << available.height();
    EXPECT_GE(window->pos().y(), available.top()) << "the frame, title bar first, starts on the screen";
    // Guards against the other extreme: a window that fits only because it was made needlessly
    // small.
    EXPECT_GT(window->height(), available.height() / 2) << "a tall report takes the height it may";
    window->close();
}

// Checks the name that Save Report… suggests for a recording. The paths need not exist, as the
// suggestion is compared as text.
TEST(ReportDestinationTest, OffersNameDotHtmlBesideTheRecording)
{
    struct Case {
        std::string source;
        std::string suggested;
    };
    // A relative path is completed with the current folder, so the expected text depends on where
    // the test runs.
    const std::string here = std::filesystem::current_path().string();
    // Only the last extension is replaced: "pull.v2.pdb" keeps its ".v2". A name without an
    // extension simply gets ".html".
    const std::vector<Case> cases = {
        {"/data/runs/pull.pdb", "/data/runs/pull.html"},
        {"/data/runs/pull", "/data/runs/pull.html"},
        {"/data/runs/pull.v2.pdb", "/data/runs/pull.v2.html"},
        {"pull.pdb", here + "/pull.html"},
    };
    for (const Case& c : cases) {
        const DestinationRequest request = reportDestinationRequest(c.source);
        EXPECT_EQ(request.suggestedPath, c.suggested) << c.source;
        EXPECT_EQ(request.filterLabel, "HTML File (*.html)");
    }
}

} // namespace
} // namespace quillon
