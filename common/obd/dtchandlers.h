#pragma once

#include "common/obd/modehandler.h"

namespace quillon {

// Stored trouble codes (0x43, 0x53).
class StoredDtcHandler : public ModeHandler {
};

// Pending trouble codes (0x47): decoded as stored codes, reported through onPendingDtc.
class PendingDtcHandler : public StoredDtcHandler {
};

// Acknowledgement of a clear request (0x44, 0x54).
class ClearDtcHandler : public ModeHandler {
};

// Trouble code with its status (0x57).
class DtcStatusHandler : public ModeHandler {
};

// Trouble codes by status (0x58).
class DtcByStatusHandler : public ModeHandler {
};

} // namespace quillon
