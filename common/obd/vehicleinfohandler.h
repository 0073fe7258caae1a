#pragma once

#include "common/obd/modehandler.h"

namespace quillon {

// Vehicle information (0x49).
class VehicleInfoHandler : public ModeHandler {
};

} // namespace quillon
