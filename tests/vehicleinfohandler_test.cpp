#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/obd/obd.h"
#include "common/obd/vehicleinfohandler.h"
#include "tests/obdrecordlistener.h"

namespace quillon {
namespace {

using namespace obdtest;

struct Item {
    std::uint8_t itemIndex;
    std::uint8_t messageNumber;
    Bytes itemData; // the whole of it is compared; the rest of the 20 bytes are zero
    std::int32_t itemValue;
};

VehicleInfoRecord info(std::uint8_t infoType, bool isCan, const Item& item)
{
    auto r = newRecord<VehicleInfoRecord>(9, kEcu, kTimeStamp);
    r.infoType = infoType;
    r.itemIndex = item.itemIndex;
    r.messageNumber = item.messageNumber;
    r.isCan = isCan ? 1 : 0;
    putBytes(r.itemData, item.itemData);
    r.itemValue = item.itemValue;
    return r;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

struct InfoCase {
    const char* what;
    std::vector<std::int32_t> protocols;
    std::vector<Bytes> messages; // sent one after another
    Route route;
    std::uint8_t infoType;
    std::vector<Item> expected;
};

class VehicleInfoHandlerTest : public ::testing::Test {
protected:
    Obd obd;
};

TEST_F(VehicleInfoHandlerTest, ItemsByInfoTypeAndProtocol)
{
    const std::string vin = "1G1JC5444R7252367";
    const std::string cal1 = "JMB*36761500    ";
    const std::string cal2 = "ABCDEFGHIJKLMNOP";
    const std::vector<InfoCase> cases = {
        {"CAN: the whole identification number in one item", kCanProtocols,
         {concat({{0x49, 0x02, 0x01}, text(vin)})}, Route::Message, 0x02,
         {{1, 1, concat({text(vin), {0x00}}), 0}}},
        {"older protocols: the number in five messages",
         kOlderProtocols,
         {{0x49, 0x02, 0x01, 0x00, 0x00, 0x00, '1'},
          concat({{0x49, 0x02, 0x02}, text("G1JC")}),
          concat({{0x49, 0x02, 0x03}, text("5444")}),
          concat({{0x49, 0x02, 0x04}, text("R725")}),
          concat({{0x49, 0x02, 0x05}, text("2367")})},
         Route::Frame, 0x02,
         {{1, 1, text("1"), 1}, {1, 2, text("G1JC"), 2}, {1, 3, text("5444"), 3}, {1, 4, text("R725"), 4},
          {1, 5, text("2367"), 5}}},
        {"CAN: two calibration identifiers of 16 characters", kCanProtocols,
         {concat({{0x49, 0x04, 0x02}, text(cal1), text(cal2)})}, Route::Message, 0x04,
         {{1, 1, text(cal1), 0}, {2, 1, text(cal2), 0}}},
        {"older protocols: four characters of a calibration identifier", kOlderProtocols,
         {concat({{0x49, 0x04, 0x03}, text("3676")})}, Route::Frame, 0x04, {{1, 3, text("3676"), 3}}},
        {"CAN: verification numbers as unsigned 32-bit numbers", kCanProtocols,
         {{0x49, 0x06, 0x02, 0x17, 0x91, 0xBC, 0x82, 0xDE, 0xAD, 0xBE, 0xEF}}, Route::Message, 0x06,
         {{1, 1, {}, 0x1791BC82}, {2, 1, {}, static_cast<std::int32_t>(0xDEADBEEFU)}}},
        {"older protocols: a verification number replaces the message number", kOlderProtocols,
         {{0x49, 0x06, 0x01, 0x00, 0x00, 0x12, 0x34}}, Route::Frame, 0x06, {{1, 1, {}, 0x1234}}},
        {"older protocols: two in-use counters per message", kOlderProtocols,
         {{0x49, 0x08, 0x01, 0x00, 0x10, 0x00, 0x20}}, Route::Frame, 0x08,
         {{1, 1, {}, 16}, {2, 1, {}, 32}}},
        {"CAN: in-use counters up to the count", kCanProtocols,
         {{0x49, 0x08, 0x03, 0xFF, 0xFF, 0x00, 0x01, 0x12, 0x34}}, Route::Message, 0x08,
         {{1, 1, {}, 65535}, {2, 1, {}, 1}, {3, 1, {}, 0x1234}}},
        {"CAN: message counts are refused", kCanProtocols, {{0x49, 0x01, 0x05}}, Route::Frame, 0x01, {}},
        {"older protocols: a message count stands in the message number", kOlderProtocols,
         {{0x49, 0x01, 0x05}}, Route::Frame, 0x01, {{1, 5, {}, 5}}},
        {"older protocols: a message number above 0x7F is sign-extended", kOlderProtocols,
         {{0x49, 0x07, 0xFF}}, Route::Frame, 0x07, {{1, 0xFF, {}, -1}}},
        {"info type 0x09 is refused", kAllProtocols, {{0x49, 0x09, 0x01, 0x00, 0x01}}, Route::Frame, 0x09, {}},
        {"info type 0x0A is refused", kAllProtocols, {{0x49, 0x0A, 0x01, 0x00, 0x01}}, Route::Frame, 0x0A, {}},
        {"CAN: the count announces two numbers, one is there", kCanProtocols,
         {concat({{0x49, 0x02, 0x02}, text(vin)})}, Route::Message, 0x02,
         {{1, 1, concat({text(vin), {0x00}}), 0}}},
        {"CAN: a number cut by the length is not read", kCanProtocols,
         {concat({{0x49, 0x02, 0x01}, text(vin.substr(0, 16))})}, Route::Message, 0x02, {}},
        {"CAN: a count of 0", kCanProtocols, {{0x49, 0x06, 0x00, 0x01, 0x02, 0x03, 0x04}}, Route::Frame, 0x06, {}},
        {"CAN: the support bitmap follows the info type", kCanProtocols,
         {{0x49, 0x00, 0x55, 0x40, 0x00, 0x00}}, Route::Frame, 0x00, {{1, 1, {0x55, 0x40, 0x00, 0x00}, 0}}},
        {"CAN: a support bitmap whose first byte is zero is still one item", kCanProtocols,
         {{0x49, 0x00, 0x00, 0x40, 0x00, 0x01}}, Route::Frame, 0x00, {{1, 1, {0x00, 0x40, 0x00, 0x01}, 0}}},
        {"older protocols: the support bitmap follows the message number", kOlderProtocols,
         {{0x49, 0x00, 0x01, 0x55, 0x40, 0x00, 0x01}}, Route::Frame, 0x00,
         {{1, 1, {0x55, 0x40, 0x00, 0x01}, 1}}},
        {"older protocols: a piece cut by the length is not read", kOlderProtocols,
         {{0x49, 0x02, 0x02, 'G', '1'}}, Route::Message, 0x02, {}},
        {"a message without its info type", kCanProtocols, {{0x49}}, Route::Message, 0x00, {}},
    };
    for (const InfoCase& c : cases) {
        for (const std::int32_t protocol : c.protocols) {
            SCOPED_TRACE(std::string(c.what) + ", " + protocolName(protocol));
            const RecordingObdListener seen = decode(obd, protocol, c.messages, c.route);
            std::vector<VehicleInfoRecord> expected;
            for (const Item& item : c.expected) {
                expected.push_back(info(c.infoType, protocol >= 5, item));
            }
            EXPECT_EQ(seen.vehicleInfo, expected);
            EXPECT_EQ(seen.total(), expected.size());
        }
    }
}

TEST_F(VehicleInfoHandlerTest, OverlongMessagesAreRefused)
{
    // The count says 127 counters of 0x0101; 256 bytes hold 126.
    Bytes counters(256, 0x01);
    counters[0] = 0x49;
    counters[1] = 0x08;
    counters[2] = 0x7F;
    RecordingObdListener seen;
    obd.setListener(&seen);
    send(obd, kCan, counters, Route::Message);
    ASSERT_EQ(seen.vehicleInfo.size(), 126U); // 3 + 126 * 2 = 255; the 127th would end at 257
    EXPECT_EQ(seen.vehicleInfo.back().itemIndex, 126);
    EXPECT_EQ(seen.vehicleInfo.back().itemValue, 0x0101);
    counters.push_back(0x01);
    send(obd, kCan, counters, Route::Message);
    EXPECT_EQ(seen.vehicleInfo.size(), 126U);
}

TEST(VehicleInfoHandlerResultTest, DecodedWhenAnItemWasDelivered)
{
    struct ResultCase {
        std::int32_t protocol;
        Bytes message;
        int result;
    };
    const std::vector<ResultCase> cases = {
        {kCan, {0x49, 0x06, 0x01, 0x00, 0x00, 0x00, 0x01}, 0},
        {kCan, {0x49, 0x06, 0x01, 0x00, 0x00, 0x00}, 1},
        {kCan, {0x49, 0x01, 0x01}, 1},
        {kVpw, {0x49, 0x01, 0x01, 0x00}, 0},
        {kVpw, {0x49, 0x01, 0x01}, 1}, // the count item lies beyond the length
        {kVpw, {0x49, 0x09, 0x01, 0x00}, 1},
    };
    for (const ResultCase& c : cases) {
        VehicleInfoHandler handler; // no listener: decoded all the same
        EXPECT_EQ(handler.handle(c.message.data(), static_cast<std::uint16_t>(c.message.size()), kEcu,
                                 kTimeStamp, c.protocol),
                  c.result)
            << protocolName(c.protocol) << " " << hexBytes(c.message.data(), c.message.size());
    }
}

} // namespace
} // namespace quillon
