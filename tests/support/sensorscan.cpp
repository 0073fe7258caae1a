#include "tests/support/sensorscan.h"

#include "tests/support/livedatarecording.h"
#include "tests/support/obdframes.h"

namespace quillon::testsupport {

ComLog& vpwSensorScan(ComLog& log)
{
    constexpr std::uint8_t unit = kSensorScanAddress;
    return log.send(vpwRequest({0x09, 0x02}))
        .receive(olderAnswer(kVpwResponse, unit, {0x49, 0x02, 0x01, 0x00, 0x00, 0x00, '1'}))
        .receive(olderAnswer(kVpwResponse, unit, {0x49, 0x02, 0x02, 'M', '8', 'G', 'D'}))
        .receive(olderAnswer(kVpwResponse, unit, {0x49, 0x02, 0x03, 'M', '9', 'A', 'X'}))
        .receive(olderAnswer(kVpwResponse, unit, {0x49, 0x02, 0x04, 'K', 'P', '0', '4'}))
        .receive(olderAnswer(kVpwResponse, unit, {0x49, 0x02, 0x05, '2', '7', '8', '8'}))
        .send(vpwRequest({0x05, 0x01, 0x01}))
        .receive(olderAnswer(kVpwResponse, unit, {0x45, 0x01, 0x01, 0xA0}))
        .send(vpwRequest({0x05, 0x05, 0x01}))
        .receive(olderAnswer(kVpwResponse, unit, {0x45, 0x05, 0x01, 0x19, 0x0A, 0x32}))
        .send(vpwRequest({0x05, 0x00, 0x01}))
        .receive(olderAnswer(kVpwResponse, unit, {0x45, 0x00, 0x01, 0x3F, 0x00, 0x00, 0x00}))
        .send(vpwRequest({0x08, 0x01}))
        .receive(olderAnswer(kVpwResponse, unit, {0x48, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04}))
        .send(vpwRequest({0x08, 0x02}))
        .receive(olderAnswer(kVpwResponse, unit, {0x7F, 0x08, 0x22}));
}

} // namespace quillon::testsupport
