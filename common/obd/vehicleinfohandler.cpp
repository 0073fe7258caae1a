#include "common/obd/vehicleinfohandler.h"

#include <cstddef>
#include <iterator>
#include <cstring>

#include "common/obd/messagebytes.h"
#include "common/obd/obdrecords.h"
#include "common/sio/sio.h"

namespace quillon {

namespace {

// Bytes per item by info type, on CAN and on the older protocols; 0 refuses the message.
struct InfoItemSize {
    std::uint8_t can;
    std::uint8_t other;
};

constexpr InfoItemSize kItemSizes[] = {
    {4, 4},  // 0x00 support bitmap
    {0, 1},  // 0x01 message count
    {17, 4}, // 0x02 vehicle identification number
    {0, 1},  // 0x03 message count
    {16, 4}, // 0x04 calibration identifier
    {0, 1},  // 0x05 message count
    {4, 4},  // 0x06 calibration verification number
    {0, 1},  // 0x07 message count
    {2, 2},  // 0x08 in-use performance tracking counter
};

std::size_t itemSize(std::uint8_t infoType, bool isCan)
{
    if (infoType >= std::size(kItemSizes)) {
        return 0;
    }
    return isCan ? kItemSizes[infoType].can : kItemSizes[infoType].other;
}

std::int32_t bigEndian(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return static_cast<std::int32_t>(value);
}

// Item texts of up to 17 characters and their terminator.
static_assert(sizeof(VehicleInfoRecord::itemData) > 17);

void decodeItem(VehicleInfoRecord& record, const std::uint8_t* item, std::size_t size)
{
    switch (record.infoType) {
    case 0x00:
        std::memcpy(record.itemData, item, 4); // raw support bytes, no terminator
        break;
    case 0x02:
        if (record.isCan == 0 && record.messageNumber == 1) {
            // The first message of the number has three filler bytes before its one character.
            record.itemData[0] = item[3];
            record.itemData[1] = 0;
            break;
        }
        [[fallthrough]];
    case 0x04:
        std::memcpy(record.itemData, item, size);
        record.itemData[size] = 0;
        break;
    case 0x06:
        record.itemValue = bigEndian(item, 4);
        break;
    case 0x08:
        record.itemValue = bigEndian(item, 2);
        break;
    default: // message counts: the count stands in messageNumber and itemValue
        break;
    }
}

} // namespace

int VehicleInfoHandler::handle(const std::uint8_t* message, std::uint16_t length, std::uint8_t ecu,
                               std::int32_t timeStamp, std::int32_t protocol)
{
    if (length > kMaxMessageLength) {
        return 1;
    }
    const MessageBytes bytes(message, length);
    if (bytes.length() < 2) {
        return 1; // no info type
    }
    const bool isCan = isCanProtocol(protocol);
    auto record = newRecord<VehicleInfoRecord>(9, ecu, timeStamp);
    record.infoType = bytes[1];
    record.isCan = isCan ? 1 : 0;

    const std::size_t size = itemSize(record.infoType, isCan);
    if (size == 0) {
        return 1;
    }
    // On CAN a count of data items follows the info type, except for the support bitmaps
    // (multiples of 0x20), which are one item right after it: their third byte is the first
    // bitmap byte, not a count, so a bitmap starting with 0x00 is still delivered. The older
    // protocols carry a message number there instead, and one item per message (two for the
    // counters of 0x08).
    const bool bitmap = record.infoType % 0x20 == 0;
    std::size_t count = 1;
    std::size_t position = 3;
    if (isCan) {
        count = bitmap ? 1 : bytes[2];
        position = bitmap ? 2 : 3;
    } else if (record.infoType == 0x08) {
        count = 2;
    }

    bool decoded = false;
    for (std::size_t index = 1; index <= count && bytes.holds(position, size); ++index) {
        record.itemIndex = static_cast<std::uint8_t>(index);
        if (isCan) {
            record.messageNumber = 1;
        } else {
            record.messageNumber = bytes[2];
            record.itemValue = static_cast<std::int8_t>(bytes[2]);
        }
        decodeItem(record, message + position, size);
        position += size;
        decoded = true;
        if (listener_ != nullptr) {
            listener_->onVehicleInfo(&record);
        }
    }
    return decoded ? 0 : 1;
}

} // namespace quillon
