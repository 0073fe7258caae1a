#pragma once

#include "common/obd/obdrecords.h"

namespace quillon {

struct PidValue;

// Receives everything the decoder decodes. The slot order is fixed: a listener implements
// exactly this table. Each record lives only for the duration of the call.
class ObdListener {
public:
    virtual ~ObdListener() = default;
    virtual void onDtcByStatus(const DtcStatusRecord* record) = 0;
    virtual void onDtcStatus(const DtcStatusRecord* record) = 0;
    virtual void onVehicleInfo(const VehicleInfoRecord* record) = 0;
    virtual void onControlResult(const ControlRecord* record) = 0;
    virtual void onPendingDtc(const DtcRecord* record) = 0;
    virtual void onMonitorResult(const MonitorRecord* record) = 0;
    virtual void onO2SensorResult(const O2SensorRecord* record) = 0;
    virtual void onClearDtc(const ClearDtcRecord* record) = 0;
    virtual void onStoredDtc(const DtcRecord* record) = 0;
    virtual void onFreezeFrame(const PidValue* value) = 0;
    virtual void onCurrentData(const PidValue* value) = 0;
};

} // namespace quillon
