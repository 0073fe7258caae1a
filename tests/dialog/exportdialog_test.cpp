// The export dialog driven through its real widgets: layout from the resource, keyboard,
// Open File, Export and the About item.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dialog/aboutdialog.h"
#include "app/dialog/commandline.h"
#include "app/dialog/dialogresources.h"
#include "app/dialog/exportdialog.h"
#include "commands/exportcommand.h"
#include "commands/version.h"
#include "files/inputfile.h"
#include "tests/dialog/dialogtestsupport.h"
#include "tests/support/pdbbuilder.h"
#include "tests/support/recordingsink.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using dialogtest::EventLog;
using dialogtest::LoggingSink;
using dialogtest::messageEvent;
using dialogtest::ScriptedChooser;
using dialogtest::withModal;
using testsupport::PdbBuilder;
using testsupport::ScratchDir;

// A short power/torque run in the current format.
PdbBuilder powerTorqueRun()
{
    PdbBuilder builder;
    builder.type(1).appInfo(testsupport::runAppInfoBlock({"Car", "Model", "2001", "Notes", "Run"}, 100));
    for (std::uint16_t i = 0; i < 5; ++i)
        builder.addRecord(testsupport::powerTorqueRecord(static_cast<std::uint16_t>(1000 + 250 * i), 20u * i));
    return builder;
}

// The CSV that the Export command itself writes for source, for comparing what the dialog
// wrote with it.
std::string exportedByCommand(const std::string& source, const ScratchDir& scratch)
{
    struct FixedDestination : DestinationChooser {
        std::string path;
        std::optional<std::string> chooseDestination(const DestinationRequest&) override { return path; }
    } destination;
    destination.path = scratch.file("by-command.csv");
    testsupport::RecordingSink sink;
    ExportCommand command(sink, destination);
    command.onExport(source);
    EXPECT_TRUE(sink.messages.empty());
    return testsupport::readText(destination.path);
}

class ExportDialogTest : public ::testing::Test {
public:
    ExportDialogTest() : chooser(log), sink(log), dialog(chooser, sink) {}

    QPushButton* button(int id) const { return dialog.findChild<QPushButton*>(controlObjectName(id)); }
    QLineEdit* edit() const { return dialog.findChild<QLineEdit*>(controlObjectName(kSourcePathEditId)); }

    void showActive()
    {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    void typePath(const QString& path)
    {
        edit()->setFocus();
        QTest::keyClicks(edit(), path);
    }

    EventLog log;
    ScriptedChooser chooser;
    LoggingSink sink;
    ExportDialog dialog;
    ScratchDir scratch;
};

QString expectedClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::defaultPushButton:
    case ControlKind::pushButton:
        return QStringLiteral("QPushButton");
    case ControlKind::editBox:
        return QStringLiteral("QLineEdit");
    case ControlKind::staticText:
    case ControlKind::icon:
        return QStringLiteral("QLabel");
    }
    return {};
}

// Every control of the resource is there, of its kind, with its text, at its place in pixels
// of the dialog font's units; the client area is the resource's size.
void expectLayout(const QDialog& dialog, const DialogTemplate& resource)
{
    const DialogBaseUnits units = dialogBaseUnits(dialog.font());
    EXPECT_EQ(dialog.windowTitle().toStdString(), resource.caption);
    EXPECT_EQ(dialog.size(), dialogSizeToPixels(resource.width, resource.height, units));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the frame is not resizable";
    EXPECT_EQ(dialog.font().pointSize(), resource.fontPointSize);

    std::vector<QWidget*> children;
    for (QObject* child : dialog.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            children.push_back(widget);
    ASSERT_EQ(children.size(), resource.controls.size());
    for (std::size_t i = 0; i < resource.controls.size(); ++i) {
        const ControlTemplate& control = resource.controls[i];
        QWidget* widget = children[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(control.id) + " \"" + control.text + "\"");
        EXPECT_EQ(widget->objectName(), controlObjectName(control.id));
        EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()), expectedClass(control.kind));
        const QRect expected = dialogRectToPixels(control.x, control.y, control.width, control.height, units);
        EXPECT_EQ(widget->pos(), expected.topLeft());
        if (control.kind == ControlKind::icon) {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
            EXPECT_EQ(widget->size(), QSize(32, 32));
            continue;
        }
        EXPECT_EQ(widget->size(), expected.size());
        if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(pushButton->text().toStdString(), control.text);
            EXPECT_EQ(pushButton->isDefault(), control.kind == ControlKind::defaultPushButton);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text().toStdString(), control.text);
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << "ampersands are shown as they are";
        } else if (auto* lineEdit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(lineEdit->text().toStdString(), control.text);
            EXPECT_TRUE(lineEdit->hasFrame());
        }
    }
}

// The two dialog resources as the program has always drawn them, with the Report button in the
// room between Export and Close, written out here so that a slip in the templates (a wrong id,
// text, position or size) shows; the widgets are checked against the templates below.
TEST(DialogResourcesTest, TemplatesHoldTheResourceValues)
{
    struct Control {
        int id;
        ControlKind kind;
        const char* text; // nullptr: wording of our own
        int x, y, width, height;
    };
    struct Resource {
        const DialogTemplate& dialogTemplate;
        const char* caption;
        int width, height;
        std::vector<Control> controls;
    };
    const std::vector<Resource> resources = {
        {kExportDialogTemplate, "Quillon 1.0h", 352, 55,
         {
             {1000, ControlKind::defaultPushButton, "Export", 65, 10, 50, 14},
             {1005, ControlKind::pushButton, "&Report", 120, 10, 50, 14},
             {2, ControlKind::pushButton, "Close", 295, 10, 50, 14},
             {1003, ControlKind::editBox, "", 10, 30, 335, 14},
             {1004, ControlKind::pushButton, "Open File", 10, 10, 50, 14},
         }},
        {kAboutDialogTemplate, "About Quillon", 197, 55,
         {
             {-1, ControlKind::icon, "", 11, 17, 20, 20},
             {-1, ControlKind::staticText, "Quillon Version 1.0h", 40, 10, 100, 8},
             {-1, ControlKind::staticText, nullptr, 40, 25, 119, 8},
             {1, ControlKind::defaultPushButton, "OK", 140, 7, 50, 14},
         }},
    };
    for (const Resource& r : resources) {
        const DialogTemplate& t = r.dialogTemplate;
        SCOPED_TRACE(r.caption);
        EXPECT_STREQ(t.caption, r.caption);
        EXPECT_STREQ(t.fontFamily, "MS Sans Serif");
        EXPECT_EQ(t.fontPointSize, 8);
        EXPECT_EQ(t.width, r.width);
        EXPECT_EQ(t.height, r.height);
        ASSERT_EQ(t.controls.size(), r.controls.size());
        for (std::size_t i = 0; i < r.controls.size(); ++i) {
            const Control& want = r.controls[i];
            const ControlTemplate& got = t.controls[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.kind, want.kind);
            if (want.text != nullptr)
                EXPECT_STREQ(got.text, want.text);
            else
                EXPECT_STRNE(got.text, "");
            EXPECT_EQ(QRect(got.x, got.y, got.width, got.height), QRect(want.x, want.y, want.width, want.height));
        }
    }
    EXPECT_STREQ(kAboutMenuText, "&About Quillon...");
    EXPECT_EQ(kAboutCommandId, 16);
}

TEST_F(ExportDialogTest, ControlsFollowTheDialogResource)
{
    EXPECT_EQ(dialog.font().family(), QStringLiteral("MS Sans Serif")) << "the resource's font, as asked for";
    expectLayout(dialog, kExportDialogTemplate);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillon 1.0h"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillon ") + QString::fromUtf8(kVersionText))
        << "the caption names the version quillon-export reports";
    // The controls line up as the resource draws them: Open File and the edit box start at
    // the same left edge, the edit box ends where Close ends, the buttons share a row.
    const QRect open = button(kOpenFileButtonId)->geometry();
    const QRect exportRect = button(kExportButtonId)->geometry();
    const QRect close = button(kCloseButtonId)->geometry();
    const QRect path = edit()->geometry();
    EXPECT_EQ(open.left(), path.left());
    EXPECT_EQ(close.x() + close.width(), path.x() + path.width());
    EXPECT_EQ(open.top(), exportRect.top());
    EXPECT_EQ(open.top(), close.top());
    EXPECT_LT(open.x() + open.width(), exportRect.x());
    EXPECT_LT(exportRect.x() + exportRect.width(), close.x());
    EXPECT_LT(open.y() + open.height(), path.y());
    // Report, of the buttons' size, follows Export at the distance Export follows Open File.
    const QRect report = button(kReportButtonId)->geometry();
    EXPECT_EQ(report.size(), exportRect.size());
    EXPECT_EQ(report.top(), exportRect.top());
    EXPECT_EQ(report.left() - exportRect.right(), exportRect.left() - open.right());
    EXPECT_LT(report.right(), close.left());
    EXPECT_TRUE(button(kExportButtonId)->isDefault()) << "Enter still exports";
    EXPECT_FALSE(button(kReportButtonId)->isDefault());
}

TEST_F(ExportDialogTest, WindowHasNoMinimiseOrMaximiseBoxAndCarriesTheIcon)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog.windowType(), Qt::Window) << "a window of its own, with a place in the taskbar";
    const QList<QSize> sizes = dialog.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
}

TEST_F(ExportDialogTest, FocusStartsInThePathBoxAndTabKeepsTheResourceOrder)
{
    showActive();
    ASSERT_EQ(QApplication::focusWidget(), edit()) << "a path can be typed at once";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("run.pdb"));
    EXPECT_EQ(edit()->text(), QStringLiteral("run.pdb"));

    const std::vector<QWidget*> order = {button(kExportButtonId), button(kReportButtonId),
                                         button(kCloseButtonId), edit(), button(kOpenFileButtonId)};
    const std::size_t start = 3;
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[(start + step) % order.size()]) << "after " << step << " tabs";
    }
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), order[(start + order.size() - step) % order.size()])
            << "after " << step << " back tabs";
    }
}

TEST_F(ExportDialogTest, EnterInTheEditBoxPressesExport)
{
    const std::string source = scratch.file("enter.pdb");
    powerTorqueRun().writeTo(source);
    showActive();
    typePath(QString::fromStdString(source));
    QTest::keyClick(edit(), Qt::Key_Return);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log, EventLog{"save dialog"}) << "Export asked for the destination; cancelled, nothing else";
    QTest::keyClick(edit(), Qt::Key_Enter);
    EXPECT_EQ(log, (EventLog{"save dialog", "save dialog"}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ExportDialogTest, EnterInTheEditBoxPressesExportWhicheverButtonHadTheFocus)
{
    // A button that has the focus takes Enter for itself; once the focus is back in the edit
    // box, Enter is Export's again.
    for (int id : {kOpenFileButtonId, kCloseButtonId, kReportButtonId, kExportButtonId}) {
        SCOPED_TRACE(id);
        log.clear();
        showActive();
        button(id)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button(id));
        QTest::mouseClick(edit(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), edit());
        QTest::keyClick(edit(), Qt::Key_Return);
        // The box is empty: Export tells that the path names no file.
        EXPECT_EQ(log, EventLog{messageEvent(" contains an invalid path.")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(button(kExportButtonId)->isDefault());
    }
}

TEST_F(ExportDialogTest, EscapeAndCloseEndTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(ExportDialogTest&)> act;
    };
    const std::vector<Case> cases = {
        {"Escape in the edit box", [](ExportDialogTest& t) { QTest::keyClick(t.edit(), Qt::Key_Escape); }},
        {"Escape on Export", [](ExportDialogTest& t) { QTest::keyClick(t.button(kExportButtonId), Qt::Key_Escape); }},
        {"Close clicked", [](ExportDialogTest& t) { QTest::mouseClick(t.button(kCloseButtonId), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showActive();
        edit()->setFocus();
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        c.act(*this);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(log.empty()) << "closing asks for nothing and shows nothing";
}

TEST_F(ExportDialogTest, ExportWithTypedPathWritesTheCsv)
{
    const std::string source = scratch.file("typed run.pdb");
    powerTorqueRun().writeTo(source);
    const std::string dest = scratch.file("typed run.csv");
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    showActive();
    typePath(QString::fromStdString(source));
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);

    EXPECT_EQ(log, EventLog{"save dialog"}) << "a successful export ends silently";
    ASSERT_EQ(chooser.destinationRequests.size(), 1u);
    const DestinationRequest& request = chooser.destinationRequests.front();
    EXPECT_EQ(request.defaultExtension, "csv");
    EXPECT_EQ(request.filterLabel, "CSV File (*.csv)");
    EXPECT_EQ(request.filterPattern, "*.csv");
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_EQ(chooser.parents.front(), &dialog) << "the save dialog is shown over the export dialog";
    ASSERT_TRUE(testsupport::fileExists(dest));
    const std::string csv = testsupport::readText(dest);
    EXPECT_FALSE(csv.empty());
    EXPECT_EQ(csv, exportedByCommand(source, scratch));
    EXPECT_EQ(edit()->text(), QString::fromStdString(source)) << "the path stays for the next export";
}

TEST_F(ExportDialogTest, ExportTwiceWritesTheFileAnew)
{
    const std::string source = scratch.file("again.pdb");
    powerTorqueRun().writeTo(source);
    const std::string dest = scratch.file("again.csv");
    testsupport::writeText(dest, std::string(100000, 'x'));
    chooser.destinationAnswers = {QString::fromStdString(dest), QString::fromStdString(dest)};
    typePath(QString::fromStdString(source));
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    const std::string first = testsupport::readText(dest);
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    EXPECT_EQ(log, (EventLog{"save dialog", "save dialog"}));
    EXPECT_EQ(testsupport::readText(dest), first);
    EXPECT_EQ(first, exportedByCommand(source, scratch)) << "the old, longer content is gone";
}

TEST_F(ExportDialogTest, ASourceThatCannotBeOpenedIsToldBeforeAnySaveDialog)
{
    const std::string missing = scratch.file("missing.pdb");
    const std::string dest = scratch.file("never.csv");
    for (const std::string& source : {missing, std::string(), scratch.path()}) {
        SCOPED_TRACE(source);
        log.clear();
        chooser.destinationAnswers = {QString::fromStdString(dest)};
        edit()->setText(QString::fromStdString(source));
        QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
        std::string expected;
        try {
            InputFile unused(source);
            FAIL() << "the source opened";
        } catch (const FileError& error) {
            expected = error.message();
        }
        EXPECT_EQ(log, EventLog{messageEvent(expected)});
        EXPECT_FALSE(testsupport::fileExists(dest)) << "nothing is exported";
    }
}

TEST_F(ExportDialogTest, ANamedPipeTypedInTheBoxIsReadWholeAndExported)
{
    const std::string copy = scratch.file("run.pdb");
    powerTorqueRun().writeTo(copy);
    const std::string recording = testsupport::readText(copy);
    const std::string pipe = scratch.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string dest = scratch.file("from pipe.csv");

    // A writer that has put the whole recording in the pipe and ends a moment later.
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, recording.data(), recording.size()), static_cast<ssize_t>(recording.size()));
    std::thread ending([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(writer);
    });
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    edit()->setText(QString::fromStdString(pipe));
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    ending.join();
    EXPECT_EQ(log, EventLog{"save dialog"});
    EXPECT_EQ(testsupport::readText(dest), exportedByCommand(copy, scratch));

    // A pipe that nobody writes has ended before it began: said, and nothing exported.
    log.clear();
    std::filesystem::remove(dest);
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    EXPECT_EQ(log, (EventLog{"save dialog", messageEvent("An attempt was made to access " + pipe + " past its end.")}));
}

TEST_F(ExportDialogTest, CancelInTheSaveDialogWritesNothing)
{
    const std::string source = scratch.file("kept.pdb");
    powerTorqueRun().writeTo(source);
    const auto before = testsupport::readBytes(source);
    edit()->setText(QString::fromStdString(source));
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    EXPECT_EQ(log, EventLog{"save dialog"});
    EXPECT_EQ(testsupport::readBytes(source), before);
    EXPECT_FALSE(testsupport::fileExists(scratch.file("kept.csv")));
}

TEST_F(ExportDialogTest, HeaderChecksShowOneMessageAndCreateNothing)
{
    struct Case {
        const char* name;
        std::uint32_t creator;
        std::uint16_t version;
        std::uint32_t type;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"foreign file in an old format", 0x41424344, 30002, 1, kNotIvrelleFileText},
        {"foreign file of an unknown type", 0x4F624431, 30006, 9, kNotIvrelleFileText},
        {"older format the handheld converts", kIvrelleCreator, 30005, 1, kOlderFormatConvertibleText},
        {"format below the known ones", kIvrelleCreator, 30001, 1, kOlderFormatUnreadableText},
        {"format above the current one", kIvrelleCreator, 30007, 1, kOlderFormatUnreadableText},
        {"type 3", kIvrelleCreator, 30006, 3, kTypeNotSupportedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string source = scratch.file(std::string(c.name) + ".pdb");
        powerTorqueRun().creator(c.creator).version(c.version).type(c.type).writeTo(source);
        const std::string dest = scratch.file(std::string(c.name) + ".csv");
        chooser.destinationAnswers = {QString::fromStdString(dest)};
        edit()->setText(QString::fromStdString(source));
        QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
        EXPECT_EQ(log, (EventLog{"save dialog", messageEvent(c.message)}));
        EXPECT_FALSE(testsupport::fileExists(dest));
    }
}

TEST_F(ExportDialogTest, SourcePathIsAtMostTheFirst256Characters)
{
    // A recording whose full path is exactly 256 characters long, reached through folders
    // that make up the length, and one a character longer beside it.
    std::string folder = scratch.path();
    while (256 - (folder.size() + 1) > 151) {
        const std::size_t left = 256 - (folder.size() + 1);
        folder += '/';
        folder.append(std::min<std::size_t>(100, left - 151), 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    ASSERT_GE(256 - (folder.size() + 1), 6u) << "the scratch folder's path is too long for this test";
    const std::size_t nameLength = 256 - folder.size() - 1;
    const std::string exact = folder + "/" + std::string(nameLength - 4, 'r') + ".pdb";
    const std::string longer = folder + "/" + std::string(nameLength - 3, 'r') + ".pdb";
    ASSERT_EQ(exact.size(), 256u);
    ASSERT_EQ(longer.size(), 257u);
    powerTorqueRun().writeTo(exact);
    powerTorqueRun().writeTo(longer);

    struct Case {
        const char* name;
        std::string typed;
        bool exported;
    };
    const std::vector<Case> cases = {
        {"256 characters", exact, true},
        {"256 characters and more typed after them", exact + "-ignored", true},
        {"a path of 257 characters", longer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string dest = scratch.file(std::string(c.name) + ".csv");
        chooser.destinationAnswers = {QString::fromStdString(dest)};
        edit()->setText(QString::fromStdString(c.typed));
        QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
        EXPECT_EQ(testsupport::fileExists(dest), c.exported);
        // A cut path names no file: its file-error message comes instead of the save dialog.
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(log.front() == "save dialog", c.exported);
    }
}

TEST_F(ExportDialogTest, OpenFileReplacesTheWholeTextOrKeepsItOnCancel)
{
    struct Case {
        const char* name;
        std::optional<QString> answer;
        QString expected;
    };
    const QString typed = QStringLiteral("typed by hand.pdb");
    const QString chosen = QStringLiteral("/recordings/chosen run.pdb");
    const std::vector<Case> cases = {
        {"OK", chosen, chosen},
        {"Cancel", std::nullopt, typed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        chooser.parents.clear();
        edit()->clear();
        typePath(typed);
        // Part of the text selected: OK still replaces all of it.
        edit()->setSelection(2, 4);
        chooser.sourceAnswers = {c.answer};
        QTest::mouseClick(button(kOpenFileButtonId), Qt::LeftButton);
        EXPECT_EQ(log, EventLog{"open dialog"}) << "Open File only asks; it exports nothing";
        ASSERT_EQ(chooser.parents.size(), 1u);
        EXPECT_EQ(chooser.parents.front(), &dialog);
        EXPECT_EQ(edit()->text(), c.expected);
        if (c.answer) {
            EXPECT_FALSE(edit()->isUndoAvailable()) << "the replacement cannot be undone";
            edit()->setFocus();
            QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(edit()->text(), c.expected);
        }
    }
}

TEST_F(ExportDialogTest, EnterAfterOpenFileExportsTheChosenFile)
{
    // From the path box, Tab reaches Open File and Enter presses it; once it has filled the
    // box, the next Enter is Export's. A cancelled Open File leaves the focus where it was.
    const std::string source = scratch.file("keyboard.pdb");
    powerTorqueRun().writeTo(source);
    struct Case {
        const char* name;
        std::optional<QString> answer;
        EventLog afterSecondEnter;
    };
    const std::vector<Case> cases = {
        {"OK", QString::fromStdString(source), {"open dialog", "save dialog"}},
        {"Cancel", std::nullopt, {"open dialog", "open dialog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        showActive();
        edit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button(kOpenFileButtonId));
        chooser.sourceAnswers = {c.answer};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(log, EventLog{"open dialog"});
        QWidget* focused = c.answer ? button(kExportButtonId) : button(kOpenFileButtonId);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(log, c.afterSecondEnter);
    }
}

TEST_F(ExportDialogTest, SaveAsSuggestsTheCsvBesideTheRecording)
{
    // The folder and name quillon-export writes to by default: the recording's own folder,
    // its name with the extension replaced by .csv, as a full path.
    const std::string folder = scratch.path();
    struct Case {
        const char* name;
        std::string typed;
        std::string suggested;
    };
    const std::vector<Case> cases = {
        {"a full path", folder + "/dyno pull.pdb", folder + "/dyno pull.csv"},
        {"dots in the name", folder + "/run.2004.06.pdb", folder + "/run.2004.06.csv"},
        {"no extension", folder + "/run", folder + "/run.csv"},
        {"a path relative to the working folder", "relative.pdb", folder + "/relative.csv"},
    };
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        powerTorqueRun().writeTo(c.typed);
        chooser.destinationRequests.clear();
        edit()->setText(QString::fromStdString(c.typed));
        QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
        ASSERT_EQ(chooser.destinationRequests.size(), 1u);
        EXPECT_EQ(chooser.destinationRequests.front().suggestedPath, c.suggested);
    }
    QDir::setCurrent(workingFolder);
}

TEST_F(ExportDialogTest, FileArgumentFillsTheBoxForExport)
{
    // The program's FILE argument, bytes as the shell gives them: a name with a blank and
    // letters beyond ASCII.
    const std::string name = "Pr\xc3\xbc" "fstand 3. Gang";
    const std::string source = scratch.file(name + ".pdb");
    powerTorqueRun().writeTo(source);
    const DialogArguments arguments = parseDialogArguments({"--", source});
    ASSERT_TRUE(arguments.file.has_value());
    dialog.setSourcePath(pathFromArgument(*arguments.file));
    EXPECT_EQ(edit()->text(), QString::fromUtf8(source.c_str()));
    EXPECT_FALSE(edit()->isUndoAvailable());

    const std::string dest = scratch.file("from argument.csv");
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    showActive();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(log, EventLog{"save dialog"});
    ASSERT_EQ(chooser.destinationRequests.size(), 1u);
    EXPECT_EQ(chooser.destinationRequests.front().suggestedPath, scratch.file(name + ".csv"));
    EXPECT_EQ(testsupport::readText(dest), exportedByCommand(source, scratch));
}

// Drags as a file manager makes them, offered to the path box or to the dialog around it.
class DropTest : public ExportDialogTest {
public:
    bool drop(QWidget* target, const QMimeData& data) { return dialogtest::dragAndDrop(target, data); }
};

TEST_F(DropTest, OneFileDroppedFillsTheBoxAndEnterExportsIt)
{
    const std::string source = scratch.file("dropped run.pdb");
    powerTorqueRun().writeTo(source);
    const QString path = QString::fromStdString(source);
    for (const char* target : {"path box", "dialog"}) {
        SCOPED_TRACE(target);
        log.clear();
        showActive();
        edit()->setText(QStringLiteral("typed before"));
        edit()->setFocus(Qt::OtherFocusReason);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // A file manager also offers the address as text, which the box would insert.
        data.setText(QUrl::fromLocalFile(path).toString());
        ASSERT_TRUE(drop(std::string(target) == "dialog" ? static_cast<QWidget*>(&dialog) : edit(), data));
        EXPECT_EQ(edit()->text(), path) << "the whole text is replaced by the file's path";
        EXPECT_EQ(QApplication::focusWidget(), button(kExportButtonId));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(log, EventLog{"save dialog"});
    }
}

TEST_F(DropTest, DragsThatCarryNoFilesOfThisMachineAreRefused)
{
    struct Case {
        const char* name;
        QList<QUrl> urls;
    };
    const std::vector<Case> cases = {
        {"a web address", {QUrl(QStringLiteral("https://example.com/run.pdb"))}},
        {"a file and a web address",
         {QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdb")), QUrl(QStringLiteral("https://example.com/b.pdb"))}},
        {"no address", {}},
    };
    for (const Case& c : cases) {
        for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(edit())}) {
            SCOPED_TRACE(std::string(c.name) + (target == &dialog ? " on the dialog" : " on the path box"));
            edit()->setText(QStringLiteral("kept"));
            QMimeData data;
            data.setUrls(c.urls);
            EXPECT_FALSE(drop(target, data));
            EXPECT_EQ(edit()->text(), QStringLiteral("kept"));
        }
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(DropTest, TextDroppedOnThePathBoxIsStillInserted)
{
    edit()->setText(QString());
    QMimeData data;
    data.setText(QStringLiteral("/recordings/typed elsewhere.pdb"));
    EXPECT_TRUE(drop(edit(), data));
    EXPECT_EQ(edit()->text(), QStringLiteral("/recordings/typed elsewhere.pdb"));
}

TEST_F(ExportDialogTest, ChosenFileIsExportedByTheNextExport)
{
    const std::string source = scratch.file("chosen.pdb");
    powerTorqueRun().writeTo(source);
    const std::string dest = scratch.file("chosen.csv");
    chooser.sourceAnswers = {QString::fromStdString(source)};
    chooser.destinationAnswers = {QString::fromStdString(dest)};
    QTest::mouseClick(button(kOpenFileButtonId), Qt::LeftButton);
    QTest::mouseClick(button(kExportButtonId), Qt::LeftButton);
    EXPECT_EQ(log, (EventLog{"open dialog", "save dialog"}));
    EXPECT_EQ(testsupport::readText(dest), exportedByCommand(source, scratch));
}

#ifndef Q_OS_WIN
// The About item: once, with the text of the About string, offered where there is no
// system menu to put it in.
TEST_F(ExportDialogTest, ContextMenuHoldsTheAboutItemOnce)
{
    QMenu* menu = dialog.contextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items.push_back(action);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->text(), QStringLiteral("&About Quillon..."));

    showActive();
    const QPoint inside(dialog.width() / 2, dialog.height() - 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, dialog.mapToGlobal(inside));
    QApplication::sendEvent(&dialog, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    menu->hide();
}

TEST_F(ExportDialogTest, RightClickOnAButtonOffersTheAboutItemToo)
{
    QMenu* menu = dialog.contextMenu();
    ASSERT_NE(menu, nullptr);
    showActive();
    for (int id : {kOpenFileButtonId, kExportButtonId, kCloseButtonId}) {
        SCOPED_TRACE(id);
        QPushButton* target = button(id);
        const QPoint inside(target->width() / 2, target->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        menu->hide();
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ExportDialogTest, AboutItemOpensTheAboutBox)
{
    QAction* about = dialog.contextMenu()->actions().back();
    showActive();
    withModal([&] { about->trigger(); },
              [&](QWidget* modal) {
                  EXPECT_NE(qobject_cast<AboutDialog*>(modal), nullptr);
                  EXPECT_EQ(modal->windowTitle(), QStringLiteral("About Quillon"));
                  EXPECT_EQ(modal->parentWidget(), &dialog);
                  QTest::keyClick(modal, Qt::Key_Escape);
                  EXPECT_FALSE(modal->isVisible());
              });
    EXPECT_TRUE(dialog.isVisible()) << "closing the About box leaves the dialog open";
    EXPECT_TRUE(log.empty());
}

#endif

TEST(AboutDialogTest, ControlsFollowTheDialogResource)
{
    AboutDialog about;
    expectLayout(about, kAboutDialogTemplate);
    const QList<QLabel*> labels = about.findChildren<QLabel*>();
    const bool hasVersion = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == QStringLiteral("Quillon Version 1.0h") &&
               label->text().endsWith(QString::fromUtf8(kVersionText));
    });
    EXPECT_TRUE(hasVersion);
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(AboutDialogTest, OkEnterAndEscapeCloseIt)
{
    struct Case {
        const char* name;
        std::function<void(AboutDialog&)> act;
        QDialog::DialogCode result;
    };
    const std::vector<Case> cases = {
        {"OK clicked", [](AboutDialog& about) {
             QTest::mouseClick(about.findChild<QPushButton*>(controlObjectName(kAboutOkButtonId)), Qt::LeftButton);
         }, QDialog::Accepted},
        {"Enter", [](AboutDialog& about) { QTest::keyClick(&about, Qt::Key_Return); }, QDialog::Accepted},
        {"Escape", [](AboutDialog& about) { QTest::keyClick(&about, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AboutDialog about;
        int result = -1;
        withModal([&] { result = about.exec(); }, [&](QWidget*) { c.act(about); });
        EXPECT_EQ(result, c.result);
    }
}

} // namespace
} // namespace quillon
