#pragma once

// Communication-log pieces for the recording builder: the 34-byte AppInfo block and the
// 24-byte record of one logged frame.
//
//     Bytes file = PdbBuilder()
//                      .type(5)
//                      .appInfo(comLogAppInfoBlock("Log", 100))
//                      .addRecord(comLogRecord(true, 1234, {0x2D, 0x02, 0x05}))
//                      .build();

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "tests/support/pdbbuilder.h"

namespace quillon::testsupport {

inline constexpr std::uint32_t kComLogType = 5;

// The rate and the title in its 32-byte field (a title of 32 bytes or more has no NUL).
Bytes comLogAppInfoBlock(std::string_view title, std::uint16_t ticksPerSecond);

// A frame record: isSend, the padding byte, ticks, the length and 16 data bytes. The data are
// the given bytes followed by fill; length is the number of given bytes unless one is stated.
struct ComLogFrame {
    std::uint8_t isSend = 0;
    std::uint32_t ticks = 0;
    Bytes bytes;
    std::optional<std::uint16_t> length;
    std::uint8_t fill = 0;
    std::uint8_t padding = 0;
};
Bytes comLogRecord(const ComLogFrame& frame);
Bytes comLogRecord(bool isSend, std::uint32_t ticks, std::initializer_list<std::uint8_t> bytes);

} // namespace quillon::testsupport
