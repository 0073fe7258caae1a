#pragma once

#include <cstddef>

#include "common/obd/obdrecords.h"
#include "common/obd/pidinfo.h"

namespace quillon {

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

    // The values of every PID of one mode 2 or mode 1 response, in message order (count is one
    // or more). By default each goes to onFreezeFrame or onCurrentData in turn; a listener that
    // takes a whole response at once overrides these.
    virtual void onFreezeFrameValues(const PidValue* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            onFreezeFrame(values + i);
    }
    virtual void onCurrentDataValues(const PidValue* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            onCurrentData(values + i);
    }
};

// A listener that takes the current data (mode 1 PID values) alone: every other slot does
// nothing.
class CurrentDataListenerBase : public ObdListener {
public:
    void onDtcByStatus(const DtcStatusRecord*) override {}
    void onDtcStatus(const DtcStatusRecord*) override {}
    void onVehicleInfo(const VehicleInfoRecord*) override {}
    void onControlResult(const ControlRecord*) override {}
    void onPendingDtc(const DtcRecord*) override {}
    void onMonitorResult(const MonitorRecord*) override {}
    void onO2SensorResult(const O2SensorRecord*) override {}
    void onClearDtc(const ClearDtcRecord*) override {}
    void onStoredDtc(const DtcRecord*) override {}
    void onFreezeFrame(const PidValue*) override {}
};

} // namespace quillon
