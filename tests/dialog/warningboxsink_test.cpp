/*
 * Checks how a program path becomes a window title and how a message text becomes a modal warning
 * box. The title cases call programTitle directly. The box cases call showMessage, which returns
 * when the box is closed, so the box is inspected from a callback that runs while it is open and
 * ends by pressing OK.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/dialog/warningboxsink.h"
#include "tests/dialog/dialogtestsupport.h"

namespace quillon {
namespace {

TEST(ProgramTitleTest, IsTheProgramFileNameWithoutExtension)
{
    struct Case {
        const char* path;
        const char* title;
    };
    // The last extension alone is cut, so quillon.x.exe gives quillon.x. Dots in folder names
    // don't count, and a leading dot belongs to the name: .quillon stays whole.
    const std::vector<Case> cases = {
        {"/usr/bin/quillon", "quillon"},
        {"C:\\Program Files\\Quillon\\quillon.exe", "quillon"},
        {"/opt/quillon-1.0/bin/quillon", "quillon"},
        {"quillon.exe", "quillon"},
        {"/home/a.b/bin/quillon.x.exe", "quillon.x"},
        {"/usr/bin/.quillon", ".quillon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

TEST(WarningBoxSinkTest, ShowsEachTextInAWarningWithOneOkButton)
{
    const std::vector<std::string> texts = {
        "This PDB file is not an Ivrelle file.",
        "This PDB file is stored in an older format. Please open and close the file \non the Palm.",
        "<b>run</b>.pdb was not found.",
    };
    QWidget owner;
    WarningBoxSink sink(&owner);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Set by the callback and checked afterwards; without it the test would pass even if no
        // message box came up.
        bool shown = false;
        dialogtest::withModal([&] { sink.showMessage(text); },
                              [&](QWidget* modal) {
                                  auto* box = qobject_cast<QMessageBox*>(modal);
                                  ASSERT_NE(box, nullptr);
                                  shown = true;
                                  EXPECT_EQ(box->icon(), QMessageBox::Warning);
                                  EXPECT_EQ(box->windowTitle(),
                                            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
                                  EXPECT_EQ(box->text().toStdString(), text);
                                  // Plain text keeps the third message literal; Qt's automatic
                                  // format would take its b tags as markup.
                                  EXPECT_EQ(box->textFormat(), Qt::PlainText);
                                  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                                  EXPECT_EQ(box->parentWidget(), &owner);
                                  // Closing the box lets showMessage return, so this comes after
                                  // the checks on it.
                                  box->button(QMessageBox::Ok)->click();
                              });
        EXPECT_TRUE(shown) << "showMessage waits until the box is closed";
    }
}

} // namespace
} // namespace quillon
