/*
 * Checks how reports are written to standard error by default and how an installed handler takes
 * them over. Each test puts the default in force with setReportHandler(nullptr) and keeps the
 * handler it replaced. The handler is state shared by the whole process, so a test that changes it
 * has to restore it, or later tests would report elsewhere.
 */
#include "common/obd/palmerrmsg.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/reportcapture.h"

namespace quillon {
namespace {

using test::ReportCapture;

TEST(ReportError, DefaultWritesModuleLineAndTextToStandardError)
{
    const ReportHandler previous = setReportHandler(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reportError("common/obd/obd", 123, "Bad response"), -1);
    // A null module and a null text are both written as empty, and the line number keeps its sign,
    // which gives ":-4: " and a line end.
    EXPECT_EQ(reportError(nullptr, -4, nullptr), -1);
    const std::string written = testing::internal::GetCapturedStderr();
    setReportHandler(previous);
    EXPECT_EQ(written, "common/obd/obd:123: Bad response\n:-4: \n");
}

TEST(ReportError, InstalledHandlerReceivesEveryReportAndIsReplacedInTurn)
{
    const ReportHandler defaultHandler = setReportHandler(nullptr);
    {
        ReportCapture capture;
        EXPECT_EQ(reportError("common/obd/pidinfo", 7, "first"), -1);
        EXPECT_EQ(reportError("common/sio/sio", 8, "second"), -1);
        // An ASSERT, because the next lines index both elements.
        ASSERT_EQ(ReportCapture::reports().size(), 2U);
        EXPECT_EQ(ReportCapture::reports()[0], "common/obd/pidinfo:7: first");
        EXPECT_EQ(ReportCapture::reports()[1], "common/sio/sio:8: second");

        // setReportHandler hands back the handler it replaces, so it can be put back.
        const ReportHandler capturing = setReportHandler(defaultHandler);
        EXPECT_NE(capturing, defaultHandler);
        testing::internal::CaptureStderr();
        reportError("m", 1, "to the default");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "m:1: to the default\n");
        EXPECT_EQ(setReportHandler(capturing), defaultHandler);
        reportError("m", 2, "captured again");
        EXPECT_EQ(ReportCapture::messages().back(), "captured again");
    }
    // The capture put the default back.
    testing::internal::CaptureStderr();
    reportError("m", 3, "default once more");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "m:3: default once more\n");
}

} // namespace
} // namespace quillon
