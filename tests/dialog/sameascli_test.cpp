// Exports through the dialog give, byte for byte, the CSV of quillon-export: for recordings
// made here and for every bundled sample recording.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "app/dialog/dialogresources.h"
#include "app/dialog/exportdialog.h"
#include "tests/dialog/dialogtestsupport.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using testsupport::PdbBuilder;

struct Recording {
    std::string name;
    std::string path;
};

// Recordings of the types the builder has records for, with an odd record count and a
// rate that makes times fractional.
std::vector<Recording> madeRecordings(const testsupport::ScratchDir& scratch)
{
    std::vector<Recording> recordings;
    PdbBuilder powerTorque;
    powerTorque.type(1).appInfo(testsupport::runAppInfoBlock({"Coupe", "V6", "1998", "dry", "third gear"}, 60));
    // The second argument counts clock ticks, here at 60 per second: record 1 has 13 ticks, which
    // is 13 * 1000 / 60 = 216.67 ms, so both exporters must turn the fraction into text alike. The
    // first argument climbs from 900 to 3162.
    for (std::uint16_t i = 0; i < 7; ++i)
        powerTorque.addRecord(testsupport::powerTorqueRecord(static_cast<std::uint16_t>(900 + 377 * i), 13u * i));
    recordings.push_back({"made power-torque", scratch.file("made-1.pdb")});
    powerTorque.writeTo(recordings.back().path);

    PdbBuilder acceleration;
    acceleration.type(4).appInfo(testsupport::runAppInfoBlock({"Van", "I4", "2003", "wet", "0-100"}, 7));
    for (std::uint8_t i = 0; i < 9; ++i)
        acceleration.addRecord(testsupport::accelerationRecord(static_cast<std::uint8_t>(11 * i), 5u * i, i));
    recordings.push_back({"made acceleration", scratch.file("made-4.pdb")});
    acceleration.writeTo(recordings.back().path);
    return recordings;
}

// A folder that can't be opened yields an empty list, because the iterator is given an error code
// to fill instead of throwing; the test then runs on the made recordings alone.
std::vector<Recording> sampleRecordings()
{
    std::vector<Recording> samples;
    const std::filesystem::path folder(QUILLON_SAMPLES_DIR);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".pdb")
            samples.push_back({"sample " + entry.path().filename().string(), entry.path().string()});
    // Directory iteration has no fixed order. Sorting by path gives a repeatable sequence, which
    // matters since one dialog performs the exports one after another, and it keeps the numbered
    // output names stable.
    std::sort(samples.begin(), samples.end(), [](const Recording& a, const Recording& b) { return a.path < b.path; });
    return samples;
}

// Runs the real quillon-export on source, writing dest; returns its standard error.
std::string exportWithCli(const std::string& source, const std::string& dest, int& exitCode)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_EXPORT_BINARY),
                  QStringList{QStringLiteral("--force"), QStringLiteral("-o"), QString::fromStdString(dest),
                              QString::fromStdString(source)});
    // A non-fatal check is needed here: ASSERT macros return without a value and do not compile in
    // a function that returns a string.
    EXPECT_TRUE(process.waitForFinished(30000));
    // A crash has no meaningful exit code, so it is mapped to -1, which can't pass the caller's
    // comparison with 0.
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardError().toStdString();
}

TEST(SameAsCliTest, DialogExportsEveryRecordingAsQuillonExportDoes)
{
    testsupport::ScratchDir scratch;
    std::vector<Recording> recordings = madeRecordings(scratch);
    const std::vector<Recording> samples = sampleRecordings();
    recordings.insert(recordings.end(), samples.begin(), samples.end());

    // Chooser and sink share this log, so one comparison covers both: a message shown during an
    // export would appear beside the save dialog entry.
    dialogtest::EventLog log;
    dialogtest::ScriptedChooser chooser(log);
    dialogtest::LoggingSink sink(log);
    // One dialog for all of them, as in one run of the program: the exporter objects carry
    // over from one export to the next.
    ExportDialog dialog(chooser, sink);
    auto* edit = dialog.findChild<QLineEdit*>(controlObjectName(kSourcePathEditId));
    auto* exportButton = dialog.findChild<QPushButton*>(controlObjectName(kExportButtonId));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(exportButton, nullptr);

    int index = 0;
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.name);
        ++index;
        const std::string byDialog = scratch.file("dialog-" + std::to_string(index) + ".csv");
        const std::string byCli = scratch.file("cli-" + std::to_string(index) + ".csv");
        log.clear();
        // The answer has to be in place before the click: the click is delivered at once and the
        // log is checked straight after it.
        chooser.destinationAnswers = {QString::fromStdString(byDialog)};
        edit->setText(QString::fromStdString(recording.path));
        QTest::mouseClick(exportButton, Qt::LeftButton);
        EXPECT_EQ(log, dialogtest::EventLog{"save dialog"}) << "the export ends silently";

        int exitCode = -1;
        const std::string errors = exportWithCli(recording.path, byCli, exitCode);
        EXPECT_EQ(exitCode, 0) << errors;
        EXPECT_EQ(errors, "");

        // Fatal checks, since there is nothing to compare without both files; a missing one ends
        // the whole test, later recordings included.
        ASSERT_TRUE(testsupport::fileExists(byDialog));
        ASSERT_TRUE(testsupport::fileExists(byCli));
        const auto dialogBytes = testsupport::readBytes(byDialog);
        // Two empty files would compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(dialogBytes.empty());
        EXPECT_TRUE(dialogBytes == testsupport::readBytes(byCli)) << "the two CSV files differ";
    }
}

} // namespace
} // namespace quillon
