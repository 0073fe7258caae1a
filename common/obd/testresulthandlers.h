#pragma once

#include "common/obd/modehandler.h"

namespace quillon {

// Oxygen-sensor monitoring results (0x45).
class O2SensorHandler : public ModeHandler {
};

// On-board monitoring test results (0x46).
class MonitorHandler : public ModeHandler {
};

// Control of an on-board system (0x48, and the negative response 0x7F 0x08).
class ControlHandler : public ModeHandler {
};

} // namespace quillon
