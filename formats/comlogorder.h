#pragma once

// The frames of a communication log in the order they were logged. The handheld appends each
// frame as the next record, so the first record is the earliest; the default CSV lists them
// the other way round, newest first.

#include "pdbreader/comlogreader.h"

namespace quillon {

class ComLogTimeOrderReader : public ComLogReader {
public:
    using ComLogReader::ComLogReader;

    // Hands each frame that the file holds whole to take(const ComLogRec&), from the first
    // stored to the last; when the file ends inside the frames, the past-the-end error comes
    // after the last whole one.
    template <typename Take>
    void readFramesInTimeOrder(Take&& take)
    {
        readRecordsForwards<ComLogRec::kSize>(ComLogAppInfo::kSize, [&](const std::uint8_t* bytes) {
            take(ComLogRec::decode(bytes));
        });
    }
};

} // namespace quillon
