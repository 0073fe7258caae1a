// A destination that cannot be created (in a directory that does not exist, under a regular
// file, a directory itself, in a directory that cannot be written) gives the file-error
// message and leaves everything as it was, for every type of recording: the source keeps its
// bytes and no file or directory appears or goes.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exportcommand.h"
#include "pdbreader/file.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

class FixedChooser : public DestinationChooser {
public:
    explicit FixedChooser(std::string dest) : dest_(std::move(dest)) {}
    std::optional<std::string> chooseDestination(const DestinationRequest&) override { return dest_; }

private:
    std::string dest_;
};

// Every entry below root with its kind and, for files, its bytes.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[name] = "directory";
        } else {
            const Bytes bytes = readBytes(entry.path().string());
            entries[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

struct Recording {
    const char* name;
    std::function<Bytes()> make;
};

std::vector<Recording> recordings()
{
    return {
        {"PowerTorque",
         [] {
             return PdbBuilder().type(1).appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
                 .addRecord(powerTorqueRecord(1000, 500)).build();
         }},
        {"Acceleration",
         [] {
             return PdbBuilder().type(4).appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
                 .addRecord(accelerationRecord(120, 500)).build();
         }},
        {"LiveData", [] { return liveDataRecording({"A", "B", "C", "D", "E"}, {vpwSample({0x41, 0x05, 0x7B})}).build(); }},
        {"CommunicationLog",
         [] {
             return PdbBuilder().type(kComLogType).appInfo(comLogAppInfoBlock("Log", 100))
                 .addRecord(comLogRecord(true, 5, {0x2D, 0x02})).build();
         }},
    };
}

struct Destination {
    const char* name;
    std::string relativePath;   // below the scratch directory
    FileErrorKind kind;         // of the message
};

std::vector<Destination> destinations()
{
    return {
        {"InADirectoryThatDoesNotExist", "missing/run.csv", FileErrorKind::notFound},
        {"UnderARegularFile", "note.txt/run.csv", FileErrorKind::invalidPath},
        {"ThatIsADirectory", "folder", FileErrorKind::accessDenied},
    };
}

struct SafetyCase {
    Recording recording;
    Destination destination;
};

void PrintTo(const SafetyCase& c, std::ostream* os)
{
    *os << c.recording.name << " to " << c.destination.relativePath;
}

std::vector<SafetyCase> safetyCases()
{
    std::vector<SafetyCase> cases;
    for (const Recording& recording : recordings())
        for (const Destination& destination : destinations())
            cases.push_back({recording, destination});
    return cases;
}

class DestinationSafetyTest : public ::testing::TestWithParam<SafetyCase> {
protected:
    void SetUp() override
    {
        source = scratch.file("run.pdb");
        recording = GetParam().recording.make();
        writeBytes(source, recording);
        writeText(scratch.file("note.txt"), "a regular file");
        fs::create_directory(scratch.file("folder"));
        writeText(scratch.file("folder/inside.txt"), "kept");
    }

    ScratchDir scratch;
    std::string source;
    Bytes recording;
};

TEST_P(DestinationSafetyTest, GivesTheFileErrorAndChangesNothing)
{
    const Destination& destination = GetParam().destination;
    const std::string dest = scratch.file(destination.relativePath);
    const auto before = snapshot(scratch.path());

    RecordingSink sink;
    FixedChooser chooser(dest);
    ExportCommand command(sink, chooser);
    command.onExport(source);

    EXPECT_EQ(sink.messages, std::vector<std::string>{FileError(destination.kind, dest).message()});
    EXPECT_EQ(readBytes(source), recording);
    EXPECT_EQ(snapshot(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Exports, DestinationSafetyTest, ::testing::ValuesIn(safetyCases()),
                         [](const ::testing::TestParamInfo<SafetyCase>& info) {
                             return std::string(info.param.recording.name) + info.param.destination.name;
                         });

// Permissions bind every user but root, who may write anywhere: the tests run as root on the
// build machines, where this case cannot be made and is skipped.
TEST(DestinationSafetyPermissionTest, ADirectoryThatCannotBeWrittenGivesAccessDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: every directory can be written, so none can refuse the CSV file";
    ScratchDir scratch;
    const std::string source = scratch.file("run.pdb");
    const Bytes recording =
        PdbBuilder().type(1).appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100)).addRecord(powerTorqueRecord(1, 2)).build();
    writeBytes(source, recording);
    const std::string locked = scratch.file("locked");
    fs::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string dest = locked + "/run.csv";

    RecordingSink sink;
    FixedChooser chooser(dest);
    ExportCommand command(sink, chooser);
    command.onExport(source);
    ::chmod(locked.c_str(), 0755);

    EXPECT_EQ(sink.messages, std::vector<std::string>{FileError(FileErrorKind::accessDenied, dest).message()});
    EXPECT_EQ(readBytes(source), recording);
    EXPECT_TRUE(fs::is_empty(locked));
}

} // namespace
} // namespace quillon
