// The real quillon program started as a user would, without a display or with one that is not
// there: what it says, on which stream, and its exit status. --help and --version need no
// display at all.

#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/dialog/commandline.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

// What one run of the program left behind. The defaults describe a program that did not start or
// was ended by force: runQuillon returns them untouched in both cases, so the other members mean
// something only once finished is true.
struct ProgramRun {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment of this test without anything that names a display or a Qt platform.
QProcessEnvironment withoutDisplay()
{
    // Starts from the full environment, since the program may need the rest of it. A platform that
    // a test main put into its own environment with qputenv would be inherited by the child, which
    // is why QT_QPA_PLATFORM is among the names removed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Runs quillon with arguments; waits at most waitMs for it to end and ends it otherwise.
ProgramRun runQuillon(const QStringList& arguments, const QProcessEnvironment& environment,
                      int waitMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // The path of the program is compiled into the test by the build.
    process.start(QStringLiteral(QUILLON_DIALOG_BINARY), arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(waitMs);
    if (!run.finished) {
        // The second wait lets the killed process go before the QProcess is destroyed. Its output
        // is not read, so out and err stay empty.
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// A display number that no X server here serves: neither its socket nor its lock file exists.
QString unusedDisplay()
{
    // Tries 3917 to 4916 and takes the first number free of both files, for example ":3917". If
    // none is free the result is empty, which the caller has to check.
    for (int number = 3917; number < 4917; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
        if (!QFileInfo::exists(socket) && !QFileInfo::exists(lock))
            return QStringLiteral(":%1").arg(number);
    }
    return {};
}

const std::string kNoDisplayEnd = "; quillon-export exports without one\n";

// Starts the program in several environments that lead to no display, with and without a file
// argument. Standard error is compared as a whole, so one extra line from Qt would fail the test.
TEST(QuillonProgramTest, WithoutADisplaySaysSoAndExitsWithOne)
{
    // Serves as XDG_RUNTIME_DIR in the Wayland row: an empty folder holds no compositor's socket.
    testsupport::ScratchDir scratch;
    const QString display = unusedDisplay();
    ASSERT_FALSE(display.isEmpty());
    struct Case {
        const char* name;
        // Variables put on top of an environment that names no display.
        std::vector<std::pair<const char*, QString>> set;
        std::string message;
    };
    const std::string start = "quillon: the dialog needs a display, and ";
    // The message lists the variables that were set, with their values. When platform and display
    // are both given they appear in that order, separated by a comma.
    const std::vector<Case> cases = {
        {"nothing names a display", {},
         start + "none is set (DISPLAY and WAYLAND_DISPLAY are empty)" + kNoDisplayEnd},
        {"DISPLAY names no X server", {{"DISPLAY", display}},
         start + "none could be opened (DISPLAY=" + display.toStdString() + ")" + kNoDisplayEnd},
        {"the X platform asked for, on no X server",
         {{"QT_QPA_PLATFORM", QStringLiteral("xcb")}, {"DISPLAY", display}},
         start + "none could be opened (QT_QPA_PLATFORM=xcb, DISPLAY=" + display.toStdString() + ")" +
             kNoDisplayEnd},
        {"WAYLAND_DISPLAY names no compositor",
         {{"WAYLAND_DISPLAY", QStringLiteral("quillon-test-nowhere")},
          {"XDG_RUNTIME_DIR", QString::fromStdString(scratch.path())}},
         start + "none could be opened (WAYLAND_DISPLAY=quillon-test-nowhere)" + kNoDisplayEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that no variable of one row reaches the next.
        QProcessEnvironment environment = withoutDisplay();
        for (const auto& [name, value] : c.set)
            environment.insert(QString::fromLatin1(name), value);
        for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("run.pdb")}}) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
            const ProgramRun run = runQuillon(arguments, environment);
            // Ends the test here, because exit code and output are not filled in for a run that
            // did not finish.
            ASSERT_TRUE(run.finished);
            EXPECT_FALSE(run.crashed) << "an abort, not an exit: " << run.err;
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, c.message) << "nothing of Qt's own complaint";
            EXPECT_EQ(run.out, "");
        }
    }
}

// Runs without any display, so a program that tried to open one before looking at its arguments
// would fail. Usage errors end with 2, apart from the 1 of a missing display.
TEST(QuillonProgramTest, HelpVersionAndUsageErrorsNeedNoDisplay)
{
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string tryHelp = "Try 'quillon --help' for more information.\n";
    // The expected help is dialogUsageText() itself, so a change of its wording needs no change
    // here. Qt's own -platform must be refused as unknown and not taken by Qt.
    const std::vector<Case> cases = {
        {"--help", {QStringLiteral("--help")}, 0, dialogUsageText(), ""},
        {"-h after a FILE", {QStringLiteral("run.pdb"), QStringLiteral("-h")}, 0, dialogUsageText(), ""},
        {"--version", {QStringLiteral("--version")}, 0, "quillon 1.0h\n", ""},
        {"two FILEs", {QStringLiteral("a.pdb"), QStringLiteral("b.pdb")}, 2, "",
         "quillon: only one FILE may be given\n" + tryHelp},
        {"an option of Qt's", {QStringLiteral("-platform"), QStringLiteral("offscreen")}, 2, "",
         "quillon: unknown option -platform\n" + tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runQuillon(c.arguments, withoutDisplay());
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(QuillonProgramTest, APlatformThatStartsOpensTheDialog)
{
    // The offscreen platform always starts: the program gets past its display check and waits
    // in its dialog until it is ended here.
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Success means the program is still running after 3000 ms, so a passing test takes that long;
    // runQuillon then kills it.
    const ProgramRun run = runQuillon({QStringLiteral("run.pdb")}, environment, 3000);
    EXPECT_FALSE(run.finished) << "ended with " << run.exitCode << ": " << run.err;
}

} // namespace
} // namespace quillon
