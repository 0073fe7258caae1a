#include "common/sio/sio.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(SerialLink, CanProtocolsAreFiveToEight)
{
    const struct {
        std::int32_t protocol;
        bool can;
    } cases[] = {{-1, false}, {0, false}, {3, false}, {4, false}, {5, true},
                 {6, true},   {7, true},  {8, true},  {9, false}, {255, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isCanProtocol(c.protocol), c.can) << c.protocol;
    static_assert(isCanProtocol(kProtocolCan29Bit500k) && !isCanProtocol(kProtocolKwp));
}

} // namespace
} // namespace quillon
