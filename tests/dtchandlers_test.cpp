/*
 * Feeds raw answer bytes to the trouble-code decoding and compares the records that come out.
 * Tables pair a message with the records expected from it, and decode() runs the message through
 * an Obd under each listed protocol and returns what was received. The helpers dtc() and
 * dtcStatus() build the expected records with a shared ECU and time stamp. Totals are compared as
 * well as lists, so a record sent to a wrong callback is noticed. The last test calls the handlers
 * directly for their return values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/obd/dtchandlers.h"
#include "common/obd/obd.h"
#include "tests/obdrecordlistener.h"

namespace quillon {
namespace {

using namespace obdtest;

// The mode is the request's number, not the first message byte: an answer starting with 0x43 is
// recorded as 0x03, that is 0x43 - 0x40. Texts left out stay empty, which is how a record with
// fewer than three codes is expected to look.
DtcRecord dtc(std::uint8_t mode, const char* text1 = "", const char* text2 = "", const char* text3 = "")
{
    auto r = newRecord<DtcRecord>(mode, kEcu, kTimeStamp);
    put(r.dtcText1, text1);
    put(r.dtcText2, text2);
    put(r.dtcText3, text3);
    return r;
}

// The meaning of codeInfo depends on the service: for 0x17 it is the status byte that follows the
// code, for 0x18 the count byte of the message.
DtcStatusRecord dtcStatus(std::uint8_t service, const char* text, std::uint8_t codeInfo)
{
    DtcStatusRecord r;
    r.service = service;
    r.ecu = kEcu;
    r.timeStamp = kTimeStamp;
    put(r.dtcText, text);
    r.codeInfo = codeInfo;
    return r;
}

class DtcHandlersTest : public ::testing::Test {
protected:
    void SetUp() override { obd.setListener(&listener); }

    Obd obd;
    RecordingObdListener listener;
};

// Stored and pending codes: which callback gets which records.
struct DtcCase {
    const char* what;
    std::vector<std::int32_t> protocols;
    Bytes message;
    Route route;
    std::vector<DtcRecord> stored;
    std::vector<DtcRecord> pending;
};

// A zero pair is treated differently by the two layouts. On older protocols it ends the list,
// though the record is still delivered, empty if the first pair is zero. On CAN it takes up a
// place in the count and gives an empty record.
TEST_F(DtcHandlersTest, StoredAndPendingCodes)
{
    // The top two bits of a pair choose the letter (00 P, 01 C, 10 B, 11 U) and the other 14 are
    // printed as four hex digits: 0xC1 0x23 is 11 followed by 0x0123, so U0123. Older protocols
    // have up to three pairs right after the service byte, gathered in one record, and an eighth
    // byte such as 0x99 is ignored. CAN puts a count first and gives one record per code; the
    // count and the message length both limit how many are read.
    const std::vector<DtcCase> cases = {
        {"a service 0x13 answer is a stored code", kOlderProtocols,
         {0x53, 0x01, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00}, Route::Frame, {dtc(0x13, "P0133")}, {}},
        {"a pending code goes to its own callback", kOlderProtocols,
         {0x47, 0x01, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00}, Route::Frame, {}, {dtc(0x07, "P0133")}},
        {"up to three codes in one record", kOlderProtocols,
         {0x43, 0x01, 0x33, 0x02, 0x17, 0xC1, 0x23, 0x99}, Route::Frame,
         {dtc(0x03, "P0133", "P0217", "U0123")}, {}},
        {"two codes, then the zero pair", kOlderProtocols,
         {0x43, 0x01, 0x33, 0x02, 0x17, 0x00, 0x00}, Route::Frame, {dtc(0x03, "P0133", "P0217")}, {}},
        {"the list ends at the first zero pair", kOlderProtocols,
         {0x43, 0x00, 0x00, 0x01, 0x33, 0x00, 0x00}, Route::Frame, {dtc(0x03)}, {}},
        {"a zero second pair hides the third", kOlderProtocols,
         {0x43, 0x01, 0x33, 0x00, 0x00, 0x02, 0x17}, Route::Frame, {dtc(0x03, "P0133")}, {}},
        {"every code kind", kOlderProtocols, {0x47, 0x41, 0x00, 0x80, 0x01, 0x3F, 0xFF}, Route::Frame,
         {}, {dtc(0x07, "C0100", "B0001", "P3FFF")}},
        {"CAN: each code is its own record", kCanProtocols, {0x43, 0x02, 0x01, 0x33, 0x02, 0x17},
         Route::Frame, {dtc(0x03, "P0133"), dtc(0x03, "P0217")}, {}},
        {"CAN: service 0x13", kCanProtocols, {0x53, 0x01, 0xC1, 0x23}, Route::Frame,
         {dtc(0x13, "U0123")}, {}},
        {"CAN: pending codes", kCanProtocols, {0x47, 0x03, 0x01, 0x33, 0x02, 0x17}, Route::Frame, {},
         {dtc(0x07, "P0133"), dtc(0x07, "P0217")}},
        {"CAN: count 0 gives nothing", kCanProtocols, {0x43, 0x00, 0x01, 0x33}, Route::Frame, {}, {}},
        {"CAN: a zero code within the count is an empty record", kCanProtocols,
         {0x43, 0x02, 0x00, 0x00, 0x01, 0x33}, Route::Frame, {dtc(0x03), dtc(0x03, "P0133")}, {}},
        {"CAN: a count larger than the codes present", kCanProtocols,
         {0x43, 0x05, 0x01, 0x33, 0x02, 0x17}, Route::Message,
         {dtc(0x03, "P0133"), dtc(0x03, "P0217")}, {}},
        {"CAN: a code cut by the length is not read", kCanProtocols, {0x43, 0x02, 0x01, 0x33, 0x02},
         Route::Message, {dtc(0x03, "P0133")}, {}},
        {"CAN: a message without its count byte", kCanProtocols, {0x43}, Route::Message, {}, {}},
        {"CAN: only the codes up to the count", kCanProtocols,
         {0x43, 0x01, 0x01, 0x33, 0x02, 0x17}, Route::Frame, {dtc(0x03, "P0133")}, {}},
        {"older protocol, a message shorter than its layout", kOlderProtocols,
         {0x43, 0x01, 0x33, 0x02, 0x17}, Route::Message, {dtc(0x03, "P0133", "P0217")}, {}},
        {"older protocol, a byte beyond the length reads as zero", kOlderProtocols,
         {0x43, 0x01, 0x33, 0x02}, Route::Message, {dtc(0x03, "P0133", "P0200")}, {}},
        {"older protocol, one byte", kOlderProtocols, {0x47}, Route::Message, {}, {dtc(0x07)}},
    };
    for (const DtcCase& c : cases) {
        for (const std::int32_t protocol : c.protocols) {
            SCOPED_TRACE(std::string(c.what) + ", " + protocolName(protocol));
            const RecordingObdListener seen = decode(obd, protocol, {c.message}, c.route);
            EXPECT_EQ(seen.storedDtcs, c.stored);
            EXPECT_EQ(seen.pendingDtcs, c.pending);
            // The sum leaves no room for a duplicate or for a call to another callback.
            EXPECT_EQ(seen.total(), c.stored.size() + c.pending.size());
        }
    }
}

TEST_F(DtcHandlersTest, CanMessagesUpToTheLongestAreDecodedLongerOnesRefused)
{
    // 0x43, count 127 and 127 codes: 256 bytes, the longest message decoded.
    Bytes longest = {0x43, 127};
    std::vector<DtcRecord> expected;
    // Counting from 1 gives the codes P0101 to P017F, all different, so a lost or swapped record
    // shows up.
    for (int i = 0; i < 127; ++i) {
        longest.push_back(0x01);
        longest.push_back(static_cast<std::uint8_t>(i + 1));
        char text[6];
        std::snprintf(text, sizeof text, "P01%02X", i + 1);
        expected.push_back(dtc(0x03, text));
    }
    send(obd, kCan, longest, Route::Message);
    EXPECT_EQ(listener.storedDtcs, expected);

    // One more byte makes 257, past the limit even though the count and the codes are unchanged.
    Bytes tooLong = longest;
    tooLong.push_back(0x00);
    // These first bytes cover stored codes, pending codes and the two services with an extra byte;
    // VPW is tried too, because the limit doesn't depend on the layout.
    for (const std::uint8_t service : {0x43, 0x47, 0x57, 0x58}) {
        for (const std::int32_t protocol : {kCan, kVpw}) {
            tooLong[0] = service;
            const RecordingObdListener seen = decode(obd, protocol, {tooLong}, Route::Message);
            EXPECT_EQ(seen.total(), 0U) << "service " << int(service) << ", " << protocolName(protocol);
        }
    }
}

// The two services whose codes carry one more byte.
struct DtcStatusCase {
    const char* what;
    std::vector<std::int32_t> protocols;
    Bytes message;
    Route route;
    std::vector<DtcStatusRecord> status;   // onDtcStatus
    std::vector<DtcStatusRecord> byStatus; // onDtcByStatus
};

TEST_F(DtcHandlersTest, CodesWithStatus)
{
    // Items are three bytes, two for the code and one more. For 0x57 that third byte is the
    // status, and an older protocol has no count, so 0x57 0x01 0x33 0x24 is P0133 with status
    // 0x24. For 0x58 the byte after the service goes into codeInfo and the item's third byte is
    // dropped: a count of 2 with two codes gives 0x02 twice. On CAN an incomplete item at the end
    // is left out, while a 0x57 on an older protocol that ends after its code gets status 0.
    const std::vector<DtcStatusCase> cases = {
        {"0x57 on CAN: code and status after the count", kCanProtocols,
         {0x57, 0x01, 0x01, 0x33, 0x24}, Route::Frame, {dtcStatus(0x17, "P0133", 0x24)}, {}},
        {"0x57 on an older protocol: code and status after the service", kOlderProtocols,
         {0x57, 0x01, 0x33, 0x24, 0x77}, Route::Frame, {dtcStatus(0x17, "P0133", 0x24)}, {}},
        {"0x57 on CAN: two codes", kCanProtocols, {0x57, 0x02, 0x01, 0x33, 0x24, 0xC1, 0x23, 0x08},
         Route::Message, {dtcStatus(0x17, "P0133", 0x24), dtcStatus(0x17, "U0123", 0x08)}, {}},
        {"0x57: a zero code has no text but its status", kCanProtocols,
         {0x57, 0x01, 0x00, 0x00, 0x2F}, Route::Frame, {dtcStatus(0x17, "", 0x2F)}, {}},
        {"0x57 on CAN: an item cut by the length", kCanProtocols,
         {0x57, 0x02, 0x01, 0x33, 0x24, 0xC1, 0x23}, Route::Message, {dtcStatus(0x17, "P0133", 0x24)}, {}},
        {"0x57 on CAN: count 0", kCanProtocols, {0x57, 0x00, 0x01, 0x33, 0x24}, Route::Frame, {}, {}},
        {"0x57 on an older protocol, cut after the code", kOlderProtocols, {0x57, 0x01, 0x33},
         Route::Message, {dtcStatus(0x17, "P0133", 0x00)}, {}},
        {"0x58 on KWP: the count is the code information", {kKwp}, {0x58, 0x01, 0x01, 0x33, 0x24},
         Route::Frame, {}, {dtcStatus(0x18, "P0133", 0x01)}},
        {"0x58 on CAN: the same bytes give the same record", kCanProtocols,
         {0x58, 0x01, 0x01, 0x33, 0x24}, Route::Frame, {}, {dtcStatus(0x18, "P0133", 0x01)}},
        {"0x58 on CAN: every code carries the count", kCanProtocols,
         {0x58, 0x02, 0x01, 0x33, 0x24, 0x02, 0x17, 0x25}, Route::Message, {},
         {dtcStatus(0x18, "P0133", 0x02), dtcStatus(0x18, "P0217", 0x02)}},
        {"0x58 on CAN: a count larger than the codes present", kCanProtocols,
         {0x58, 0x09, 0x01, 0x33, 0x24, 0x02}, Route::Message, {}, {dtcStatus(0x18, "P0133", 0x09)}},
        {"0x58: a zero code", kOlderProtocols, {0x58, 0x03, 0x00, 0x00, 0x24}, Route::Frame, {},
         {dtcStatus(0x18, "", 0x03)}},
    };
    for (const DtcStatusCase& c : cases) {
        for (const std::int32_t protocol : c.protocols) {
            SCOPED_TRACE(std::string(c.what) + ", " + protocolName(protocol));
            const RecordingObdListener seen = decode(obd, protocol, {c.message}, c.route);
            EXPECT_EQ(seen.dtcStatus, c.status);
            EXPECT_EQ(seen.dtcByStatus, c.byStatus);
            EXPECT_EQ(seen.total(), c.status.size() + c.byStatus.size());
        }
    }
}

TEST_F(DtcHandlersTest, ClearAcknowledgementsWhateverTheLength)
{
    struct ClearCase {
        std::int32_t protocol;
        Bytes message;
        Route route;
        std::uint8_t service;
    };
    // At 300 bytes this exceeds the 256 that the code-carrying services accept, yet an
    // acknowledgement needs nothing past its first byte and must still be delivered, as service
    // 0x54 - 0x40 = 0x14.
    Bytes longClear(300, 0x00);
    longClear[0] = 0x54;
    const std::vector<ClearCase> cases = {
        {kVpw, {0x44}, Route::Frame, 0x04},
        {kIso, {0x54, 0x11, 0x22}, Route::Frame, 0x14},
        {kCan, {0x44}, Route::Frame, 0x04},
        {kCan, {0x54, 0x00}, Route::Frame, 0x14},
        {kCan, {0x44}, Route::Message, 0x04},
        {kCan, longClear, Route::Message, 0x14},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(protocolName(c.protocol) + ", length " + std::to_string(c.message.size()));
        const RecordingObdListener seen = decode(obd, c.protocol, {c.message}, c.route);
        ClearDtcRecord expected;
        expected.service = c.service;
        expected.ecu = kEcu;
        expected.timeStamp = kTimeStamp;
        EXPECT_EQ(seen.clearDtcs, std::vector<ClearDtcRecord>{expected});
        EXPECT_EQ(seen.total(), 1U);
    }
}

TEST_F(DtcHandlersTest, WithoutAListenerNothingIsDelivered)
{
    // Setting a listener returns the one it replaces. The fixture's object stays alive, so its
    // total can still be read at the end.
    EXPECT_EQ(obd.setListener(nullptr), &listener);
    for (const Bytes& message : {Bytes{0x43, 0x01, 0x33}, Bytes{0x47, 0x01, 0x33}, Bytes{0x44},
                                 Bytes{0x57, 0x01, 0x01, 0x33, 0x24}, Bytes{0x58, 0x01, 0x01, 0x33, 0x24}}) {
        send(obd, kCan, message);
        send(obd, kVpw, message);
    }
    EXPECT_EQ(listener.total(), 0U);
}

// A handler used on its own reports its result: 0 decoded, 1 refused.
TEST(DtcHandlerResultTest, RefusesOnlyOverlongMessages)
{
    // The same message goes to all three handlers in the list below, although its first byte can't
    // suit each of them; the result reflects the length, not the service byte.
    const Bytes message = {0x43, 0x00};
    Bytes overlong(257, 0x00);
    overlong[0] = 0x43;
    StoredDtcHandler stored;
    DtcStatusHandler status;
    DtcByStatusHandler byStatus;
    // Kept out of the list below because an acknowledgement of 257 bytes is accepted: it returns 0
    // where the other three return 1.
    ClearDtcHandler clear;
    for (ModeHandler* handler : std::vector<ModeHandler*>{&stored, &status, &byStatus}) {
        EXPECT_EQ(handler->handle(message.data(), 2, kEcu, kTimeStamp, kCan), 0);
        EXPECT_EQ(handler->handle(message.data(), 2, kEcu, kTimeStamp, kVpw), 0);
        EXPECT_EQ(handler->handle(overlong.data(), 257, kEcu, kTimeStamp, kCan), 1);
    }
    overlong[0] = 0x44;
    EXPECT_EQ(clear.handle(overlong.data(), 257, kEcu, kTimeStamp, kCan), 0);
}

} // namespace
} // namespace quillon
