// The real file dialogs behind the chooser, set up and driven as a user would.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/dialog/filechooser.h"
#include "tests/dialog/dialogtestsupport.h"
#include "tests/support/scratchdir.h"

namespace quillon {
namespace {

using dialogtest::withModal;

TEST(NameFilterTest, JoinsLabelAndPatternOnce)
{
    struct Case {
        std::string label;
        std::string pattern;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"CSV File (*.csv)", "*.csv", "CSV File (*.csv)"},
        {"PDB File (*.pdb)", "*.pdb", "PDB File (*.pdb)"},
        {"CSV File", "*.csv", "CSV File (*.csv)"},
        {"Text (*.txt)", "*.csv", "Text (*.txt) (*.csv)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameFilter(c.label, c.pattern), QString::fromUtf8(c.expected)) << c.label;
}

TEST(FileDialogSetUpTest, OpenAndSaveDialogsOfferWhatTheCommandsAskFor)
{
    QFileDialog open;
    setUpSourceDialog(open);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.defaultSuffix(), QStringLiteral("pdb"));
    EXPECT_EQ(open.nameFilters(), QStringList{QStringLiteral("PDB File (*.pdb)")});
    EXPECT_TRUE(open.selectedFiles().value(0).isEmpty() || QFileInfo(open.selectedFiles().value(0)).isDir())
        << "no initial file name";

    struct Case {
        bool confirm;
    };
    for (const Case c : {Case{true}, Case{false}}) {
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

class QtFileChooserTest : public ::testing::Test {
protected:
    // Types name into the file dialog's name box and presses Enter.
    static void typeName(QWidget* modal, const QString& name)
    {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        nameBox->setText(name);
        QTest::keyClick(nameBox, Qt::Key_Return);
    }

    testsupport::ScratchDir scratch;
    QtFileChooser chooser;
};

TEST_F(QtFileChooserTest, SaveDialogAddsTheDefaultExtension)
{
    struct Case {
        const char* typed;
        const char* chosen;
    };
    const std::vector<Case> cases = {
        {"run", "run.csv"},
        {"run.csv", "run.csv"},
        {"run.txt", "run.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<QString> chosen;
        withModal([&] { chosen = chooser.chooseDestination(nullptr, DestinationRequest{}); },
                  [&](QWidget* modal) {
                      qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                      typeName(modal, QString::fromUtf8(c.typed));
                  });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, QDir(QString::fromStdString(scratch.path())).filePath(QString::fromUtf8(c.chosen)));
    }
}

TEST_F(QtFileChooserTest, SaveDialogAsksBeforeReplacingAFile)
{
    const std::string existing = scratch.file("existing.csv");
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
        bool asked = false;
        std::optional<QString> chosen;
        withModal([&] { chosen = chooser.chooseDestination(nullptr, DestinationRequest{}); },
                  [&](QWidget* modal) {
                      qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                      withModal([&] { typeName(modal, QStringLiteral("existing")); },
                                [&](QWidget* question) {
                                    auto* box = qobject_cast<QMessageBox*>(question);
                                    ASSERT_NE(box, nullptr);
                                    asked = true;
                                    box->button(c.answer)->click();
                                });
                      if (modal->isVisible())
                          qobject_cast<QFileDialog*>(modal)->reject();
                  });
        EXPECT_TRUE(asked);
        EXPECT_EQ(chosen.has_value(), c.chosen);
        if (chosen) {
            EXPECT_EQ(*chosen, QString::fromStdString(existing));
        }
        EXPECT_EQ(testsupport::readText(existing), "kept\r\n") << "choosing writes nothing";
    }
}

TEST_F(QtFileChooserTest, CancelChoosesNothing)
{
    for (bool source : {true, false}) {
        SCOPED_TRACE(source ? "open" : "save");
        std::optional<QString> chosen = QStringLiteral("unchanged");
        withModal([&] {
            chosen = source ? chooser.chooseSource(nullptr) : chooser.chooseDestination(nullptr, DestinationRequest{});
        }, [&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_FALSE(chosen.has_value());
    }
}

TEST_F(QtFileChooserTest, OpenDialogTakesAnExistingRecording)
{
    const std::string recording = scratch.file("run.pdb");
    testsupport::writeText(recording, "x");
    std::optional<QString> chosen;
    withModal([&] { chosen = chooser.chooseSource(nullptr); },
              [&](QWidget* modal) {
                  qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(scratch.path()));
                  typeName(modal, QStringLiteral("run"));
              });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QString::fromStdString(recording)) << "the default extension completes the name";
}

TEST_F(QtFileChooserTest, SaveDialogOpensInTheSuggestedFolderWithTheSuggestedName)
{
    // A folder other than the one the dialog would pick by itself, and a name with blanks.
    const std::string folder = scratch.file("Palm Backup");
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

} // namespace
} // namespace quillon
