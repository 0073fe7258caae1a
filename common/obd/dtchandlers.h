#pragma once

#include <cstdint>

#include "common/obd/modehandler.h"
#include "common/obd/obdrecords.h"

namespace quillon {

// Stored trouble codes (0x43, 0x53). On CAN every two-byte code of the message becomes its own
// record; an older-protocol message gives one record of up to three codes, the list ending at
// the first zero pair.
class StoredDtcHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;

    // Passes one record to onStoredDtc.
    virtual void notify(const DtcRecord& record);
};

// Pending trouble codes (0x47): decoded as stored codes, reported through onPendingDtc.
class PendingDtcHandler : public StoredDtcHandler {
public:
    // Passes a field-by-field copy of the record to onPendingDtc.
    void notify(const DtcRecord& record) override;
};

// Acknowledgement of a clear request (0x44, 0x54): one record whatever the length.
class ClearDtcHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;
};

// Trouble code with its status (0x57): code high, code low, status. One record per code.
class DtcStatusHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;

    // Passes one record to onDtcStatus.
    virtual void notify(const DtcStatusRecord& record);
};

// Trouble codes by status (0x58): count, then code high, code low, status. One record per code,
// carrying the count.
class DtcByStatusHandler : public ModeHandler {
public:
    int handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
               std::int32_t timeStamp, std::int32_t protocol) override;

    // Passes one record to onDtcByStatus.
    virtual void notify(const DtcStatusRecord& record);
};

} // namespace quillon
