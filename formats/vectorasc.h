#pragma once

// Vector's ASC text log, laid out as log2asc of the can-utils writes it for a candump file of
// one interface: a banner at the first frame (the date of that frame in local time, as the C
// library's ctime writes it, then "base hex  timestamps absolute" and "no internal events
// logged"), then one line per frame: its time in seconds from the first frame, channel 1, the
// identifier in uppercase hexadecimal (with an "x" after a 29-bit one), "Rx", "d", the number
// of data bytes and the bytes. A log without CAN frames is an empty file, as log2asc leaves it.

#include <cstdint>
#include <string>

#include "formats/canlog.h"

namespace quillon {

class VectorAscWriter : public CanLogWriter {
public:
    void frame(OutputFile& out, const CanFrame& frame, std::int64_t microseconds) override;

private:
    bool started_ = false;
    std::int64_t startMicroseconds_ = 0;
};

// The date of the banner for a time in seconds from the epoch: ctime's form in local time,
// "Tue Nov 14 22:13:20 2023".
std::string ascBannerDate(std::int64_t seconds);

} // namespace quillon
