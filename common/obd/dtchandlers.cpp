#include "common/obd/dtchandlers.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "common/obd/messagebytes.h"
#include "common/obd/pidinfo.h"
#include "common/sio/sio.h"

namespace quillon {

namespace {

// The handlers' working copy of a message: the layout of the older protocols, zeros where the
// message has no byte.
using WorkingCopy = std::array<std::uint8_t, 14>;

// The service a response answers: its first byte with the response bit 0x40 cleared.
std::uint8_t serviceOf(std::uint8_t responseByte)
{
    return static_cast<std::uint8_t>(responseByte & ~0x40);
}

// The trouble-code walk shared by the code handlers. On CAN the message is the service byte,
// the count of codes and the items of itemSize bytes; each item that lies wholly within the
// message, up to the count, is copied behind the service and count bytes and emitted on its
// own. An older-protocol message is copied whole (at most 14 bytes, and never beyond its
// length) and emitted once.
template <typename Emit>
int walkTroubleCodes(const std::uint8_t* message, std::uint16_t length, bool isCan,
                     std::size_t itemSize, Emit emit)
{
    if (length > kMaxMessageLength) {
        return 1;
    }
    const MessageBytes bytes(message, length);
    WorkingCopy msgIn{};
    if (isCan) {
        msgIn[0] = bytes[0];
        msgIn[1] = bytes[1];
        const std::size_t count = bytes[1];
        std::size_t position = 2;
        for (std::size_t taken = 0; taken < count && bytes.holds(position, itemSize); ++taken) {
            bytes.copyTo(position, itemSize, msgIn.data() + 2);
            emit(msgIn);
            position += itemSize;
        }
    } else {
        bytes.copyTo(0, msgIn.size(), msgIn.data());
        emit(msgIn);
    }
    return 0;
}

// On CAN the code of an item follows the count byte; moving bytes 2 to 7 down by one puts it
// right behind the service byte, as the older protocols have it.
void dropCountByte(WorkingCopy& msgIn)
{
    std::memmove(msgIn.data() + 1, msgIn.data() + 2, 6);
    msgIn[7] = 0;
}

bool hasCode(const WorkingCopy& msgIn, std::size_t at)
{
    return msgIn[at] != 0 || msgIn[at + 1] != 0;
}

// The record of a code with one more byte: the code at msgIn[codeAt] (no text for a zero code)
// and the byte at msgIn[infoAt].
DtcStatusRecord statusRecord(const WorkingCopy& msgIn, std::size_t codeAt, std::size_t infoAt,
                             std::uint8_t ecu, std::int32_t timeStamp)
{
    DtcStatusRecord record;
    record.service = serviceOf(msgIn[0]);
    record.ecu = ecu;
    record.timeStamp = timeStamp;
    if (hasCode(msgIn, codeAt)) {
        formatTroubleCode(msgIn.data() + codeAt, record.dtcText);
    }
    record.codeInfo = msgIn[infoAt];
    return record;
}

template <std::size_t N>
void copyCodeText(char (&target)[N], const char (&source)[N])
{
    std::memcpy(target, source, N);
}

} // namespace

int StoredDtcHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                             std::int32_t timeStamp, std::int32_t protocol)
{
    const bool isCan = isCanProtocol(protocol);
    return walkTroubleCodes(message, length, isCan, 2, [&](WorkingCopy& msgIn) {
        if (isCan) {
            dropCountByte(msgIn);
        }
        auto record = newRecord<DtcRecord>(serviceOf(msgIn[0]), ecu, timeStamp);
        // A zero pair ends the list: the texts after it stay empty.
        char* const texts[] = {record.dtcText1, record.dtcText2, record.dtcText3};
        for (std::size_t i = 0; i < 3 && hasCode(msgIn, 1 + 2 * i); ++i) {
            formatTroubleCode(msgIn.data() + 1 + 2 * i, texts[i]);
        }
        notify(record);
    });
}

void StoredDtcHandler::notify(const DtcRecord& record)
{
    if (listener_ != nullptr) {
        listener_->onStoredDtc(&record);
    }
}

void PendingDtcHandler::notify(const DtcRecord& record)
{
    if (listener_ == nullptr) {
        return;
    }
    DtcRecord mode7Data;
    mode7Data.mode = record.mode;
    mode7Data.ecu = record.ecu;
    mode7Data.timeStamp = record.timeStamp;
    copyCodeText(mode7Data.dtcText1, record.dtcText1);
    copyCodeText(mode7Data.dtcText2, record.dtcText2);
    copyCodeText(mode7Data.dtcText3, record.dtcText3);
    listener_->onPendingDtc(&mode7Data);
}

int ClearDtcHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                            std::int32_t timeStamp, std::int32_t protocol)
{
    (void)protocol;
    const MessageBytes bytes(message, length);
    ClearDtcRecord record;
    record.service = serviceOf(bytes[0]); // 0x44: 0x04, 0x54: 0x14
    record.ecu = ecu;
    record.timeStamp = timeStamp;
    if (listener_ != nullptr) {
        listener_->onClearDtc(&record);
    }
    return 0;
}

int DtcStatusHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                             std::int32_t timeStamp, std::int32_t protocol)
{
    const bool isCan = isCanProtocol(protocol);
    return walkTroubleCodes(message, length, isCan, 3, [&](WorkingCopy& msgIn) {
        if (isCan) {
            dropCountByte(msgIn);
        }
        notify(statusRecord(msgIn, 1, 3, ecu, timeStamp)); // code, then its status byte
    });
}

void DtcStatusHandler::notify(const DtcStatusRecord& record)
{
    if (listener_ != nullptr) {
        listener_->onDtcStatus(&record);
    }
}

int DtcByStatusHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                               std::int32_t timeStamp, std::int32_t protocol)
{
    // Service, count, code high, code low, status on every protocol: a CAN item copied in
    // behind the count already stands in this layout.
    return walkTroubleCodes(message, length, isCanProtocol(protocol), 3, [&](WorkingCopy& msgIn) {
        notify(statusRecord(msgIn, 2, 1, ecu, timeStamp)); // the count of codes goes with each
    });
}

void DtcByStatusHandler::notify(const DtcStatusRecord& record)
{
    if (listener_ != nullptr) {
        listener_->onDtcByStatus(&record);
    }
}

} // namespace quillon
