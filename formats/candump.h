#pragma once

// The CAN log format of candump -l (and of canplayer, log2asc and python-can's
// CanutilsLogReader): one line per frame, "(SECONDS.MICROSECONDS) can0 ID#DATA", the
// identifier in three uppercase hexadecimal digits (11 bits) or eight (29 bits), the data as
// two uppercase digits a byte, lines ended by "\n". The direction is not written.

#include "formats/canlog.h"

namespace quillon {

class CandumpWriter : public CanLogWriter {
public:
    void frame(OutputFile& out, const CanFrame& frame, std::int64_t microseconds) override;
};

} // namespace quillon
