/*
 * Checks how PID data bytes become metric and English texts and thousandths, and how a whole
 * response is split into its entries. Tables of cases feed the parameterised tests: walk() passes
 * a response to decodePidResponse, while convert() calls convertPidValue on bare data bytes. The
 * PidInfo descriptions have a table of their own. The last two tests compare the two paths, so
 * that a walk and a direct conversion of the same bytes must agree. Tests that expect a report, or
 * none, set up a ReportCapture before the calls they watch.
 */
#include "common/obd/pidinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/paramname.h"
#include "tests/reportcapture.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReportCapture;

// The upper four bits pick the first digit and the lower four the second, so 0x9F gives "PID
// 0x9F". A std::uint8_t streamed as it is would come out as a character.
std::string hexPid(std::uint8_t pid)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("PID 0x") + digits[pid >> 4] + digits[pid & 0x0F];
}

// A value as a PID handler prepares it: flag cleared, texts empty, everything else left as it
// happens to be (here a pattern, so that nothing may depend on it).
PidValue preparedValue()
{
    PidValue value;
    // The pattern has to go in first, as it covers the whole struct; the flag and the four
    // terminators are then written over it. Just the first byte of each text is zero here, the
    // rest still holds 0xA5.
    std::memset(&value, 0xA5, sizeof value);
    value.hasEnglish = 0;
    value.englishText[0] = '\0';
    value.metricText[0] = '\0';
    value.auxText[0] = '\0';
    value.auxUnit[0] = '\0';
    return value;
}

// The values a walk gives, as many as it says.
struct Walk {
    // Copies of the decoded values, so they stay valid after the array that walk() decodes into is
    // gone.
    std::vector<PidValue> values;
};

// Runs the walk over a heap copy of exactly `length` bytes of response, so that a read past the
// given length is caught by the address sanitizer, into values that hold a pattern, so that
// nothing may depend on what they held before.
Walk walk(const Bytes& response, std::int32_t protocol, std::uint8_t twoByteFuelTrim = 0,
          std::optional<std::uint16_t> length = std::nullopt, std::uint8_t ecu = 0x10,
          std::int32_t timeStamp = 4321)
{
    // A given length replaces the size of the response, which lets a test cut an entry short: four
    // bytes with a length of 3 hide the last one from the decoder.
    const std::uint16_t n = length.value_or(static_cast<std::uint16_t>(response.size()));
    // make_unique fills the block with zeros, so if the length is more than the response holds,
    // the bytes beyond the response read as zero.
    auto exact = std::make_unique<std::uint8_t[]>(n == 0 ? 1 : n);
    // An empty vector may give a null data(), which memcpy must not be handed even for zero bytes.
    if (!response.empty()) {
        // Copies the smaller of the two sizes, so that neither the response is read nor the block
        // written past its end.
        std::memcpy(exact.get(), response.data(), n < response.size() ? n : response.size());
    }
    // The struct wraps the array because make_unique does not accept an array type of fixed size.
    // Its room for kMostPidEntries values is what the decoder may fill.
    struct Values {
        PidValue at[kMostPidEntries];
    };
    auto values = std::make_unique<Values>();
    std::memset(values->at, 0xA5, sizeof values->at);
    // A length of zero goes with a null pointer, so an empty response also shows that the decoder
    // reads nothing before it looks at the length.
    const std::size_t count = decodePidResponse(values->at, n == 0 ? nullptr : exact.get(), n, ecu, timeStamp,
                                                protocol, twoByteFuelTrim);
    // The returned count decides how many values are copied; it must not exceed kMostPidEntries,
    // or this would read past the array.
    return {std::vector<PidValue>(values->at, values->at + count)};
}

// The two protocols stand for the two ways a response is walked: with 6 the walk goes on from
// entry to entry, with 1 it ends after the first. OlderProtocolsGiveOnePid tries the other
// numbers.
constexpr std::int32_t kCan = 6;
constexpr std::int32_t kIso = 1;

// count must not be more than rawData holds, since nothing here limits it. Tests ask for a byte
// more than the entry had when they want to see that the rest was cleared.
Bytes rawOf(const PidValue& value, std::size_t count)
{
    return Bytes(value.rawData, value.rawData + count);
}

// Fields declared as text can hold raw data bytes, zeros among them, so a string comparison could
// stop too early. Going through std::uint8_t also keeps 0xBE from turning into a negative char.
Bytes bytesOf(const char* field, std::size_t count)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(field), reinterpret_cast<const std::uint8_t*>(field) + count);
}

// data must start at the first data byte, with no service code, PID or frame number before it, and
// must hold as many bytes as the PID's row reads. The third argument of init is 0, so fuel trims
// have one byte. The check on the result is an EXPECT because an ASSERT can't be used in a
// function that returns a value.
PidValue convert(std::uint8_t pid, const Bytes& data, std::uint8_t mode = 1)
{
    PidInfo info;
    info.init(mode, pid, 0);
    PidValue value = preparedValue();
    EXPECT_EQ(convertPidValue(info, &value, data.data()), 0);
    return value;
}

// ---------------------------------------------------------------------------------------------
// Every row of the PID table, at its lowest and its highest raw value. The expected texts and
// thousandths are worked out by hand from the row's scale, offset, decimals and conversion.

struct Sample {
    // The data bytes alone, without the PID or a frame number. Their number also sets how many raw
    // bytes expectSample compares.
    Bytes data;
    const char* metricText;
    // In thousandths of the metric unit: 83 degrees is 83000.
    std::int32_t metricValue;
    const char* englishText; // nullptr: no English value
    // Compared only if englishText is not null.
    std::int32_t englishValue;
    // The second value that an oxygen sensor entry may carry. A text here also makes expectSample
    // ask for "%" as its unit.
    const char* auxText = "";
};

// One row of the PID table together with the PIDs that share it. ParamName reads the name field to
// build the test's name.
struct RowCase {
    const char* name;
    Bytes pids;
    Sample lowest;
    Sample highest;
};

// Without an English text the flag has to be 0 and the text empty, but englishValue is left
// unchecked. Raw bytes are compared as far as the sample has data, so cleared bytes after them are
// for other tests to check.
void expectSample(const PidValue& v, std::uint8_t pid, const Sample& s)
{
    EXPECT_EQ(v.pid, pid);
    EXPECT_STREQ(v.metricText, s.metricText);
    EXPECT_EQ(v.metricValue, s.metricValue);
    if (s.englishText == nullptr) {
        EXPECT_EQ(v.hasEnglish, 0);
        EXPECT_STREQ(v.englishText, "");
    } else {
        EXPECT_EQ(v.hasEnglish, 1);
        EXPECT_STREQ(v.englishText, s.englishText);
        EXPECT_EQ(v.englishValue, s.englishValue);
    }
    EXPECT_STREQ(v.auxText, s.auxText);
    // The unit follows the second value: "%" when there is one and empty when there is none, as
    // for an oxygen sensor whose second byte is 0xFF.
    EXPECT_STREQ(v.auxUnit, s.auxText[0] != '\0' ? "%" : "");
    EXPECT_EQ(rawOf(v, s.data.size()), s.data);
}

// Carries a RowCase as its parameter; each row becomes a test of its own, and one test runs
// through all of the row's PIDs.
class PidRowTest : public testing::TestWithParam<RowCase> {};

// Each PID's entry followed by a vehicle speed entry in one CAN response: the first value must
// be the row's, and the second one shows that the entry had the row's size.
TEST_P(PidRowTest, LowestAndHighestRawValueInModeOneAndTwo)
{
    const RowCase& row = GetParam();
    for (const std::uint8_t pid : row.pids) {
        // Pointers rather than copies, because the trace tells the two samples apart by their
        // address.
        for (const Sample* sample : {&row.lowest, &row.highest}) {
            for (const std::uint8_t mode : {1, 2}) {
                SCOPED_TRACE(hexPid(pid) + (sample == &row.lowest ? " lowest" : " highest") + " mode " +
                             std::to_string(mode));
                // The service code of the answer is 0x40 plus the mode, so 0x41 or 0x42. The
                // highest vehicle speed in mode 2 makes the response 42 0D 00 FF 0D 00 64.
                Bytes response{static_cast<std::uint8_t>(0x40 + mode), pid};
                if (mode == 2) {
                    response.push_back(0x00); // frame number
                }
                response.insert(response.end(), sample->data.begin(), sample->data.end());
                // The following entry, 0x0D with the byte 0x64, reads as "100" if the walk starts
                // at the right place. If the entry before it were taken as one byte too long or
                // too short, another PID or another number of values would come out.
                response.push_back(0x0D);
                if (mode == 2) {
                    response.push_back(0x00);
                }
                response.push_back(0x64);
                const Walk w = walk(response, kCan);
                // Has to stop the test when it fails, because both elements are indexed below.
                ASSERT_EQ(w.values.size(), 2U);
                EXPECT_EQ(w.values[0].mode, mode);
                expectSample(w.values[0], pid, *sample);
                EXPECT_EQ(w.values[1].pid, 0x0D);
                EXPECT_STREQ(w.values[1].metricText, "100");
            }
        }
    }
}

// Used by both the value table and the description table, so a PID added here must fit the percent
// row in each of them: one data byte, one decimal and no English value.
const Bytes kPercentPids{0x04, 0x11, 0x2C, 0x2E, 0x2F, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C};

// Thousandths are cut off, not rounded, and the text agrees with the cut number rounded to the
// row's decimals. The ratio 1.9988175 becomes 1998 and "1.998", not "1.999", while 16383750 with
// no decimals becomes "16384". A new row needs both numbers worked out in that order, and its
// English value worked out from the metric thousandths.
INSTANTIATE_TEST_SUITE_P(
    Table, PidRowTest,
    testing::Values(
        // 0 and 255 * 100/255.
        RowCase{"percent", kPercentPids, {{0x00}, "0.0", 0, nullptr, 0}, {{0xFF}, "100.0", 100000, nullptr, 0}},
        // A - 40 degrees C; F = (m / 10) * 18 + 32000: 215000 gives 419000.
        RowCase{"temperature",
                {0x05, 0x0F, 0x46},
                {{0x00}, "-40", -40000, "-40", -40000},
                {{0xFF}, "215", 215000, "419", 419000}},
        // A * 0.78125 - 100: 255 gives 99.21875, 99218 thousandths.
        RowCase{"fuel trim",
                {0x06, 0x07, 0x08, 0x09, 0x2D},
                {{0x00}, "-100.0", -100000, nullptr, 0},
                {{0xFF}, "99.2", 99218, nullptr, 0}},
        // A * 3 kPa; 765000 * 145.0 / 1000.0 = 110925 psi thousandths, "110.9".
        RowCase{"fuel pressure", {0x0A}, {{0x00}, "0", 0, "0.0", 0}, {{0xFF}, "765", 765000, "110.9", 110925}},
        // A kPa; 255000 * 296 / 1000 = 75480 inHg thousandths, "75.5".
        RowCase{"manifold and barometric pressure",
                {0x0B, 0x33},
                {{0x00}, "0", 0, "0.0", 0},
                {{0xFF}, "255", 255000, "75.5", 75480}},
        // AB / 4 rpm: 65535 / 4 = 16383.75.
        RowCase{"engine speed", {0x0C}, {{0x00, 0x00}, "0", 0, nullptr, 0},
                {{0xFF, 0xFF}, "16384", 16383750, nullptr, 0}},
        // A km/h; 255000 * 621 / 1000 = 158355 mph thousandths.
        RowCase{"vehicle speed", {0x0D}, {{0x00}, "0", 0, "0", 0}, {{0xFF}, "255", 255000, "158", 158355}},
        // A / 2 - 64 degrees.
        RowCase{"timing advance", {0x0E}, {{0x00}, "-64.0", -64000, nullptr, 0},
                {{0xFF}, "63.5", 63500, nullptr, 0}},
        // AB / 100 g/s; (655350 / 10) * 132 / 100 = 86506 lb/min thousandths, "86.51".
        RowCase{"air flow", {0x10}, {{0x00, 0x00}, "0.00", 0, "0.00", 0},
                {{0xFF, 0xFF}, "655.35", 655350, "86.51", 86506}},
        // A * 0.005 V; B * 0.78125 - 100 % unless B is 0xFF.
        RowCase{"oxygen sensor",
                {0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B},
                {{0x00, 0xFF}, "0.000", 0, nullptr, 0, ""},
                {{0xFF, 0x00}, "1.275", 1275, nullptr, 0, "-100.0"}},
        RowCase{"plain counts",
                {0x1F, 0x4D, 0x4E},
                {{0x00, 0x00}, "0", 0, nullptr, 0},
                {{0xFF, 0xFF}, "65535", 65535000, nullptr, 0}},
        // AB km; 65535000 * 621.0 / 1000.0 = 40697235 miles thousandths.
        RowCase{"distances",
                {0x21, 0x31},
                {{0x00, 0x00}, "0", 0, "0", 0},
                {{0xFF, 0xFF}, "65535", 65535000, "40697", 40697235}},
        // AB * 0.079 kPa = 5177.265; 5177265 * 145.0 / 1000.0 = 750703.425, "750.7".
        RowCase{"fuel rail pressure relative", {0x22}, {{0x00, 0x00}, "0.000", 0, "0.0", 0},
                {{0xFF, 0xFF}, "5177.265", 5177265, "750.7", 750703}},
        // AB * 10 kPa; 655350000 * 145.0 / 1000.0 = 95025750, which 32 bits could not multiply.
        RowCase{"fuel rail pressure", {0x23}, {{0x00, 0x00}, "0", 0, "0.0", 0},
                {{0xFF, 0xFF}, "655350", 655350000, "95025.8", 95025750}},
        // CD * 0.000122: 65535 gives 7.99527. A and B are not part of the value.
        RowCase{"equivalence ratio voltage",
                {0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B},
                {{0x12, 0x34, 0x00, 0x00}, "0.000", 0, nullptr, 0},
                {{0x12, 0x34, 0xFF, 0xFF}, "7.995", 7995, nullptr, 0}},
        RowCase{"warm-ups", {0x30}, {{0x00}, "0", 0, nullptr, 0}, {{0xFF}, "255", 255000, nullptr, 0}},
        // AB / 4 - 8192 Pa; (m * 4) / 1000 inH2O thousandths.
        RowCase{"evaporative pressure", {0x32}, {{0x00, 0x00}, "-8192.00", -8192000, "-32.768", -32768},
                {{0xFF, 0xFF}, "8191.75", 8191750, "32.767", 32767}},
        // CD / 256 - 128 mA: 65535 gives 127.99609375.
        RowCase{"equivalence ratio current",
                {0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B},
                {{0x56, 0x78, 0x00, 0x00}, "-128.000", -128000, nullptr, 0},
                {{0x56, 0x78, 0xFF, 0xFF}, "127.996", 127996, nullptr, 0}},
        // AB / 10 - 40 degrees C; (6513500 / 10) * 18 + 32000 = 11756300.
        RowCase{"catalyst temperature",
                {0x3C, 0x3D, 0x3E, 0x3F},
                {{0x00, 0x00}, "-40.0", -40000, "-40.0", -40000},
                {{0xFF, 0xFF}, "6513.5", 6513500, "11756.3", 11756300}},
        RowCase{"module voltage", {0x42}, {{0x00, 0x00}, "0.000", 0, nullptr, 0},
                {{0xFF, 0xFF}, "65.535", 65535, nullptr, 0}},
        // AB * 100/255: 65535 gives 25700.
        RowCase{"absolute load", {0x43}, {{0x00, 0x00}, "0.0", 0, nullptr, 0},
                {{0xFF, 0xFF}, "25700.0", 25700000, nullptr, 0}},
        // AB * 0.0000305: 65535 gives 1.9988175, 1998 thousandths.
        RowCase{"commanded equivalence ratio", {0x44}, {{0x00, 0x00}, "0.000", 0, nullptr, 0},
                {{0xFF, 0xFF}, "1.998", 1998, nullptr, 0}},
        RowCase{"trouble code of the freeze frame", {0x02}, {{0x00, 0x00}, "", 0, nullptr, 0},
                {{0xFF, 0xFF}, "U3FFF", 0, nullptr, 0}},
        // Not described: nothing converted, two data bytes kept.
        RowCase{"undescribed",
                {0x4F, 0x50, 0x5F, 0x61, 0x7F, 0x81, 0xBF, 0xFF},
                {{0x00, 0x00}, "", 0, nullptr, 0},
                {{0xFF, 0xFF}, "", 0, nullptr, 0}}),
    test::ParamName());

// The PIDs whose data are kept as bytes, not converted.
struct RawCase {
    const char* name;
    Bytes pids;
    // The number of data bytes in the entry, which is also what rawTextBytes must return for these
    // PIDs.
    std::size_t dataBytes;
    // Set for the PIDs whose four bytes are stored a second time, in hasEnglish and englishText.
    bool bitSet;
};

// Carries a RawCase; its PIDs share one layout, so a single body can check them all.
class RawPidTest : public testing::TestWithParam<RawCase> {};

TEST_P(RawPidTest, DataBytesAreStoredUnconverted)
{
    const RawCase& c = GetParam();
    // All zeros, all ones and four bytes that differ from each other; the last pattern shows a
    // swapped or shifted byte, which the first two can't.
    const Bytes patterns[] = {Bytes(c.dataBytes, 0x00), Bytes(c.dataBytes, 0xFF),
                              Bytes{0xBE, 0x1F, 0xA8, 0x13}};
    for (const std::uint8_t pid : c.pids) {
        // rawTextBytes tells a reader of the value whether metricText holds bytes or characters,
        // so it must match what the walk stores there.
        EXPECT_EQ(rawTextBytes(pid), static_cast<int>(c.dataBytes)) << hexPid(pid);
        EXPECT_EQ(isBitSetPid(pid), c.bitSet) << hexPid(pid);
        for (const std::uint8_t mode : {1, 2}) {
            // Taken by value because the copy is cut to size below and the pattern is needed again
            // for the next PID and mode.
            for (Bytes data : patterns) {
                // Cuts the four-byte pattern to the row's size, so a two-byte PID gets BE 1F. The
                // other patterns already have that size.
                data.resize(c.dataBytes);
                SCOPED_TRACE(hexPid(pid) + " first byte " + std::to_string(data[0]) + " mode " +
                             std::to_string(mode));
                // In mode 2 a frame number unlike any data byte follows the PID.
                Bytes response{static_cast<std::uint8_t>(0x40 + mode), pid};
                if (mode == 2) {
                    response.push_back(0x77);
                }
                response.insert(response.end(), data.begin(), data.end());
                response.push_back(0x0D);
                if (mode == 2) {
                    response.push_back(0x77);
                }
                // The data of the vehicle speed entry that follows; it reads as "100" at the end
                // of this loop if the raw entry was measured correctly.
                response.push_back(0x64);
                const Walk w = walk(response, kCan);
                ASSERT_EQ(w.values.size(), 2U);
                const PidValue& v = w.values[0];
                EXPECT_EQ(bytesOf(v.metricText, c.dataBytes), data);
                // The values started out as 0xA5, so zeros after the data show that the walk
                // cleared the rest of the field.
                EXPECT_EQ(bytesOf(v.metricText + c.dataBytes, sizeof v.metricText - c.dataBytes),
                          Bytes(sizeof v.metricText - c.dataBytes, 0));
                EXPECT_EQ(rawOf(v, c.dataBytes), data);
                // No number is worked out for raw data, not even when the bytes are all 0xFF.
                EXPECT_EQ(v.metricValue, 0);
                if (c.bitSet) {
                    // For a bit set hasEnglish is no yes-or-no flag but the first data byte. BE 1F
                    // A8 13 gives 0xBE here and 1F A8 13 in englishText, so code that reads the
                    // flag has to ask isBitSetPid first.
                    EXPECT_EQ(v.hasEnglish, data[0]);
                    EXPECT_EQ(bytesOf(v.englishText, 3), Bytes(data.begin() + 1, data.end()));
                } else {
                    EXPECT_EQ(v.hasEnglish, 0);
                    EXPECT_STREQ(v.englishText, "");
                }
                EXPECT_STREQ(w.values[1].metricText, "100");
            }
        }
    }
}

// PIDs 0x12, 0x13 and 0x1C to 0x1E have one byte and 0x03 has two, yet neither group is a bit set:
// their bytes go to metricText and rawData, and the English fields stay empty.
INSTANTIATE_TEST_SUITE_P(
    Table, RawPidTest,
    testing::Values(RawCase{"bit sets", {0x00, 0x01, 0x20, 0x40, 0x41, 0x60, 0x80, 0xA0, 0xC0, 0xE0}, 4, true},
                    RawCase{"fuel system status", {0x03}, 2, false},
                    RawCase{"one byte", {0x12, 0x13, 0x1C, 0x1D, 0x1E}, 1, false}),
    test::ParamName());

TEST(RawTextBytes, TextPidsHoldNoRawBytes)
{
    // A trouble code, scaled values of one, two and four data bytes and two undescribed PIDs. The
    // trouble code 0x02 belongs here although it has no scale, since its two bytes are turned into
    // characters.
    for (const std::uint8_t pid : {0x02, 0x04, 0x05, 0x0C, 0x14, 0x24, 0x4F, 0xFF}) {
        EXPECT_EQ(rawTextBytes(pid), 0) << hexPid(pid);
        EXPECT_FALSE(isBitSetPid(pid)) << hexPid(pid);
    }
}

// ---------------------------------------------------------------------------------------------
// The description fields of every row.

struct InfoCase {
    const char* name;
    Bytes pids;
    // Compared exactly, so it has to be the very double the row holds; 0.392156862745098 with too
    // few digits could fail.
    double scale;
    // Added after scaling, in whole units: a raw 0x00 with offset -40 is -40 degrees.
    std::int32_t offset;
    // Data bytes only. The PID byte and the frame number that PidInfo counts in size are added in
    // the test.
    std::int32_t dataBytes;
    std::uint8_t metricDecimals;
    // Null where the PID has no numeric range, which is not the same as an empty text.
    const char* metricMinText;
    const char* metricMaxText;
    // Limits in thousandths, like the converted values: 215 degrees is 215000.
    std::int32_t metricMin;
    std::int32_t metricMax;
    bool hasEnglish;
    std::uint8_t englishDecimals;
    const char* englishMinText;
    const char* englishMaxText;
    std::int32_t englishMin;
    std::int32_t englishMax;
};

// Carries an InfoCase, the expected description of one table row.
class PidInfoTest : public testing::TestWithParam<InfoCase> {};

// Keeps a missing text apart from an empty one. The ASSERT leaves just this helper when it fails;
// the caller goes on with the next field.
void expectText(const char* actual, const char* expected)
{
    if (expected == nullptr) {
        EXPECT_EQ(actual, nullptr);
    } else {
        ASSERT_NE(actual, nullptr);
        EXPECT_STREQ(actual, expected);
    }
}

TEST_P(PidInfoTest, FieldsComeFromTheRow)
{
    const InfoCase& c = GetParam();
    // Has to be in place before the first init, or a report made there would not be counted at the
    // end.
    ReportCapture capture;
    for (const std::uint8_t pid : c.pids) {
        for (const std::uint8_t mode : {1, 2}) {
            SCOPED_TRACE(hexPid(pid) + " mode " + std::to_string(mode));
            PidInfo info;
            info.init(mode, pid, 0);
            EXPECT_EQ(info.mode, mode);
            EXPECT_EQ(info.pid, pid);
            EXPECT_EQ(info.scale, c.scale);
            EXPECT_EQ(info.offset, c.offset);
            // size covers the whole entry after the service code: the PID, a frame number in mode
            // 2, and the data. The mode happens to equal the number of bytes before the data, so
            // engine speed with two data bytes gives 3 in mode 1 and 4 in mode 2.
            EXPECT_EQ(info.size, c.dataBytes + mode);
            EXPECT_EQ(info.metricDecimals, c.metricDecimals);
            expectText(info.metricMinText, c.metricMinText);
            expectText(info.metricMaxText, c.metricMaxText);
            EXPECT_EQ(info.metricMin, c.metricMin);
            EXPECT_EQ(info.metricMax, c.metricMax);
            EXPECT_EQ(info.hasEnglish, c.hasEnglish);
            EXPECT_EQ(info.englishDecimals, c.englishDecimals);
            expectText(info.englishMinText, c.englishMinText);
            expectText(info.englishMaxText, c.englishMaxText);
            EXPECT_EQ(info.englishMin, c.englishMin);
            EXPECT_EQ(info.englishMax, c.englishMax);
        }
    }
    // Modes 1 and 2 are both accepted, and even an undescribed PID is filled in without a report.
    EXPECT_TRUE(ReportCapture::messages().empty());
}

// The limits are the row's own numbers and need not equal what a conversion gives at the highest
// raw value. Distances state 40721561 here, while 65535 km converts to 40697235; evaporative
// pressure states 8191000 against a converted 8191750. Don't bring the two tables into line with
// each other.
INSTANTIATE_TEST_SUITE_P(
    Table, PidInfoTest,
    testing::Values(
        InfoCase{"bit sets", {0x00, 0x01, 0x20, 0x40, 0x41, 0x60, 0x80, 0xA0, 0xC0, 0xE0}, 0.0, 0, 4, 0,
                 nullptr, nullptr, 0, 0, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"trouble code and fuel system", {0x02, 0x03}, 0.0, 0, 2, 0, nullptr, nullptr, 0, 0, false, 0,
                 nullptr, nullptr, 0, 0},
        InfoCase{"one raw byte", {0x12, 0x13, 0x1C, 0x1D, 0x1E}, 0.0, 0, 1, 0, nullptr, nullptr, 0, 0, false,
                 0, nullptr, nullptr, 0, 0},
        InfoCase{"percent", kPercentPids, 0.39215686274509803, 0, 1, 1, "0.0", "100.0", 0, 100000, false, 0,
                 nullptr, nullptr, 0, 0},
        InfoCase{"temperature", {0x05, 0x0F, 0x46}, 1.0, -40, 1, 0, "-40", "215", -40000, 215000, true, 0,
                 "-40", "419", -40000, 419000},
        InfoCase{"fuel trim", {0x06, 0x07, 0x08, 0x09, 0x2D}, 0.78125, -100, 1, 1, "-100.0", "99.2", -100000,
                 99220, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"fuel pressure", {0x0A}, 3.0, 0, 1, 0, "0", "765", 0, 765000, true, 1, "0.0", "111.0", 0,
                 110925},
        InfoCase{"manifold pressure", {0x0B, 0x33}, 1.0, 0, 1, 0, "0", "255", 0, 255000, true, 1, "0.0",
                 "75.5", 0, 75500},
        InfoCase{"engine speed", {0x0C}, 0.25, 0, 2, 0, "0", "16384", 0, 16383750, false, 0, nullptr, nullptr,
                 0, 0},
        InfoCase{"vehicle speed", {0x0D}, 1.0, 0, 1, 0, "0", "255", 0, 255000, true, 0, "0", "158", 0, 158449},
        InfoCase{"timing advance", {0x0E}, 0.5, -64, 1, 1, "-64.0", "63.5", -64000, 63500, false, 0, nullptr,
                 nullptr, 0, 0},
        InfoCase{"air flow", {0x10}, 0.01, 0, 2, 2, "0.00", "655.35", 0, 655350, true, 2, "0.00", "86.51", 0,
                 86510},
        InfoCase{"oxygen sensor", {0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B}, 0.005, 0, 2, 3, "0.000",
                 "1.275", 0, 1275, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"plain counts", {0x1F, 0x4D, 0x4E}, 1.0, 0, 2, 0, "0", "65535", 0, 65535000, false, 0,
                 nullptr, nullptr, 0, 0},
        InfoCase{"distances", {0x21, 0x31}, 1.0, 0, 2, 0, "0", "65535", 0, 65535000, true, 0, "0", "40721", 0,
                 40721561},
        InfoCase{"fuel rail pressure relative", {0x22}, 0.079, 0, 2, 3, "0.000", "5177.270", 0, 5177270, true,
                 1, "0.0", "750.9", 0, 750899},
        InfoCase{"fuel rail pressure", {0x23}, 10.0, 0, 2, 0, "0", "655350", 0, 655350000, true, 1, "0.0",
                 "95050.5", 0, 95050457},
        InfoCase{"equivalence ratio voltage", {0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B}, 0.000122, 0, 4,
                 3, "0.000", "7.999", 0, 7999, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"warm-ups", {0x30}, 1.0, 0, 1, 0, "0", "255", 0, 255000, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"evaporative pressure", {0x32}, 0.25, -8192, 2, 2, "-8192.00", "8191.00", -8192000, 8191000,
                 true, 3, "-32.921", "32.917", -32921, 32917},
        InfoCase{"equivalence ratio current", {0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B}, 0.00390625,
                 -128, 4, 3, "-128.000", "127.996", -128000, 127996, false, 0, nullptr, nullptr, 0, 0},
        InfoCase{"catalyst temperature", {0x3C, 0x3D, 0x3E, 0x3F}, 0.1, -40, 2, 1, "-40.0", "6513.5", -40000,
                 6513500, true, 1, "-40.0", "11756.3", -40000, 11756300},
        InfoCase{"module voltage", {0x42}, 0.001, 0, 2, 3, "0.000", "65.535", 0, 65535, false, 0, nullptr,
                 nullptr, 0, 0},
        InfoCase{"absolute load", {0x43}, 0.39215686274509803, 0, 2, 1, "0.0", "25700.0", 0, 25700000, false,
                 0, nullptr, nullptr, 0, 0},
        InfoCase{"commanded equivalence ratio", {0x44}, 0.0000305, 0, 2, 3, "0.000", "1.999", 0, 1999, false,
                 0, nullptr, nullptr, 0, 0},
        InfoCase{"undescribed", {0x4F, 0x5A, 0x61, 0x9F, 0xE1, 0xFF}, 0.0, 0, 2, 0, nullptr, nullptr, 0, 0,
                 false, 0, nullptr, nullptr, 0, 0}),
    test::ParamName());

TEST(PidInfo, TwoByteFuelTrimWidensOnlyTheFuelTrims)
{
    // The counter is wider than a PID because a std::uint8_t would go from 0xFF back to 0 and the
    // loop would not end.
    for (unsigned pid = 0; pid <= 0xFF; ++pid) {
        for (const std::uint8_t mode : {1, 2}) {
            PidInfo narrow;
            narrow.init(mode, static_cast<std::uint8_t>(pid), 0);
            PidInfo wide;
            wide.init(mode, static_cast<std::uint8_t>(pid), 1);
            // PID 0x2D shares the fuel trims' scale and offset but keeps its single byte, so the
            // range stops at 0x09.
            const bool fuelTrim = pid >= 0x06 && pid <= 0x09;
            // PID 0x06 grows from 2 to 3 bytes in mode 1 and from 3 to 4 in mode 2, while 0x0C
            // stays at 3 and 4.
            EXPECT_EQ(wide.size, narrow.size + (fuelTrim ? 1 : 0)) << hexPid(static_cast<std::uint8_t>(pid));
        }
    }
}

TEST(PidInfo, OtherModesAreReportedAndFilledAllTheSame)
{
    ReportCapture capture;
    PidInfo info;
    info.init(3, 0x0C, 0);
    ASSERT_EQ(ReportCapture::messages().size(), 1U);
    EXPECT_EQ(ReportCapture::messages()[0], "Pid info on mode 1 and 2 only");
    // rfind with position 0 can match only at the start, so this checks the module name and leaves
    // the line number open, which may change with any edit of that source.
    EXPECT_EQ(ReportCapture::reports()[0].rfind("common/obd/pidinfo:", 0), 0U);
    EXPECT_EQ(info.mode, 3);
    EXPECT_EQ(info.pid, 0x0C);
    EXPECT_EQ(info.scale, 0.25);
    // The PID and two data bytes, the same as in mode 1: mode 3 gets no room for a frame number.
    EXPECT_EQ(info.size, 3);
    EXPECT_STREQ(info.metricMaxText, "16384");
}

// ---------------------------------------------------------------------------------------------
// Single conversions.

struct ConversionCase {
    const char* name;
    std::uint8_t pid;
    // Holds the input as well as the result: its data bytes are what the test puts into the
    // response.
    Sample expected;
};

class ConvertPidValueTest : public testing::TestWithParam<ConversionCase> {};

// Sends a single mode 1 entry over an older protocol, so the conversion is reached through the
// walk and one value must come back.
TEST_P(ConvertPidValueTest, GivesMetricEnglishAndSecondValue)
{
    const ConversionCase& c = GetParam();
    Bytes response{0x41, c.pid};
    response.insert(response.end(), c.expected.data.begin(), c.expected.data.end());
    const Walk w = walk(response, kIso);
    ASSERT_EQ(w.values.size(), 1U);
    expectSample(w.values[0], c.pid, c.expected);
}

// Middle values show the steps that the extremes hide. Coolant 0x7B is 123 - 40 = 83 degrees, and
// (83000 / 10) * 18 + 32000 gives 181400. Air flow 0x0190 is 400, so 4000 thousandths, and (4000 /
// 10) * 132 / 100 gives 528, shown as "0.53". The division by ten drops its remainder: -31599
// becomes -3159, and -3159 * 18 + 32000 gives -24862. Ratio voltage 0x8000 is 3.997696, cut to
// 3997.
INSTANTIATE_TEST_SUITE_P(
    Examples, ConvertPidValueTest,
    testing::Values(
        ConversionCase{"coolant 0x00", 0x05, {{0x00}, "-40", -40000, "-40", -40000, ""}},
        ConversionCase{"coolant 0x7B", 0x05, {{0x7B}, "83", 83000, "181", 181400, ""}},
        ConversionCase{"speed 0x64", 0x0D, {{0x64}, "100", 100000, "62", 62100, ""}},
        ConversionCase{"speed 0xFF", 0x0D, {{0xFF}, "255", 255000, "158", 158355, ""}},
        ConversionCase{"engine speed 0x1AF8", 0x0C, {{0x1A, 0xF8}, "1726", 1726000, nullptr, 0, ""}},
        ConversionCase{"engine speed 0xFFFF", 0x0C, {{0xFF, 0xFF}, "16384", 16383750, nullptr, 0, ""}},
        ConversionCase{"air flow 0x0190", 0x10, {{0x01, 0x90}, "4.00", 4000, "0.53", 528, ""}},
        ConversionCase{"air flow 0xFFFF", 0x10, {{0xFF, 0xFF}, "655.35", 655350, "86.51", 86506, ""}},
        ConversionCase{"fuel trim 0x00", 0x06, {{0x00}, "-100.0", -100000, nullptr, 0, ""}},
        ConversionCase{"fuel trim 0x7F", 0x06, {{0x7F}, "-0.8", -781, nullptr, 0, ""}},
        ConversionCase{"fuel trim 0x80", 0x06, {{0x80}, "0.0", 0, nullptr, 0, ""}},
        ConversionCase{"fuel trim 0x85", 0x07, {{0x85}, "3.9", 3906, nullptr, 0, ""}},
        ConversionCase{"fuel trim 0xFF", 0x06, {{0xFF}, "99.2", 99218, nullptr, 0, ""}},
        ConversionCase{"timing advance 0x7F", 0x0E, {{0x7F}, "-0.5", -500, nullptr, 0, ""}},
        ConversionCase{"percent 0xFF", 0x04, {{0xFF}, "100.0", 100000, nullptr, 0, ""}},
        ConversionCase{"percent 0x80", 0x04, {{0x80}, "50.2", 50196, nullptr, 0, ""}},
        ConversionCase{"evaporative 0x0000", 0x32, {{0x00, 0x00}, "-8192.00", -8192000, "-32.768", -32768, ""}},
        ConversionCase{"evaporative 0xFFFF", 0x32, {{0xFF, 0xFF}, "8191.75", 8191750, "32.767", 32767, ""}},
        ConversionCase{"catalyst 0x0000", 0x3C, {{0x00, 0x00}, "-40.0", -40000, "-40.0", -40000, ""}},
        ConversionCase{"catalyst 0x0190", 0x3C, {{0x01, 0x90}, "0.0", 0, "32.0", 32000, ""}},
        // On a rounding edge: 82 * 0.1 - 40 and 84 * 0.1 - 40 round (at 64 bits, then to double)
        // to -31.8 and to just above -31.6, so 84 truncates to -31599; plain double arithmetic
        // would give -31799 and -31600.
        ConversionCase{"catalyst 0x0052 on a rounding edge", 0x3C, {{0x00, 0x52}, "-31.8", -31800, "-25.2",
                       -25240, ""}},
        ConversionCase{"catalyst 0x0054 on a rounding edge", 0x3C, {{0x00, 0x54}, "-31.6", -31599, "-24.9",
                       -24862, ""}},
        ConversionCase{"fuel rail 0xFFFF", 0x23, {{0xFF, 0xFF}, "655350", 655350000, "95025.8", 95025750, ""}},
        ConversionCase{"oxygen sensor with trim", 0x14, {{0x80, 0x85}, "0.640", 640, nullptr, 0, "3.9"}},
        ConversionCase{"oxygen sensor unused for trim", 0x14, {{0x80, 0xFF}, "0.640", 640, nullptr, 0, ""}},
        ConversionCase{"ratio voltage 0x8000", 0x24, {{0x00, 0x00, 0x80, 0x00}, "3.997", 3997, nullptr, 0, ""}},
        ConversionCase{"ratio current 0x8000", 0x34, {{0x00, 0x00, 0x80, 0x00}, "0.000", 0, nullptr, 0, ""}},
        ConversionCase{"ratio current 0x0000", 0x34, {{0x00, 0x00, 0x00, 0x00}, "-128.000", -128000, nullptr, 0,
                       ""}},
        ConversionCase{"trouble code P0133", 0x02, {{0x01, 0x33}, "P0133", 0, nullptr, 0, ""}},
        ConversionCase{"trouble code none", 0x02, {{0x00, 0x00}, "", 0, nullptr, 0, ""}}),
    test::ParamName());

TEST(ConvertPidValue, NoValueGivesOne)
{
    PidInfo info;
    info.init(1, 0x0C, 0);
    const std::uint8_t data[2] = {0x1A, 0xF8};
    // With nowhere to put the result the call returns 1, where a successful conversion returns 0.
    EXPECT_EQ(convertPidValue(info, nullptr, data), 1);
}

TEST(ConvertPidValue, ModeTwoConvertsTheSameDataBytes)
{
    // The bytes passed are already past any frame number, so the mode makes no difference to the
    // result: 100000 * 621 / 1000 is 62100, shown as "62".
    const PidValue v = convert(0x0D, {0x64}, 2);
    EXPECT_STREQ(v.metricText, "100");
    EXPECT_STREQ(v.englishText, "62");
}

TEST(ScaleBytes, ConvertRawValuesIntoThousandthsAndText)
{
    const std::uint8_t trim[1] = {0x85};
    char text[16];
    std::int32_t value = 0;
    // 133 * 0.78125 - 100 is 3.90625, which is cut to 3906 thousandths and shown with one decimal.
    EXPECT_EQ(scaleOneByte(trim, text, &value, 1, 0.78125, -100), 0);
    EXPECT_EQ(value, 3906);
    EXPECT_STREQ(text, "3.9");
    // Two bytes are read big-endian.
    const std::uint8_t flow[2] = {0x01, 0x90};
    // 0x01 0x90 is 400, and 400 * 0.01 is 4.00; read the other way round it would be 36865.
    EXPECT_EQ(scaleTwoBytes(flow, text, &value, 2, 0.01, 0), 0);
    EXPECT_EQ(value, 4000);
    EXPECT_STREQ(text, "4.00");
    // The value may be left out; the text alone is still written.
    EXPECT_EQ(scaleTwoBytes(flow, text, nullptr, 3, 1.0, -400), 0);
    EXPECT_STREQ(text, "0.000");
    // Beyond 32 bits the thousandths saturate instead of being undefined.
    const std::uint8_t most[2] = {0xFF, 0xFF};
    // The text may be left out too. 65535 * 1000000 in thousandths is far above the largest 32-bit
    // value, which is the result here.
    EXPECT_EQ(scaleTwoBytes(most, nullptr, &value, 0, 1e6, 0), 0);
    EXPECT_EQ(value, 2147483647);
}

TEST(FormatTroubleCode, LetterFromTheTopBitsThenFourDigits)
{
    // The top two bits choose P, C, B or U, the next two give the first digit and the remaining
    // twelve are three hex digits. A5 5A starts with the bits 10 10, so B and 2, followed by 55A.
    // Two zero bytes mean no code and give an empty text, not "P0000".
    const struct {
        Bytes data;
        const char* text;
    } cases[] = {{{0x01, 0x33}, "P0133"}, {{0xC1, 0x23}, "U0123"}, {{0x41, 0x00}, "C0100"},
                 {{0x3F, 0xFF}, "P3FFF"}, {{0x80, 0x01}, "B0001"}, {{0xA5, 0x5A}, "B255A"},
                 {{0x00, 0x01}, "P0001"}, {{0x00, 0x00}, ""}};
    ReportCapture capture;
    for (const auto& c : cases) {
        // Five characters and the terminator fill the array exactly.
        char text[6];
        // Leaves no zero in the array, so a terminator has to come from the call itself.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(formatTroubleCode(c.data.data(), text), 0);
        EXPECT_STREQ(text, c.text) << c.text;
    }
    // An empty result for two zero bytes is a normal answer, not an error to report.
    EXPECT_TRUE(ReportCapture::messages().empty());
}

// ---------------------------------------------------------------------------------------------
// The walk over a response.

TEST(DecodePidResponse, CanResponseGivesEveryPidInOrder)
{
    // The ECU and the time stamp differ from the defaults of walk(), so a value that doesn't take
    // them from the call is noticed.
    const Walk w = walk({0x41, 0x05, 0x7B, 0x0C, 0x1A, 0xF8}, kCan, 0, std::nullopt, 0x03, 987);
    ASSERT_EQ(w.values.size(), 2U);
    for (const PidValue& v : w.values) {
        EXPECT_EQ(v.mode, 1);
        EXPECT_EQ(v.ecu, 0x03);
        EXPECT_EQ(v.timeStamp, 987);
    }
    EXPECT_EQ(w.values[0].pid, 0x05);
    EXPECT_STREQ(w.values[0].metricText, "83");
    EXPECT_STREQ(w.values[0].englishText, "181");
    EXPECT_EQ(w.values[0].hasEnglish, 1);
    EXPECT_EQ(w.values[1].pid, 0x0C);
    EXPECT_STREQ(w.values[1].metricText, "1726");
    EXPECT_STREQ(w.values[1].englishText, "");
    EXPECT_EQ(w.values[1].hasEnglish, 0);
    // The memory held 0xA5 before, so a zero here was written by the walk even though engine speed
    // has no English value.
    EXPECT_EQ(w.values[1].englishValue, 0);
    // One byte more than the entry's data is compared, to see that rawData is cleared after it.
    EXPECT_EQ(rawOf(w.values[1], 3), (Bytes{0x1A, 0xF8, 0x00}));
}

TEST(DecodePidResponse, OlderProtocolsGiveOnePid)
{
    // Protocol 9 lies outside 5 to 8 and is treated like the older ones: the walk stops after the
    // first PID although a complete second entry follows.
    for (const std::int32_t protocol : {0, 1, 2, 3, 4, 9}) {
        const Walk w = walk({0x41, 0x05, 0x7B, 0x0C, 0x1A, 0xF8}, protocol);
        ASSERT_EQ(w.values.size(), 1U) << protocol;
        EXPECT_EQ(w.values[0].pid, 0x05);
        EXPECT_STREQ(w.values[0].metricText, "83");
    }
    for (const std::int32_t protocol : {5, 6, 7, 8}) {
        EXPECT_EQ(walk({0x41, 0x05, 0x7B, 0x0C, 0x1A, 0xF8}, protocol).values.size(), 2U) << protocol;
    }
    // A padded frame of an older protocol: one PID, the padding is never looked at.
    const Walk padded = walk({0x41, 0x0C, 0x1A, 0xF8, 0x00, 0x00, 0x00, 0x00}, kIso);
    ASSERT_EQ(padded.values.size(), 1U);
    EXPECT_STREQ(padded.values[0].metricText, "1726");
}

TEST(DecodePidResponse, ModeTwoEntriesCarryAFrameNumber)
{
    // The entries are 05 00 7B and 0D 00 64, each with its frame number between the PID and the
    // data.
    const Walk w = walk({0x42, 0x05, 0x00, 0x7B, 0x0D, 0x00, 0x64}, kCan);
    ASSERT_EQ(w.values.size(), 2U);
    EXPECT_EQ(w.values[0].mode, 2);
    EXPECT_EQ(w.values[0].pid, 0x05);
    EXPECT_STREQ(w.values[0].metricText, "83");
    // The raw data start at 7B: the frame number is skipped and is not stored with them.
    EXPECT_EQ(rawOf(w.values[0], 2), (Bytes{0x7B, 0x00}));
    EXPECT_EQ(w.values[1].pid, 0x0D);
    EXPECT_STREQ(w.values[1].metricText, "100");
    EXPECT_EQ(rawOf(w.values[1], 1), Bytes{0x64});
    // Any first byte but 0x41 is taken as mode 2.
    const Walk other = walk({0x55, 0x0D, 0x00, 0x64}, kIso);
    ASSERT_EQ(other.values.size(), 1U);
    EXPECT_EQ(other.values[0].mode, 2);
    EXPECT_STREQ(other.values[0].metricText, "100");
}

TEST(DecodePidResponse, TwoByteFuelTrimDecidesWhereTheNextEntryStarts)
{
    // The same bytes are read in two ways. With two-byte trims the entries are 06 80 85 and 0D 64;
    // with one-byte trims they are 06 80 and 85 0D 64.
    const Bytes response{0x41, 0x06, 0x80, 0x85, 0x0D, 0x64};
    const Walk wide = walk(response, kCan, 1);
    ASSERT_EQ(wide.values.size(), 2U);
    EXPECT_EQ(wide.values[0].pid, 0x06);
    // The text comes from the first trim byte alone: 128 * 0.78125 - 100 is 0. The second byte is
    // kept just in the raw data.
    EXPECT_STREQ(wide.values[0].metricText, "0.0");
    EXPECT_EQ(rawOf(wide.values[0], 3), (Bytes{0x80, 0x85, 0x00}));
    EXPECT_EQ(wide.values[1].pid, 0x0D);
    EXPECT_STREQ(wide.values[1].metricText, "100");

    const Walk narrow = walk(response, kCan, 0);
    ASSERT_EQ(narrow.values.size(), 2U);
    EXPECT_STREQ(narrow.values[0].metricText, "0.0");
    EXPECT_EQ(rawOf(narrow.values[0], 2), (Bytes{0x80, 0x00}));
    // The second trim byte is now taken for a PID. 0x85 is undescribed and takes two data bytes,
    // so the speed entry disappears into its raw data and the walk still ends exactly at the last
    // byte.
    EXPECT_EQ(narrow.values[1].pid, 0x85);
    EXPECT_STREQ(narrow.values[1].metricText, "");
    EXPECT_STREQ(narrow.values[1].englishText, "");
    EXPECT_EQ(narrow.values[1].metricValue, 0);
    EXPECT_EQ(rawOf(narrow.values[1], 2), (Bytes{0x0D, 0x64}));
}

TEST(DecodePidResponse, NothingOfAnEarlierPidRemains)
{
    // An oxygen sensor with its second value, a bit set, the fuel system status, then an
    // undescribed PID: each value holds only its own fields.
    const Walk w = walk({0x41, 0x14, 0x80, 0x85, 0x00, 0xBE, 0x1F, 0xA8, 0x13, 0x03, 0x02, 0x00, 0x05, 0x7B,
                         0x9F, 0x01, 0x02},
                        kCan);
    // The entries are 14 80 85, 00 BE 1F A8 13, 03 02 00, 05 7B and 9F 01 02. Their order matters:
    // each value is followed by one that leaves empty a field the one before it had filled.
    ASSERT_EQ(w.values.size(), 5U);
    EXPECT_STREQ(w.values[0].auxText, "3.9");
    EXPECT_EQ(w.values[1].pid, 0x00);
    // The entry before this one has "3.9" and "%" in these two fields.
    EXPECT_STREQ(w.values[1].auxText, "");
    EXPECT_STREQ(w.values[1].auxUnit, "");
    EXPECT_EQ(w.values[1].metricValue, 0);
    EXPECT_EQ(w.values[2].pid, 0x03);
    EXPECT_EQ(bytesOf(w.values[2].metricText, 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
    // The bit set before it stored 1F A8 13 here and 0xBE in hasEnglish; the fuel system status
    // has no English part, so all of it must be zero.
    EXPECT_EQ(bytesOf(w.values[2].englishText, 3), (Bytes{0x00, 0x00, 0x00}));
    EXPECT_EQ(w.values[2].hasEnglish, 0);
    EXPECT_EQ(rawOf(w.values[2], 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(w.values[3].pid, 0x05);
    EXPECT_EQ(w.values[3].englishValue, 181400);
    EXPECT_EQ(w.values[4].pid, 0x9F);
    EXPECT_STREQ(w.values[4].metricText, "");
    EXPECT_EQ(w.values[4].hasEnglish, 0);
    EXPECT_EQ(w.values[4].metricValue, 0);
    // The coolant entry just before has 83000 and 181400, so a number carried over would show in
    // these two fields.
    EXPECT_EQ(w.values[4].englishValue, 0);
}

TEST(DecodePidResponse, LengthLimitsAndEmptyResponses)
{
    // 1 + 85 entries of 3 bytes is 256 bytes: every entry is decoded.
    Bytes full{0x41};
    for (int i = 0; i < 85; ++i) {
        // The counter goes into the last data byte, so the entries differ and the last value can
        // be told from the others.
        full.insert(full.end(), {0x0C, 0x1A, static_cast<std::uint8_t>(i)});
    }
    ASSERT_EQ(full.size(), 256U);
    const Walk w = walk(full, kCan);
    ASSERT_EQ(w.values.size(), 85U);
    // The value at index 84 holds the counter of the last entry, so none was skipped or decoded
    // twice.
    EXPECT_EQ(w.values[84].rawData[1], 84);

    Bytes tooLong = full;
    tooLong.push_back(0x00);
    const Walk refused = walk(tooLong, kCan);
    // At 257 bytes the whole response is refused; the 85 complete entries in front of the extra
    // byte are not decoded either.
    EXPECT_TRUE(refused.values.empty());

    // A service code without an entry is no error, it just gives no values.
    const Walk codeOnly = walk({0x41}, kCan);
    EXPECT_TRUE(codeOnly.values.empty());

    // walk() passes a null pointer and a length of zero for this.
    const Walk nothing = walk({}, kCan);
    EXPECT_TRUE(nothing.values.empty());
}

TEST(DecodePidResponse, EntryCutByTheLengthEndsTheWalkWithoutReadingFurther)
{
    // Each case is cut at a different place of an entry. In the first, 0C needs two data bytes but
    // 1A is the last one inside the length, so just 0x05 is passed on. The wide trim needs 80 and
    // 85 and has 80 alone; with one-byte trims the same three bytes would be a complete entry.
    struct Case {
        const char* name;
        Bytes bytes;          // the message as it lies in memory
        std::uint16_t length; // what the walk is told
        std::int32_t protocol;
        std::uint8_t twoByteFuelTrim;
        Bytes pids;           // the PIDs passed on
    };
    // The bytes past `length` would complete the cut entry if they were read.
    const Case cases[] = {
        {"second entry cut", {0x41, 0x05, 0x7B, 0x0C, 0x1A, 0xF8}, 5, kCan, 0, {0x05}},
        {"only entry cut", {0x41, 0x0C, 0x1A, 0xF8}, 3, kCan, 0, {}},
        {"only entry cut, older protocol", {0x41, 0x0C, 0x1A, 0xF8}, 3, kIso, 0, {}},
        {"PID byte alone", {0x41, 0x05, 0x7B, 0x0D, 0x64}, 4, kCan, 0, {0x05}},
        {"mode 2 data missing", {0x42, 0x0D, 0x00, 0x64}, 3, kCan, 0, {}},
        {"ratio entry cut in its last bytes", {0x41, 0x24, 0x00, 0x00, 0x80, 0x00}, 5, kCan, 0, {}},
        {"wide fuel trim without its second byte", {0x41, 0x06, 0x80, 0x85}, 3, kCan, 1, {}},
        {"undescribed PID cut", {0x41, 0x0D, 0x64, 0x99, 0x01, 0x02}, 5, kCan, 0, {0x0D}},
    };
    for (const Case& c : cases) {
        // walk() copies no more than length bytes into its heap block, so a decoder that went on
        // would leave the block and set off the address sanitizer.
        const Walk w = walk(c.bytes, c.protocol, c.twoByteFuelTrim, c.length);
        Bytes pids;
        for (const PidValue& v : w.values) {
            pids.push_back(v.pid);
        }
        // Comparing the whole list checks two things at once: complete entries before the cut are
        // kept, and the cut one gives no value at all.
        EXPECT_EQ(pids, c.pids) << c.name;
    }
}

} // namespace
} // namespace quillon

namespace quillon {
namespace {

// Compares what a walk and a conversion of the same entry set, field by field.
void expectSameConversion(const PidValue& walked, const PidValue& converted, const std::string& what)
{
    // The whole fields are compared, past the terminator too. The walk starts from a pattern and
    // the conversion from zeros in the test below, so leftover bytes after a text would show as a
    // difference.
    EXPECT_EQ(std::memcmp(walked.metricText, converted.metricText, sizeof walked.metricText), 0) << what;
    EXPECT_EQ(std::memcmp(walked.englishText, converted.englishText, sizeof walked.englishText), 0) << what;
    EXPECT_EQ(std::memcmp(walked.auxText, converted.auxText, sizeof walked.auxText), 0) << what;
    EXPECT_EQ(std::memcmp(walked.auxUnit, converted.auxUnit, sizeof walked.auxUnit), 0) << what;
    EXPECT_EQ(walked.hasEnglish, converted.hasEnglish) << what;
    EXPECT_EQ(walked.metricValue, converted.metricValue) << what;
    EXPECT_EQ(walked.englishValue, converted.englishValue) << what;
    EXPECT_EQ(walked.metricLength, converted.metricLength) << what;
    EXPECT_EQ(walked.englishLength, converted.englishLength) << what;
}

// The lengths that a writer copies the texts by: those of the texts, and 0 for a field that
// holds data bytes.
void expectTextLengths(const PidValue& value, const std::string& what)
{
    // Data bytes may contain zeros or fill the field, so a length measured on them would mean
    // nothing; both lengths have to be 0 for these PIDs.
    if (rawTextBytes(value.pid) > 0) {
        EXPECT_EQ(value.metricLength, 0) << what;
        EXPECT_EQ(value.englishLength, 0) << what;
        return;
    }
    // strnlen stops at the end of the field, so a text that had lost its terminator would not make
    // the test read on into the next field.
    EXPECT_EQ(value.metricLength, strnlen(value.metricText, sizeof value.metricText)) << what;
    EXPECT_EQ(value.englishLength, strnlen(value.englishText, sizeof value.englishText)) << what;
}

// The walk takes the values of the PIDs whose value comes from one data byte from conversions
// made once; every PID of both modes, with and without the two-byte fuel trims, over every first
// byte and second bytes with and without a second value, gives the values that convertPidValue
// gives for its PidInfo, with the lengths of its texts.
TEST(PidWalkTest, ValuesAreThoseConvertPidValueGivesForEveryPidAndByte)
{
    struct Case {
        std::uint8_t service;
        std::uint8_t twoByteFuelTrim;
    };
    // Both services with both trim widths. The width matters for PIDs 0x06 to 0x09, whose entries
    // then have a second data byte.
    const Case cases[] = {{0x41, 0}, {0x41, 1}, {0x42, 0}, {0x42, 1}};
    for (const Case& c : cases)
        for (unsigned pid = 0; pid < 256; ++pid) {
            // Set up once per PID because it does not depend on the data bytes; each conversion
            // below uses it again.
            PidInfo info;
            info.init(c.service == 0x41 ? 1 : 2, static_cast<std::uint8_t>(pid), c.twoByteFuelTrim);
            // The number of bytes between the service code and the data: the PID, and in mode 2
            // the frame number as well.
            const std::size_t dataStart = c.service == 0x41 ? 1 : 2;
            for (unsigned first = 0; first < 256; ++first)
                for (const std::uint8_t second : {0x00, 0x64, 0xC8, 0xFE, 0xFF}) {
                    // Exactly one entry: the service code plus size. Engine speed in mode 2 has a
                    // size of 4, so five bytes: 42 0C 01 and two data bytes.
                    Bytes response(1 + static_cast<std::size_t>(info.size), 0);
                    response[0] = c.service;
                    response[1] = static_cast<std::uint8_t>(pid);
                    if (dataStart == 2)
                        response[2] = 0x01; // the frame number
                    // Up to four data bytes are taken from here. The last two differ from the
                    // first two for most values, so reading the wrong pair of a four-byte entry
                    // shows up.
                    const std::uint8_t pattern[4] = {static_cast<std::uint8_t>(first), second, 0x5A,
                                                     static_cast<std::uint8_t>(first ^ second)};
                    // i runs over the data bytes, and taking off 1 + dataStart makes the first of
                    // them pattern[0] in both modes.
                    for (std::size_t i = 1 + dataStart; i < response.size(); ++i)
                        response[i] = pattern[(i - 1 - dataStart) % 4];
                    const Walk w = walk(response, kCan, c.twoByteFuelTrim);
                    const std::string what = "service " + std::to_string(c.service) + ", trim " +
                                             std::to_string(c.twoByteFuelTrim) + ", " +
                                             hexPid(static_cast<std::uint8_t>(pid)) + ", bytes " +
                                             std::to_string(first) + " " + std::to_string(second);
                    ASSERT_EQ(w.values.size(), 1U) << what;
                    // Starts as zeros, since convertPidValue expects the flag and the texts to be
                    // cleared before the call.
                    PidValue converted{};
                    // The pointer skips the service code, the PID and any frame number, because
                    // the conversion is given bare data.
                    ASSERT_EQ(convertPidValue(info, &converted, response.data() + 1 + dataStart), 0) << what;
                    expectSameConversion(w.values[0], converted, what);
                    expectTextLengths(w.values[0], what);
                }
        }
}


// The walk scales two data bytes with its rows' own conversions, without the checks that any
// other scale needs: for every PID whose value comes from two data bytes or from two bytes
// together (the oxygen sensors), over every value the two bytes hold, it gives the values that
// convertPidValue gives for its PidInfo.
TEST(PidWalkTest, ValuesAreThoseConvertPidValueGivesForEveryTwoByteValue)
{
    struct Values {
        PidValue at[kMostPidEntries];
    };
    // One array serves all the walks, so from the second call on it still holds the value before
    // it; a field the walk failed to set would differ from the conversion.
    auto values = std::make_unique<Values>();
    std::size_t scaledPids = 0;
    for (unsigned pid = 0; pid < 256; ++pid) {
        PidInfo info;
        info.init(1, static_cast<std::uint8_t>(pid), 0);
        // In mode 1 the size is the PID byte plus the data, so below 3 means one data byte, as for
        // vehicle speed. A scale of zero marks the PIDs that have no number: bit sets, the trouble
        // code, raw bytes and undescribed ones.
        if (info.scale == 0.0 || info.size < 3)
            continue;
        ++scaledPids;
        // A 32-bit counter, because a 16-bit one would wrap at 0xFFFF and the loop would not end.
        for (std::uint32_t raw = 0; raw <= 0xFFFF; ++raw) {
            // The two bytes as A B and again as C D, where the four-byte PIDs take their value.
            const auto high = static_cast<std::uint8_t>(raw >> 8);
            const auto low = static_cast<std::uint8_t>(raw & 0xFF);
            const std::uint8_t response[6] = {0x41, static_cast<std::uint8_t>(pid), high, low, high, low};
            // Two-byte PIDs are given 4 of the 6 bytes and four-byte PIDs all of them. Without
            // this cut the CAN walk would take the spare bytes for another entry, and the count
            // would not be 1.
            const auto length = static_cast<std::uint16_t>(1 + info.size);
            ASSERT_EQ(decodePidResponse(values->at, response, length, 0x10, 0, kCan, 0), 1U);
            PidValue converted{};
            // Skips the service code and the PID; mode 1 has no frame number.
            ASSERT_EQ(convertPidValue(info, &converted, response + 2), 0);
            const PidValue& walked = values->at[0];
            const std::string what = hexPid(static_cast<std::uint8_t>(pid)) + ", raw " + std::to_string(raw);
            // Field by field only where they differ: a million values.
            if (std::memcmp(walked.metricText, converted.metricText, sizeof walked.metricText) != 0 ||
                std::memcmp(walked.englishText, converted.englishText, sizeof walked.englishText) != 0 ||
                std::memcmp(walked.auxText, converted.auxText, sizeof walked.auxText) != 0 ||
                walked.metricValue != converted.metricValue ||
                walked.englishValue != converted.englishValue ||
                walked.metricLength != converted.metricLength ||
                walked.englishLength != converted.englishLength ||
                walked.hasEnglish != converted.hasEnglish) {
                expectSameConversion(walked, converted, what);
                expectTextLengths(walked, what);
                // Stops at the first difference, since a wrong scale would otherwise fail for
                // nearly all of the 65536 values of a PID.
                FAIL() << what;
            }
        }
    }
    // The scaled PIDs of two data bytes or more: 0x0C, 0x10, 0x14-0x1B, 0x1F, 0x21-0x2B, 0x31, 0x32,
    // 0x34-0x3F, 0x42-0x44, 0x4D and 0x4E.
    EXPECT_EQ(scaledPids, 41U);
}

} // namespace
} // namespace quillon
