#include "common/sio/sio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/reportcapture.h"

namespace quillon {
namespace {

using test::ReportCapture;

TEST(SerialLink, CanProtocolsAreFiveToEight)
{
    const struct {
        std::int32_t protocol;
        bool can;
    } cases[] = {{-1, false}, {0, false}, {3, false}, {4, false}, {5, true},
                 {6, true},   {7, true},  {8, true},  {9, false}, {255, false}};
    SerialLink own;
    for (const auto& c : cases) {
        EXPECT_EQ(isCanProtocol(c.protocol), c.can) << c.protocol;
        EXPECT_EQ(own.isCanProtocol(c.protocol), c.can) << c.protocol;
    }
}

TEST(SerialLink, ProcessWideLinkIsOneObjectWithItsLockAndProtocolThree)
{
    SerialLink& first = SerialLink::instance();
    EXPECT_EQ(&first, &SerialLink::instance());
    EXPECT_TRUE(first.hasLock());
    EXPECT_EQ(first.protocol(), 3);
    // Its own protocol does not change the answer.
    EXPECT_FALSE(first.isCanProtocol(3));
}

std::unique_ptr<std::mutex> noLock()
{
    return nullptr;
}

TEST(SerialLink, LockThatCannotBeCreatedIsReportedAndNeverEntered)
{
    ReportCapture capture;
    const SerialLink link(noLock);
    ASSERT_EQ(ReportCapture::messages().size(), 1U);
    EXPECT_EQ(ReportCapture::messages()[0], "Serial link lock could not be created");
    EXPECT_EQ(ReportCapture::reports()[0].rfind("common/sio/sio:", 0), 0U);
    EXPECT_FALSE(link.hasLock());
    // Works on without a lock: the answers are the same and nothing is entered.
    EXPECT_TRUE(link.isCanProtocol(6));
    EXPECT_FALSE(link.isCanProtocol(2));
    EXPECT_EQ(link.protocol(), 3);
    EXPECT_EQ(ReportCapture::messages().size(), 1U);
}

TEST(SerialLink, QueriesFromManyThreadsAgree)
{
    SerialLink& link = SerialLink::instance();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&link, &wrong] {
            for (int i = 0; i < 20000; ++i) {
                const std::int32_t protocol = i % 10;
                if (link.isCanProtocol(protocol) != (protocol >= 5 && protocol <= 8)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace quillon
