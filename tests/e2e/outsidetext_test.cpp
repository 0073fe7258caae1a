// Texts that come from outside (file names, a recording's titles, the vehicle file, the command
// line) as every report and message shows them: escaped for HTML and SVG, printable on a
// terminal, valid UTF-8; and vehicle files that are no vehicle files refused without waiting.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/cliprocess.h"
#include "tests/support/comlogrecords.h"
#include "tests/support/livedatarecording.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/scratchdir.h"
#include "tests/support/syntheticruns.h"

namespace quillon {
namespace {

using namespace testsupport;
using nlohmann::json;

// True when text is valid UTF-8 without control characters other than line breaks and tabs.
bool isPrintableUtf8(const std::string& text)
{
    // The loop has no step of its own: each pass moves at past one whole character, by 1 for ASCII
    // and by length otherwise.
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\n' && byte != '\t' && byte != '\r') || byte == 0x7F)
                return false;
            ++at;
            continue;
        }
        // The lead byte gives the length, so 0xE2 means 3 bytes. Continuation bytes (0x80 to 0xBF)
        // cannot start a character, and 0xC0 and 0xC1 could only begin overlong forms; these get
        // 0.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        // Lead bytes above 0xF4 would go past U+10FFFF. The size test catches a sequence cut off
        // by the end of the text, and must come before the reads of the following bytes below.
        if (length == 0 || byte > 0xF4 || at + length > text.size())
            return false;
        if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            return false; // a C1 control, U+0080 to U+009F
        // Each following byte must have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80.
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

struct Hostile {
    const char* name;
    std::string fileName; // the recording's name
    std::string title;    // its first title
    std::string rawMark;  // what must never appear raw in the HTML
    // Empty when only the absence of rawMark is checked.
    std::string escapedMark; // what the HTML shows in its place
};

// Each row is harmful in its name, its title or both. The literals with \x9b are split because a
// hex escape takes in every hex digit after it: unsplit, the 2 of 2J would become part of the
// number.
const std::vector<Hostile> kHostile = {
    {"ImageInTheName", "<img src=x onerror=alert(1)>.pdb", "Coupe", "<img src=x", "&lt;img src=x onerror=alert(1)&gt;"},
    {"ScriptInTheTitle", "run.pdb", "<script>alert(1)</script>", "<script>alert", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"QuotesInTheName", "a\"b'c&d.pdb", "Coupe", "a\"b'c&d", "a&quot;b&#39;c&amp;d"},
    {"EndOfSvgInTheTitle", "run.pdb", "]]></svg><b>x</b>", "</svg><b>", "]]&gt;&lt;/svg&gt;&lt;b&gt;x&lt;/b&gt;"},
    {"TerminalEscapes", "\x1b]0;x\x07.pdb", "\x1b[31mred", "\x1b", ""},
    {"ControlSequenceIntroducerInUtf8", "\xc2\x9b" "2J.pdb", "\xc2\x9b" "31mred", "\xc2\x9b", ""},
};

struct Kind {
    const char* name;
    // Builds the bytes of a complete recording of this kind, with title as its first title.
    std::function<Bytes(const std::string& title)> recording;
};

const std::vector<Kind> kKinds = {
    {"dyno", [](const std::string& t) { return steadyRampRecording({t, "21C", "3rd", "", ""}).build(); }},
    {"acceleration", [](const std::string& t) { return steadyAccelerationRecording({t, "", "", "", ""}).build(); }},
    {"liveData",
     [](const std::string& t) {
         return liveDataRecording({t, "B", "C", "D", "E"}, {vpwSample({0x41, 0x05, 0x7B})}).build();
     }},
    {"communicationLog",
     [](const std::string& t) {
         // The title goes into the application info block here, and a single record gives the log
         // some content.
         return PdbBuilder()
             .type(5)
             .appInfo(comLogAppInfoBlock(t, 100))
             .addRecord(comLogRecord(true, 1, {0x68, 0x6A, 0xF1, 0x01, 0x00}))
             .build();
     }},
};

class OutsideTextTest : public ::testing::Test {
protected:
    RunResult report(const std::vector<std::string>& arguments)
    {
        // The program runs inside the scratch folder, so tests pass bare file names and the
        // messages show them without a path.
        return runProgram(QUILLON_REPORT_BINARY, scratch.path(), arguments);
    }
    ScratchDir scratch;
};

TEST_F(OutsideTextTest, HostileNamesAndTitlesAreEscapedInEveryReportKind)
{
    for (const Kind& kind : kKinds) {
        for (const Hostile& h : kHostile) {
            SCOPED_TRACE(std::string(kind.name) + " " + h.name);
            // The fixture has one folder for all combinations of kind and text, so it is emptied
            // and made again each time; otherwise the files of the pass before would still be
            // there.
            std::filesystem::remove_all(scratch.path());
            std::filesystem::create_directories(scratch.path());
            writeBytes(scratch.file(h.fileName), kind.recording(h.title));
            const RunResult html = report({"-o", "-", h.fileName});
            // Only a usage error is ruled out, since the escaping matters whatever other status a
            // single report ends with. The comparisons below must end with 0.
            ASSERT_NE(html.exitStatus, 2) << html.err;
            EXPECT_EQ(html.out.find(h.rawMark), std::string::npos);
            // Searching for an empty string always succeeds, so without this condition the check
            // would pass while proving nothing.
            if (!h.escapedMark.empty()) {
                EXPECT_NE(html.out.find(h.escapedMark), std::string::npos);
            }
            EXPECT_TRUE(isPrintableUtf8(html.out));
            EXPECT_TRUE(isPrintableUtf8(html.err)) << html.err;

            const RunResult text = report({"--format", "text", "-o", "-", h.fileName});
            EXPECT_TRUE(isPrintableUtf8(text.out)) << text.out;
            EXPECT_TRUE(isPrintableUtf8(text.err)) << text.err;

            // JSON is not held to isPrintableUtf8: it must keep the name exactly, and its syntax
            // allows U+009B to stand unescaped.
            const RunResult js = report({"--format", "json", "-o", "-", h.fileName});
            EXPECT_TRUE(json::accept(js.out)) << js.out.substr(0, 200);
            // Dropping the opening quote lets the name follow other text in the same string, while
            // the closing quote still requires the string to end with it: run.pdb is searched for
            // as run.pdb".
            EXPECT_NE(js.out.find(json(h.fileName).dump().substr(1)), std::string::npos)
                << "the name is kept exactly, as JSON writes it";

            // A comparison shows the same names and titles, beside a second recording of the kind.
            writeBytes(scratch.file("second.pdb"), kind.recording("Coupe"));
            // The second recording has a harmless name and title, so a raw mark can come only from
            // the first.
            const RunResult compareHtml = report({"--compare", "-o", "-", h.fileName, "second.pdb"});
            ASSERT_EQ(compareHtml.exitStatus, 0) << compareHtml.err;
            EXPECT_EQ(compareHtml.out.find(h.rawMark), std::string::npos);
            EXPECT_TRUE(isPrintableUtf8(compareHtml.out));
            const RunResult compareText =
                report({"--compare", "--format", "text", "-o", "-", h.fileName, "second.pdb"});
            ASSERT_EQ(compareText.exitStatus, 0) << compareText.err;
            EXPECT_TRUE(isPrintableUtf8(compareText.out)) << compareText.out;
        }
    }
}

TEST_F(OutsideTextTest, MessagesShowControlCharactersEscapedAndWhole)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string vehicleFile; // written to v.json when not empty
        std::string err;
    };
    const std::vector<Case> cases = {
        {"UsageError", {"--mass", "\x1b[31m", "run.pdb"}, "",
         "quillon-report: --mass must be a number, not \"\\033[31m\"\n"},
        {"VehicleKeyWithEscape", {"--vehicle", "v.json", "run.pdb"}, "{\"\\u001b[2J\": 1}",
         "quillon-report: --vehicle v.json: \"\\033[2J\" is not a vehicle or air option\n"},
        {"VehicleKeyWithNul", {"--vehicle", "v.json", "run.pdb"}, "{\"a\\u0000b\": 1}",
         "quillon-report: --vehicle v.json: \"a\\000b\" is not a vehicle or air option\n"},
        {"InvalidByte", {"--correction", "\xff", "run.pdb"}, "",
         "quillon-report: --correction must be none, sae or din, not \"\\377\"\n"},
        {"C1ControlInUtf8", {"--mass", "\xc2\x9b" "31m", "run.pdb"}, "",
         "quillon-report: --mass must be a number, not \"\\302\\23331m\"\n"},
    };
    writeBytes(scratch.file("run.pdb"), steadyRampRecording({"Coupe", "", "", "", ""}).build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.vehicleFile.empty())
            writeText(scratch.file("v.json"), c.vehicleFile);
        const RunResult result = report(c.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        // Compares only what stands before the usage hint; if there is no hint, find gives npos
        // and the whole stream is compared.
        EXPECT_EQ(result.err.substr(0, result.err.find("Try '")), c.err);
    }
}

TEST_F(OutsideTextTest, AVehicleFileThatIsNoneIsRefusedAtOnce)
{
    writeBytes(scratch.file("run.pdb"), steadyRampRecording({"Coupe", "", "", "", ""}).build());
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever;
    // the program must find out what it is before that.
    ASSERT_EQ(::mkfifo(scratch.file("fifo").c_str(), 0600), 0);
    {
        // The inner block closes the stream, so the bracket is on disk before the file is resized.
        std::ofstream big(scratch.file("big.json"));
        big << "[";
    }
    // Growing the file to 100 MiB fills the rest with zero bytes without writing them from here.
    std::filesystem::resize_file(scratch.file("big.json"), 100u << 20);
    // 1e999 is valid JSON but far beyond the largest double, about 1.8e308.
    writeText(scratch.file("huge.json"), "{\"mass\": 1e999}");
    struct Case {
        std::string vehicle;
        std::string problem;
    };
    // The first three are refused for what they are and big.json for its size; huge.json is small
    // enough to be read and fails on its content.
    const std::vector<Case> cases = {
        {"/dev/zero", "not a regular file"},
        {"fifo", "not a regular file"},
        {".", "not a regular file"},
        {"big.json", "larger than 64 KiB, far more than such a file holds"},
        {"huge.json", "\"mass\" is a number too large to be read"},
        {"missing.json", "the file cannot be read"},
    };
    // A refusal costs no more than the report of the recording without a car: nothing of a file
    // that is refused is read into memory (the sanitizers' own memory is in both).
    const RunResult plain = report({"-o", "-", "run.pdb"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        const RunResult result = report({"--vehicle", c.vehicle, "-o", "-", "run.pdb"});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "quillon-report: --vehicle " + c.vehicle + ": " + c.problem +
                                  "\nTry 'quillon-report --help' for more information.\n");
        // The margin is 16 MiB, counted in KiB. Loading the 100 MiB of big.json, or reading on
        // through the endless /dev/zero, would go well past it.
        EXPECT_LT(result.peakKiB, plain.peakKiB + 16 * 1024);
    }
}

} // namespace
} // namespace quillon
