#pragma once

// A scan over VPW that holds the findings only the older protocols give: the engine unit at
// address 10 sends its VIN in five answers (1M8GDM9AXKP042788), three oxygen-sensor tests of
// sensor 1 (the rich to lean threshold, 0.8 V; the rich to lean switch time, 0.1 s within
// 0.04 and 0.2; the answer of which tests it has, 3F000000) and two control answers (TID 1 with
// the data 00 01 02 03 04, and the refusal 0x22 of the question for TID 2).
//
//     ComLog log;
//     vpwSensorScan(log).send(vpwRequest({0x04}));

#include "tests/support/comlogrecords.h"

namespace quillon::testsupport {

inline constexpr std::uint8_t kSensorScanAddress = 0x10;

ComLog& vpwSensorScan(ComLog& log);

} // namespace quillon::testsupport
