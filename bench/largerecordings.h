#pragma once

// The largest recordings a handheld can hold, made with the recording builder: runs and a
// communication log of up to 65535 records, and a live-data log of any number of samples that
// mixes VPW, KWP and CAN single and multi-frame answers over the whole PID table.

#include <cstddef>
#include <cstdint>

#include "tests/support/pdbbuilder.h"

namespace quillon::bench {

inline constexpr std::uint16_t kMostRecords = 65535;
inline constexpr std::size_t kMostLiveSamples = 1000000;

testsupport::Bytes largePowerTorqueRun(std::uint16_t records);
testsupport::Bytes largeAccelerationRun(std::uint16_t records);
testsupport::Bytes largeCommunicationLog(std::uint16_t records);
testsupport::Bytes largeLiveDataLog(std::size_t samples);

} // namespace quillon::bench
