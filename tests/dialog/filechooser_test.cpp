// The real file dialogs behind the chooser, set up and driven as a user would.

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "app/dialog/filechooser.h"
#include "tests/dialog/dialogtestsupport.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using dialogtest::withModal;

// Runs a table through nameFilter, which puts a file pattern in parentheses behind a label. The
// pattern is added only when the label does not already carry it, so a label that comes complete
// is not given its pattern twice.
TEST(NameFilterTest, JoinsLabelAndPatternOnce)
{
    struct Case {
        std::string label;
        std::string pattern;
        const char* expected;
    };
    // "CSV File" with "*.csv" becomes "CSV File (*.csv)", while "CSV File (*.csv)" comes back
    // unchanged. The last row fixes what counts as already there: "Text (*.txt)" holds a
    // parenthesis, but for another pattern, so "(*.csv)" still follows.
    const std::vector<Case> cases = {
        {"CSV File (*.csv)", "*.csv", "CSV File (*.csv)"},
        {"PDB File (*.pdb)", "*.pdb", "PDB File (*.pdb)"},
        {"CSV File", "*.csv", "CSV File (*.csv)"},
        {"Text (*.txt)", "*.csv", "Text (*.txt) (*.csv)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameFilter(c.label, c.pattern), QString::fromUtf8(c.expected)) << c.label;
}

// Applies the set-up functions to dialogs that are never shown and reads the settings back from
// the dialog's own properties. No event loop or user input is involved, so a failure here points
// at the set-up and not at the way the dialog is driven.
TEST(FileDialogSetUpTest, OpenAndSaveDialogsOfferWhatTheCommandsAskFor)
{
    struct OpenCase {
        const char* name;
        // A plain function pointer: a set-up function joins the table only if it takes the dialog
        // alone. The save dialog's set-up also needs a request and is therefore checked in a loop
        // of its own.
        void (*setUp)(QFileDialog&);
        const char* suffix;
        const char* filter;
    };
    const std::vector<OpenCase> opens = {
        {"recording", setUpSourceDialog, "pdb", "PDB File (*.pdb)"},
        {"vehicle file", setUpVehicleFileDialog, "json", "Vehicle File (*.json)"},
    };
    for (const OpenCase& c : opens) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so that a setting left by the previous set-up cannot satisfy
        // the checks.
        QFileDialog open;
        c.setUp(open);
        EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
        // Qt keeps the default suffix without its dot, hence "pdb" here beside "*.pdb" in the
        // filter.
        EXPECT_EQ(open.defaultSuffix(), QString::fromUtf8(c.suffix));
        EXPECT_EQ(open.nameFilters(), QStringList{QString::fromUtf8(c.filter)});
        // value(0) gives an empty string for an empty list. A folder is accepted as well, because
        // what must not be there is a preselected file.
        const QString selected = open.selectedFiles().value(0);
        EXPECT_TRUE(selected.isEmpty() || QFileInfo(selected).isDir()) << "no initial file name";
    }

    struct Case {
        bool confirm;
    };
    // The two rows differ in confirmOverwrite alone. Qt's option is worded the other way round:
    // confirm true must leave DontConfirmOverwrite off, and confirm false must set it.
    for (const Case c : {Case{true}, Case{false}}) {
        // The other members of the request keep their defaults; the csv suffix and the CSV filter
        // expected below come from those.
        DestinationRequest request;
        request.confirmOverwrite = c.confirm;
        QFileDialog save;
        setUpDestinationDialog(save, request);
        EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(save.defaultSuffix(), QStringLiteral("csv"));
        EXPECT_EQ(save.nameFilters(), QStringList{QStringLiteral("CSV File (*.csv)")});
        EXPECT_EQ(save.testOption(QFileDialog::DontConfirmOverwrite), !c.confirm);
    }
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another. Tests open
// a dialog through the chooser inside withModal and use typeName to answer it from the second
// callable.
class QtFileChooserTest : public ::testing::Test {
protected:
    // Types name into the file dialog's name box and presses Enter.
    static void typeName(QWidget* modal, const QString& name)
    {
        // The cast gives nullptr for a modal of another kind. The ASSERT macros need a function
        // returning void and leave this helper alone: the caller carries on after a failure.
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The object name comes from Qt's own widget dialog. A native platform dialog has no such
        // child, and the lookup would then give nullptr.
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        nameBox->setText(name);
        // Return makes the dialog accept the name, and in accepting Qt adds the default suffix and
        // asks about an existing file. Setting the text alone would do neither.
        QTest::keyClick(nameBox, Qt::Key_Return);
    }

    testsupport::ScratchDir scratch;
    QtFileChooser chooser;
};

// Types three names into the save dialog and checks the path that comes back. The folder is set to
// the scratch folder first, so the outcome does not depend on where the dialog would have opened.
TEST_F(QtFileChooserTest, SaveDialogAddsTheDefaultExtension)
{
    struct Case {
        const char* typed;
        const char* chosen;
    };
    // The suffix completes a name that has none: "run" becomes "run.csv". "run.csv" does not grow
    // a second one, and "run.txt" keeps the extension the user typed although the filter asks for
    // csv.
    const std::vector<Case> cases = {
        {"run", "run.csv"},
        {"run.csv", "run.csv"},
        {"run.txt", "run.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<QString> chosen;
        // The first callable blocks inside the dialog while the second works on the open dialog.
        // chosen therefore gets its value after the second one has ended the dialog, and both may
        // capture locals by reference.
        withModal([&] { chosen = chooser.chooseDestination(nullptr, DestinationRequest{}); },
                  [&](QWidget* modal) {
                      // A bare name is resolved against the dialog's folder, so the folder has to
                      // be set before the name is entered.
                      qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                      typeName(modal, QString::fromUtf8(c.typed));
                  });
        ASSERT_TRUE(chosen.has_value());
        // filePath joins folder and name as text and does not look for the file. No file is
        // created for these names, so the second row, which leads to the same run.csv as the
        // first, meets no question about replacing it.
        EXPECT_EQ(*chosen, QDir(QString::fromStdString(scratch.path())).filePath(QString::fromUtf8(c.chosen)));
    }
}

// Two modal dialogs are nested here: the save dialog and, over it, the question whether to replace
// the file. Each has its own withModal, the inner one running inside the callback of the outer
// one.
TEST_F(QtFileChooserTest, SaveDialogAsksBeforeReplacingAFile)
{
    const std::string existing = scratch.file("existing.csv");
    // The file must exist before a dialog opens, or there would be nothing to ask about. Its
    // content is compared after each answer.
    testsupport::writeText(existing, "kept\r\n");
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool chosen;
    };
    const std::vector<Case> cases = {
        {"replace", QMessageBox::Yes, true},
        {"keep", QMessageBox::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by the inner callback alone. Without it, a dialog that accepted the name without
        // asking would pass the "replace" row.
        bool asked = false;
        std::optional<QString> chosen;
        withModal([&] { chosen = chooser.chooseDestination(nullptr, DestinationRequest{}); },
                  [&](QWidget* modal) {
                      qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                      // Pressing Enter does not return until the question is answered, so typeName
                      // has to be the blocking half of the inner withModal. The name is typed
                      // without its extension: the question must concern the completed name,
                      // existing.csv.
                      withModal([&] { typeName(modal, QStringLiteral("existing")); },
                                [&](QWidget* question) {
                                    auto* box = qobject_cast<QMessageBox*>(question);
                                    ASSERT_NE(box, nullptr);
                                    asked = true;
                                    box->button(c.answer)->click();
                                });
                      // After Yes the file dialog has accepted and is hidden. After No it stays
                      // open for another name, and the outer chooseDestination would go on waiting
                      // if it were not rejected here.
                      if (modal->isVisible())
                          qobject_cast<QFileDialog*>(modal)->reject();
                  });
        EXPECT_TRUE(asked);
        EXPECT_EQ(chosen.has_value(), c.chosen);
        // The path is compared only for the answer that chose one; dereferencing an empty optional
        // is undefined.
        if (chosen) {
            EXPECT_EQ(*chosen, QString::fromStdString(existing));
        }
        EXPECT_EQ(testsupport::readText(existing), "kept\r\n") << "choosing writes nothing";
    }
}

// Escape in either dialog must come back as an empty optional and not as an empty path.
TEST_F(QtFileChooserTest, CancelChoosesNothing)
{
    for (bool source : {true, false}) {
        SCOPED_TRACE(source ? "open" : "save");
        // Starts with a value, so that the empty result checked below can come only from the call.
        std::optional<QString> chosen = QStringLiteral("unchanged");
        withModal([&] {
            chosen = source ? chooser.chooseSource(nullptr) : chooser.chooseDestination(nullptr, DestinationRequest{});
        }, [&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_FALSE(chosen.has_value());
    }
}

// Types a name without its extension into both open dialogs and expects the path of the file that
// exists under the completed name.
TEST_F(QtFileChooserTest, OpenDialogsTakeAnExistingFile)
{
    struct Case {
        const char* name;
        const char* file;
        // Lets each row call a different method of the FileChooser interface, while the loop stays
        // the same for both.
        std::function<std::optional<QString>(FileChooser&)> choose;
    };
    // Both rows type "run". In the second round run.pdb and run.json lie side by side, so the
    // result is right only if the dialog completes the name with its own suffix.
    const std::vector<Case> cases = {
        {"recording", "run.pdb", [](FileChooser& c) { return c.chooseSource(nullptr); }},
        {"vehicle file", "run.json", [](FileChooser& c) { return c.chooseVehicleFile(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch.file(c.file);
        // An open dialog in ExistingFile mode accepts only a name that exists, so the file is
        // written before the dialog opens.
        testsupport::writeText(file, "x");
        std::optional<QString> chosen;
        withModal([&] { chosen = c.choose(chooser); },
                  [&](QWidget* modal) {
                      qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                      typeName(modal, QStringLiteral("run"));
                  });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, QString::fromStdString(file)) << "the default extension completes the name";
    }
}

// Add… takes several recordings from one open dialog: every file selected, in the order given;
// Cancel takes none.
TEST_F(QtFileChooserTest, TheOpenDialogOfSeveralTakesEveryFileSelected)
{
    // Both files have to exist before the dialog will accept their names.
    for (const char* name : {"before.pdb", "after.pdb"})
        testsupport::writeText(scratch.file(name), "x");
    std::vector<QString> chosen;
    withModal([&] { chosen = chooser.chooseSources(nullptr); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<QFileDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
                  dialog->setDirectory(QString::fromStdString(scratch.path()));
                  // With several files Qt's name box takes each name in double quotes. "before"
                  // comes ahead of "after", which is not alphabetical order, so a sorted result
                  // would fail the comparison below.
                  typeName(modal, QStringLiteral("\"before.pdb\" \"after.pdb\""));
              });
    EXPECT_EQ(chosen, (std::vector<QString>{QString::fromStdString(scratch.file("before.pdb")),
                                            QString::fromStdString(scratch.file("after.pdb"))}));

    // Filled again before the second call, so that an empty vector shows that Cancel was reported
    // and not that nothing was assigned.
    chosen = {QStringLiteral("unchanged")};
    withModal([&] { chosen = chooser.chooseSources(nullptr); },
              [&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_TRUE(chosen.empty());
}

// One path in the request sets two things: its folder becomes the dialog's folder and its last
// part the text of the name box. Both are checked while the dialog is open, and then the joined
// path it returns.
TEST_F(QtFileChooserTest, SaveDialogOpensInTheSuggestedFolderWithTheSuggestedName)
{
    // A folder other than the one the dialog would pick by itself, and a name with blanks.
    const std::string folder = scratch.file("Palm Backup");
    // The suggested folder must exist for the dialog to open in it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    DestinationRequest request;
    request.suggestedPath = folder + "/DynoRun 2004-06-12.csv";
    std::optional<QString> chosen;
    withModal([&] { chosen = chooser.chooseDestination(nullptr, request); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<QFileDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder));
                  auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  ASSERT_NE(nameBox, nullptr);
                  EXPECT_EQ(nameBox->text(), QStringLiteral("DynoRun 2004-06-12.csv"));
                  // Enter takes the suggestion as it stands.
                  QTest::keyClick(nameBox, Qt::Key_Return);
              });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QString::fromStdString(request.suggestedPath));
}

// Where an entry of a file dialog's view does not show whole: its text, its column and the
// widths it needs and has; empty when every entry of the columns checked and every heading
// shows whole within the view.
std::string cutEntry(QAbstractItemView& view, QHeaderView* header, const std::vector<int>& checked = {0})
{
    // The header may be null, as for the sidebar's list; its column then has the whole viewport as
    // its width. Columns outside checked are spared the test of their entries, but their headings
    // and their widths still count.
    QAbstractItemModel* model = view.model();
    // The model of a file dialog holds more than the folder shown. Rows and columns are counted
    // under the view's root index, which is that folder.
    const QModelIndex root = view.rootIndex();
    int used = 0;
    for (int column = 0; column < model->columnCount(root); ++column) {
        if (header != nullptr && header->isSectionHidden(column))
            continue;
        const int width = header != nullptr ? header->sectionSize(column) : view.viewport()->width();
        used += width;
        // Comes before the filter on checked, so the heading of a visible column is tested even
        // where its entries may be cut.
        if (header != nullptr && header->sectionSizeHint(column) > width)
            return "heading of column " + std::to_string(column);
        if (std::find(checked.begin(), checked.end(), column) == checked.end())
            continue;
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, column, root);
            // The hint is the width the view's delegate asks for, with icon and margins, and so
            // more than the bare text would need.
            const int needed = view.sizeHintForIndex(index).width();
            if (needed > width)
                return index.data().toString().toStdString() + " in column " + std::to_string(column) +
                       ": needs " + std::to_string(needed) + " pixels, has " + std::to_string(width);
        }
    }
    // Columns that each fit their entries can still run past the view together: 200, 80 and 100
    // pixels make 380 and are reported for a viewport of 360, while exactly 360 would pass.
    if (used > view.viewport()->width())
        return "the columns take " + std::to_string(used) + " pixels of a view " +
               std::to_string(view.viewport()->width()) + " wide";
    return {};
}

// Shows both kinds of dialog over a folder of long names and waits until cutEntry finds nothing
// cut. The set-up functions are called directly and the dialog is shown without blocking, so the
// test can measure its views itself.
TEST_F(QtFileChooserTest, ColumnsShowWholeNamesSizesAndDates)
{
    // Names as long as a recording's gets (31 characters and the extension), sizes of every
    // unit the dialog writes.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"DynoRun-2004-06-12 3rd gear pul", 900},
        {"LiveData-2004-06-13 highway VPW", 14'500},
        {"PalmDatabase Release", 2'500'000},
    };
    for (const auto& [name, size] : files) {
        // Each name is written with both extensions. The dialog's filter lets one of them through,
        // so either dialog lists three of the six files, which is the count waited for below.
        testsupport::writeText(scratch.file(name + ".pdb"), std::string(size, 'x'));
        testsupport::writeText(scratch.file(name + ".csv"), std::string(size, 'x'));
    }
    for (bool source : {true, false}) {
        SCOPED_TRACE(source ? "open" : "save");
        QFileDialog dialog;
        DestinationRequest request;
        request.suggestedPath = scratch.file("new.csv");
        source ? setUpSourceDialog(dialog) : setUpDestinationDialog(dialog, request);
        dialog.setDirectory(QString::fromStdString(scratch.path()));
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(sidebar, nullptr);
        // The columns and their header belong to the detail view; in list mode the measurements
        // would mean nothing.
        ASSERT_EQ(dialog.viewMode(), QFileDialog::Detail);
        // Whatever widths Qt keeps from earlier dialogs: every column starts as narrow as
        // its heading.
        for (int column = 0; column < view->header()->count(); ++column)
            view->header()->resizeSection(column, view->header()->sectionSizeHint(column));
        dialog.show();
        // The dialog may grow to fit its columns, but not beyond the free area of its screen.
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_LE(dialog.width(), screen.width());
        EXPECT_LE(dialog.height(), screen.height());
        // The entries come in from a thread of the file system model: wait until they are
        // all there and fitted.
        std::string cut = "no entries";
        // Runs the event loop until the predicate holds or 5000 ms have passed. The row count is
        // tested first, because a view still being filled could look fitted; if the rows never
        // arrive, the failure prints "no entries".
        const bool fitted = QTest::qWaitFor(
            [&] {
                if (view->model()->rowCount(view->rootIndex()) != static_cast<int>(files.size()))
                    return false;
                // Name, size and date; the type may yield to the names.
                cut = cutEntry(*view, view->header(), {0, 1, 3});
                return cut.empty();
            },
            5000);
        EXPECT_TRUE(fitted) << cut;
        // The sidebar has no header, so its entries are measured against the width of its
        // viewport.
        EXPECT_EQ(cutEntry(*sidebar, nullptr), "") << "the places beside the entries";
    }
}

// Adds a place to the sidebar of a dialog that is already open and expects the sidebar to follow.
// The result of chooseSource is of no interest, as the dialog is rejected in the end.
TEST_F(QtFileChooserTest, SidebarWidensForAPlaceWithALongName)
{
    const QString place = QString::fromStdString(scratch.file("Palm Desktop HotSync Backups"));
    ASSERT_TRUE(QDir().mkpath(place));
    withModal([&] { chooser.chooseSource(nullptr); },
              [&](QWidget* modal) {
                  auto* dialog = qobject_cast<QFileDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
                  ASSERT_NE(sidebar, nullptr);
                  dialog->setSidebarUrls(dialog->sidebarUrls() + QList<QUrl>{QUrl::fromLocalFile(place)});
                  std::string cut;
                  // The new width may come with a later event, so the entries are measured
                  // repeatedly while events are handled.
                  const bool fitted = QTest::qWaitFor(
                      [&] {
                          cut = cutEntry(*sidebar, nullptr);
                          return cut.empty();
                      },
                      5000);
                  EXPECT_TRUE(fitted) << cut;
                  // Ends the modal dialog; chooseSource returns only then.
                  dialog->reject();
              });
}

} // namespace
} // namespace quillon
