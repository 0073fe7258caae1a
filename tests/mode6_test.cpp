#include "common/obd/mode6.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quillon {
namespace {

constexpr const char* kUntouched = "keep";

// The four caller buffers, each followed by guard bytes that must survive every call.
struct Mode6Buffers {
    static constexpr std::size_t kGuard = 8;
    char metricText[kMode6ValueTextSize + kGuard];
    char metricUnit[kMode6UnitTextSize + kGuard];
    char englishText[kMode6ValueTextSize + kGuard];
    char englishUnit[kMode6UnitTextSize + kGuard];

    Mode6Buffers()
    {
        fill(metricText, sizeof metricText);
        fill(metricUnit, sizeof metricUnit);
        fill(englishText, sizeof englishText);
        fill(englishUnit, sizeof englishUnit);
    }

    static void fill(char* buffer, std::size_t size)
    {
        std::memset(buffer, '#', size);
        std::strcpy(buffer, kUntouched);
    }

    bool format(std::uint8_t id, std::uint8_t high, std::uint8_t low)
    {
        const std::uint8_t data[2] = {high, low};
        return formatMode6Value(id, metricText, metricUnit, englishText, englishUnit, data);
    }

    bool guardsIntact() const
    {
        const auto intact = [](const char* guard) {
            for (std::size_t i = 0; i < kGuard; ++i) {
                if (guard[i] != '#') {
                    return false;
                }
            }
            return true;
        };
        return intact(metricText + kMode6ValueTextSize) && intact(englishText + kMode6ValueTextSize) &&
               intact(metricUnit + kMode6UnitTextSize) && intact(englishUnit + kMode6UnitTextSize);
    }
};

struct Mode6Case {
    std::uint8_t id;
    std::uint8_t high;
    std::uint8_t low;
    const char* metric;
    const char* metricUnit;
    const char* english;     // "" when the id has no English value
    const char* englishUnit; // nullptr: the caller's English unit is left as it was
};

std::ostream& operator<<(std::ostream& os, const Mode6Case& c)
{
    return os << "id " << int(c.id) << " data " << int(c.high) << "," << int(c.low);
}

void expectFormatted(const Mode6Case& c)
{
    Mode6Buffers b;
    ASSERT_TRUE(b.format(c.id, c.high, c.low));
    EXPECT_STREQ(b.metricText, c.metric);
    EXPECT_STREQ(b.metricUnit, c.metricUnit);
    EXPECT_STREQ(b.englishText, c.english);
    EXPECT_STREQ(b.englishUnit, c.englishUnit != nullptr ? c.englishUnit : kUntouched);
    EXPECT_TRUE(b.guardsIntact());
}

// Every id of the table at its lowest and highest raw value: 0x0000 and 0xFFFF for the
// unsigned ids, 0x8000 (-32768) and 0x7FFF (32767) for the signed ones. Worked out from the
// scale, offset and decimals of each row: value = raw * scale + offset, then rounded on one
// extra digit with halves away from zero.
const std::vector<Mode6Case> kTableExtremes = {
    {0x01, 0x00, 0x00, "0", "", "", nullptr},
    {0x01, 0xFF, 0xFF, "65535", "", "", nullptr},
    {0x02, 0x00, 0x00, "0.0", "", "", nullptr},
    {0x02, 0xFF, 0xFF, "6553.5", "", "", nullptr},
    {0x03, 0x00, 0x00, "0.00", "", "", nullptr},
    {0x03, 0xFF, 0xFF, "655.35", "", "", nullptr},
    {0x04, 0x00, 0x00, "0.000", "", "", nullptr},
    {0x04, 0xFF, 0xFF, "65.535", "", "", nullptr},
    {0x05, 0x00, 0x00, "0.000", "", "", nullptr},
    {0x05, 0xFF, 0xFF, "1.999", "", "", nullptr},  // 1.9988175
    {0x06, 0x00, 0x00, "0.000", "", "", nullptr},
    {0x06, 0xFF, 0xFF, "19.988", "", "", nullptr}, // 19.988175
    {0x07, 0x00, 0x00, "0", "rpm", "", nullptr},
    {0x07, 0xFF, 0xFF, "16384", "rpm", "", nullptr}, // 16383.75
    {0x08, 0x00, 0x00, "0.00", "km/h", "0.00", "mph"},
    {0x08, 0xFF, 0xFF, "655.35", "km/h", "407.21", "mph"}, // 407.2148...
    {0x09, 0x00, 0x00, "0", "km/h", "0", "mph"},
    {0x09, 0xFF, 0xFF, "65535", "km/h", "40721", "mph"}, // 40721.48...
    {0x0A, 0x00, 0x00, "0.0000", "V", "", nullptr},
    {0x0A, 0xFF, 0xFF, "7.9953", "V", "", nullptr}, // 7.99527
    {0x0B, 0x00, 0x00, "0.000", "V", "", nullptr},
    {0x0B, 0xFF, 0xFF, "65.535", "V", "", nullptr},
    {0x0C, 0x00, 0x00, "0.000", "V", "", nullptr},
    {0x0C, 0xFF, 0xFF, "655.350", "V", "", nullptr},
    {0x0D, 0x00, 0x00, "0.000", "mA", "", nullptr},
    {0x0D, 0xFF, 0xFF, "255.996", "mA", "", nullptr}, // 255.99609375
    {0x0E, 0x00, 0x00, "0.000", "A", "", nullptr},
    {0x0E, 0xFF, 0xFF, "65.535", "A", "", nullptr},
    {0x0F, 0x00, 0x00, "0.00", "A", "", nullptr},
    {0x0F, 0xFF, 0xFF, "655.35", "A", "", nullptr},
    {0x10, 0x00, 0x00, "0.000", "s", "", nullptr},
    {0x10, 0xFF, 0xFF, "65.535", "s", "", nullptr},
    {0x11, 0x00, 0x00, "0.0", "s", "", nullptr},
    {0x11, 0xFF, 0xFF, "6553.5", "s", "", nullptr},
    {0x12, 0x00, 0x00, "0", "s", "", nullptr},
    {0x12, 0xFF, 0xFF, "65535", "s", "", nullptr},
    {0x13, 0x00, 0x00, "0.000", "Ohm", "", nullptr},
    {0x13, 0xFF, 0xFF, "65.535", "Ohm", "", nullptr},
    {0x14, 0x00, 0x00, "0.000", "kOhm", "", nullptr},
    {0x14, 0xFF, 0xFF, "65.535", "kOhm", "", nullptr},
    {0x15, 0x00, 0x00, "0", "kOhm", "", nullptr},
    {0x15, 0xFF, 0xFF, "65535", "kOhm", "", nullptr},
    {0x16, 0x00, 0x00, "-40.0", "deg C", "-40.0", "deg F"},
    {0x16, 0xFF, 0xFF, "6513.5", "deg C", "11756.3", "deg F"},
    {0x17, 0x00, 0x00, "0.00", "kPa", "0.0", "PSI"},
    {0x17, 0xFF, 0xFF, "655.35", "kPa", "95.1", "PSI"}, // 95.0504...
    {0x18, 0x00, 0x00, "0.000", "kPa", "0.0", "PSI"},
    {0x18, 0xFF, 0xFF, "766.760", "kPa", "111.2", "PSI"}, // 766.7595, half up
    {0x19, 0x00, 0x00, "0.000", "kPa", "0.0", "PSI"},
    {0x19, 0xFF, 0xFF, "5177.265", "kPa", "750.9", "PSI"},
    {0x1A, 0x00, 0x00, "0", "kPa", "0.0", "PSI"},
    {0x1A, 0xFF, 0xFF, "65535", "kPa", "9505.0", "PSI"}, // 9504.9956...
    {0x1B, 0x00, 0x00, "0", "kPa", "0.0", "PSI"},
    {0x1B, 0xFF, 0xFF, "655350", "kPa", "95050.5", "PSI"},
    {0x1C, 0x00, 0x00, "0.00", "deg", "", nullptr},
    {0x1C, 0xFF, 0xFF, "655.35", "deg", "", nullptr},
    {0x1D, 0x00, 0x00, "0.0", "deg", "", nullptr},
    {0x1D, 0xFF, 0xFF, "32767.5", "deg", "", nullptr},
    {0x1E, 0x00, 0x00, "0.000", "lambda", "", nullptr},
    {0x1E, 0xFF, 0xFF, "1.999", "lambda", "", nullptr},
    {0x1F, 0x00, 0x00, "0.00", "A/F ratio", "", nullptr},
    {0x1F, 0xFF, 0xFF, "3276.75", "A/F ratio", "", nullptr},
    {0x20, 0x00, 0x00, "0.000", "", "", nullptr},
    {0x20, 0xFF, 0xFF, "255.993", "", "", nullptr}, // 255.992817
    {0x21, 0x00, 0x00, "0.000", "Hz", "", nullptr},
    {0x21, 0xFF, 0xFF, "65.535", "Hz", "", nullptr},
    {0x22, 0x00, 0x00, "0", "Hz", "", nullptr},
    {0x22, 0xFF, 0xFF, "65535", "Hz", "", nullptr},
    {0x23, 0x00, 0x00, "0.000", "MHz", "", nullptr},
    {0x23, 0xFF, 0xFF, "65.535", "MHz", "", nullptr},
    {0x24, 0x00, 0x00, "0", "counts", "", nullptr},
    {0x24, 0xFF, 0xFF, "65535", "counts", "", nullptr},
    {0x25, 0x00, 0x00, "0", "km", "0", "miles"},
    {0x25, 0xFF, 0xFF, "65535", "km", "40721", "miles"},
    {0x26, 0x00, 0x00, "0.0000", "V/ms", "", nullptr},
    {0x26, 0xFF, 0xFF, "6.5535", "V/ms", "", nullptr},
    {0x27, 0x00, 0x00, "0.00", "g/s", "0.000", "lb/s"},
    {0x27, 0xFF, 0xFF, "655.35", "g/s", "1.445", "lb/s"}, // 1.44478...
    {0x28, 0x00, 0x00, "0", "g/s", "0.00", "lb/s"},
    {0x28, 0xFF, 0xFF, "65535", "g/s", "144.48", "lb/s"}, // 144.4784...
    {0x29, 0x00, 0x00, "0.000", "kPa/s", "0.000", "inH2O/s"},
    {0x29, 0xFF, 0xFF, "16.384", "kPa/s", "65.775", "inH2O/s"}, // 16.38375 / 0.2490889
    {0x2A, 0x00, 0x00, "0.000", "kg/h", "", nullptr},
    {0x2A, 0xFF, 0xFF, "65.535", "kg/h", "", nullptr},
    {0x2B, 0x00, 0x00, "0", "switches", "", nullptr},
    {0x2B, 0xFF, 0xFF, "65535", "switches", "", nullptr},
    {0x2C, 0x00, 0x00, "0.00", "g/cyl", "", nullptr},
    {0x2C, 0xFF, 0xFF, "655.35", "g/cyl", "", nullptr},
    {0x2D, 0x00, 0x00, "0.00", "mg/stroke", "", nullptr},
    {0x2D, 0xFF, 0xFF, "655.35", "mg/stroke", "", nullptr},
    {0x2E, 0x00, 0x00, "false", "", "", nullptr},
    {0x2E, 0xFF, 0xFF, "true", "", "", nullptr},
    {0x2F, 0x00, 0x00, "0.00", "%", "", nullptr},
    {0x2F, 0xFF, 0xFF, "655.35", "%", "", nullptr},
    {0x30, 0x00, 0x00, "0.00", "%", "", nullptr},
    {0x30, 0xFF, 0xFF, "100.01", "%", "", nullptr}, // 100.00641
    {0x31, 0x00, 0x00, "0.000", "L", "", nullptr},
    {0x31, 0xFF, 0xFF, "65.535", "L", "", nullptr},
    // 0x32: the scaled value is in inches; millimetres are 25.4 times as much.
    {0x32, 0x00, 0x00, "0.000", "mm", "0.000", "inch"},
    {0x32, 0xFF, 0xFF, "50.770", "mm", "1.999", "inch"}, // 1.9988175 in = 50.76996... mm
    {0x33, 0x00, 0x00, "0.00", "lambda", "", nullptr},
    {0x33, 0xFF, 0xFF, "16.00", "lambda", "", nullptr}, // 15.9997149
    {0x81, 0x80, 0x00, "-32768", "", "", nullptr},
    {0x81, 0x7F, 0xFF, "32767", "", "", nullptr},
    {0x82, 0x80, 0x00, "-3276.8", "", "", nullptr},
    {0x82, 0x7F, 0xFF, "3276.7", "", "", nullptr},
    {0x83, 0x80, 0x00, "-327.68", "", "", nullptr},
    {0x83, 0x7F, 0xFF, "327.67", "", "", nullptr},
    {0x84, 0x80, 0x00, "-32.768", "", "", nullptr},
    {0x84, 0x7F, 0xFF, "32.767", "", "", nullptr},
    {0x85, 0x80, 0x00, "-0.999", "", "", nullptr}, // -0.999424
    {0x85, 0x7F, 0xFF, "0.999", "", "", nullptr},  // 0.9993935
    {0x86, 0x80, 0x00, "-9.994", "", "", nullptr},
    {0x86, 0x7F, 0xFF, "9.994", "", "", nullptr},
    {0x8A, 0x80, 0x00, "-3.9977", "V", "", nullptr}, // -3.997696
    {0x8A, 0x7F, 0xFF, "3.9976", "V", "", nullptr},  // 3.997574
    {0x8B, 0x80, 0x00, "-32.768", "V", "", nullptr},
    {0x8B, 0x7F, 0xFF, "32.767", "V", "", nullptr},
    {0x8C, 0x80, 0x00, "-327.68", "V", "", nullptr},
    {0x8C, 0x7F, 0xFF, "327.67", "V", "", nullptr},
    {0x8D, 0x80, 0x00, "-128.000", "mA", "", nullptr},
    {0x8D, 0x7F, 0xFF, "127.996", "mA", "", nullptr},
    {0x8E, 0x80, 0x00, "-32.768", "A", "", nullptr},
    {0x8E, 0x7F, 0xFF, "32.767", "A", "", nullptr},
    {0x90, 0x80, 0x00, "-32.768", "s", "", nullptr},
    {0x90, 0x7F, 0xFF, "32.767", "s", "", nullptr},
    {0x96, 0x80, 0x00, "-3276.8", "deg C", "-5866.2", "deg F"},
    {0x96, 0x7F, 0xFF, "3276.7", "deg C", "5930.1", "deg F"},
    {0x9C, 0x80, 0x00, "-327.68", "deg", "", nullptr},
    {0x9C, 0x7F, 0xFF, "327.67", "deg", "", nullptr},
    {0x9D, 0x80, 0x00, "-16384.0", "deg", "", nullptr},
    {0x9D, 0x7F, 0xFF, "16383.5", "deg", "", nullptr},
    {0xA8, 0x80, 0x00, "-32768", "g/s", "-72.24", "lb/s"}, // -72.2403...
    {0xA8, 0x7F, 0xFF, "32767", "g/s", "72.24", "lb/s"},
    {0xA9, 0x80, 0x00, "-8192.00", "Pa/s", "-32.888", "inH2O/s"}, // -32.8878...
    {0xA9, 0x7F, 0xFF, "8191.75", "Pa/s", "32.887", "inH2O/s"},
    {0xAF, 0x80, 0x00, "-327.68", "%", "", nullptr},
    {0xAF, 0x7F, 0xFF, "327.67", "%", "", nullptr},
    {0xB0, 0x80, 0x00, "-100.01", "%", "", nullptr}, // -100.007936
    {0xB0, 0x7F, 0xFF, "100.00", "%", "", nullptr},  // 100.004884
    {0xFD, 0x80, 0x00, "-32.768", "kPa", "", nullptr},
    {0xFD, 0x7F, 0xFF, "32.767", "kPa", "", nullptr},
    {0xFE, 0x80, 0x00, "-8192.00", "Pa", "-32.888", "inH20"},
    {0xFE, 0x7F, 0xFF, "8191.75", "Pa", "32.887", "inH20"},
};

TEST(Mode6TableTest, EveryIdAtItsLowestAndHighestRawValue)
{
    for (const Mode6Case& c : kTableExtremes) {
        SCOPED_TRACE(::testing::PrintToString(c));
        expectFormatted(c);
    }
}

// Values in the middle of the range, signs, offsets, conversions and rounding on the extra digit.
const std::vector<Mode6Case> kValueCases = {
    {0x0B, 0x30, 0x39, "12.345", "V", "", nullptr},
    {0x09, 0x00, 0x64, "100", "km/h", "62", "mph"},
    {0x16, 0x01, 0x90, "0.0", "deg C", "32.0", "deg F"},   // 400 * 0.1 - 40
    {0x96, 0xFF, 0x9C, "-10.0", "deg C", "14.0", "deg F"}, // signed, no offset
    {0x17, 0x03, 0xE8, "10.00", "kPa", "1.5", "PSI"},
    {0x29, 0x01, 0x90, "0.100", "kPa/s", "0.401", "inH2O/s"}, // a division
    {0xFE, 0xFF, 0xFF, "-0.25", "Pa", "-0.001", "inH20"},
    {0x32, 0x80, 0x00, "25.385", "mm", "0.999", "inch"},
    {0x85, 0xFF, 0xEF, "-0.001", "", "", nullptr}, // -17: -0.0005185 rounds away from zero
    {0x85, 0xFF, 0xF0, "0.000", "", "", nullptr},  // -16: -0.000488, no minus sign
    {0xA8, 0xFF, 0xFD, "-3", "g/s", "-0.01", "lb/s"},
    {0x81, 0xFF, 0xFF, "-1", "", "", nullptr},
    {0x01, 0x80, 0x00, "32768", "", "", nullptr}, // unsigned id: 0x8000 is not negative
    {0x2E, 0x00, 0x01, "true", "", "", nullptr},  // only the second byte counts
    {0x2E, 0x01, 0x00, "false", "", "", nullptr},
    // Rounding edges of the extended-precision product. 21300 * 0.000305 is 6.4965 in decimals,
    // but the double nearest 0.000305 makes the product a little less; rounded to 64 bits and
    // then to 53, it stays below 6.4965 and goes down. (A product rounded straight to double
    // lands on 6.4965000000000002 and would give "6.497".)
    {0x06, 0x53, 0x34, "6.496", "", "", nullptr},
    {0x86, 0xAC, 0xCC, "-6.496", "", "", nullptr},
    // 1000 * 0.0000305: the sum is just below 0.0305, but times 10^4 it rounds to 305.0 in
    // double precision, so the extra digit is 5 and the text goes up.
    {0x05, 0x03, 0xE8, "0.031", "", "", nullptr},
    // Halves on the extra digit go away from zero; below half goes toward it.
    {0x07, 0x00, 0x02, "1", "rpm", "", nullptr}, // 0.5
    {0x07, 0x00, 0x06, "2", "rpm", "", nullptr}, // 1.5
    {0x07, 0x00, 0x01, "0", "rpm", "", nullptr}, // 0.25
    {0x07, 0x00, 0x03, "1", "rpm", "", nullptr}, // 0.75
    {0xFE, 0xFF, 0xFE, "-0.50", "Pa", "-0.002", "inH20"}, // English -0.00200731...
};

TEST(Mode6TableTest, ValuesSignsConversionsAndRoundingEdges)
{
    for (const Mode6Case& c : kValueCases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        expectFormatted(c);
    }
}

bool isUnknownId(int id)
{
    // The ids the table has no row for.
    const int ranges[][2] = {{0x00, 0x00}, {0x34, 0x80}, {0x87, 0x89}, {0x8F, 0x8F},
                             {0x91, 0x95}, {0x97, 0x9B}, {0x9E, 0xA7}, {0xAA, 0xAE},
                             {0xB1, 0xFC}, {0xFF, 0xFF}};
    for (const auto& r : ranges) {
        if (id >= r[0] && id <= r[1]) {
            return true;
        }
    }
    return false;
}

TEST(Mode6TableTest, UnknownIdsReturnFalseAndLeaveMetricTextAndUnits)
{
    int known = 0;
    for (int id = 0; id <= 0xFF; ++id) {
        SCOPED_TRACE(id);
        Mode6Buffers b;
        const bool result = b.format(static_cast<std::uint8_t>(id), 0x12, 0x34);
        EXPECT_EQ(result, !isUnknownId(id));
        if (!result) {
            EXPECT_STREQ(b.metricText, kUntouched);
            EXPECT_STREQ(b.metricUnit, kUntouched);
            EXPECT_STREQ(b.englishUnit, kUntouched);
            EXPECT_STREQ(b.englishText, ""); // emptied before the look-up
        }
        known += result ? 1 : 0;
    }
    EXPECT_EQ(known, 72);
}

TEST(Mode6TableTest, NullPointersWriteNothing)
{
    const std::uint8_t data[2] = {0x30, 0x39};
    Mode6Buffers b;
    EXPECT_FALSE(formatMode6Value(0x0B, nullptr, b.metricUnit, b.englishText, b.englishUnit, data));
    EXPECT_FALSE(formatMode6Value(0x0B, b.metricText, nullptr, b.englishText, b.englishUnit, data));
    EXPECT_FALSE(formatMode6Value(0x0B, b.metricText, b.metricUnit, nullptr, b.englishUnit, data));
    EXPECT_FALSE(formatMode6Value(0x0B, b.metricText, b.metricUnit, b.englishText, nullptr, data));
    EXPECT_FALSE(formatMode6Value(0x0B, b.metricText, b.metricUnit, b.englishText, b.englishUnit, nullptr));
    for (const char* text : {b.metricText, b.metricUnit, b.englishText, b.englishUnit}) {
        EXPECT_STREQ(text, kUntouched);
    }
}

TEST(Mode6TableTest, EnglishTextOfAnEarlierValueIsNotLeftBehind)
{
    Mode6Buffers b;
    ASSERT_TRUE(b.format(0x09, 0x00, 0x64));
    ASSERT_STREQ(b.englishText, "62");
    ASSERT_TRUE(b.format(0x0B, 0x30, 0x39));
    EXPECT_STREQ(b.englishText, "");
    EXPECT_STREQ(b.englishUnit, "mph"); // kept: only ids with an English value write it
    EXPECT_STREQ(b.metricUnit, "V");
}

// Every known id fits the record's 12-character texts and 10-character units, over the raw
// values where texts are longest (both ends of the unsigned and the signed range, where the
// magnitude is largest) and a sweep through the rest.
TEST(Mode6TableTest, EveryTextFitsItsBuffer)
{
    std::vector<int> raws;
    for (int raw = 0; raw <= 0xFFFF; raw += 97) {
        raws.push_back(raw);
    }
    for (int i = 0; i < 512; ++i) {
        raws.push_back(i);
        raws.push_back(0xFFFF - i);
        raws.push_back(0x7FFF - i);
        raws.push_back(0x8000 + i);
    }
    for (int id = 0; id <= 0xFF; ++id) {
        if (isUnknownId(id)) {
            continue;
        }
        Mode6Buffers b;
        for (const int raw : raws) {
            ASSERT_TRUE(b.format(static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(raw >> 8),
                                 static_cast<std::uint8_t>(raw)));
            ASSERT_TRUE(b.guardsIntact()) << "id " << id << " raw " << raw;
            ASSERT_LT(std::strlen(b.metricText), kMode6ValueTextSize);
            ASSERT_LT(std::strlen(b.englishText), kMode6ValueTextSize);
            ASSERT_LT(std::strlen(b.metricUnit), kMode6UnitTextSize);
            ASSERT_LT(std::strlen(b.englishUnit), kMode6UnitTextSize);
        }
    }
}

struct ScaleCase {
    bool isSigned;
    std::uint8_t high;
    std::uint8_t low;
    std::uint8_t decimals;
    double scale;
    double offset;
    int result;
    const char* text; // nullptr: nothing written
    double value;
};

TEST(Mode6ScaleTest, ReadsBigEndianScalesAndRefusesMoreThanFourDecimals)
{
    const std::vector<ScaleCase> cases = {
        {false, 0x01, 0x02, 0, 1.0, 0.0, 0, "258", 258.0},
        {true, 0x01, 0x02, 0, 1.0, 0.0, 0, "258", 258.0},
        {false, 0xFF, 0xFE, 0, 1.0, 0.0, 0, "65534", 65534.0},
        {true, 0xFF, 0xFE, 0, 1.0, 0.0, 0, "-2", -2.0},
        {false, 0x00, 0x0A, 1, 0.5, -40.0, 0, "-35.0", -35.0},
        {true, 0xFF, 0xF6, 4, 0.25, 1.0, 0, "-1.5000", -1.5},
        {false, 0x00, 0x0A, 5, 1.0, 0.0, 1, nullptr, 0.0},
        {true, 0x00, 0x0A, 9, 1.0, 0.0, 1, nullptr, 0.0},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.isSigned) + " " + std::to_string(c.high) + " " +
                     std::to_string(c.low) + " decimals " + std::to_string(c.decimals));
        const std::uint8_t data[2] = {c.high, c.low};
        char text[16] = "keep";
        double value = 12345.0;
        const int result = c.isSigned
                               ? scaleSigned16(data, text, &value, c.decimals, c.scale, c.offset)
                               : scaleUnsigned16(data, text, &value, c.decimals, c.scale, c.offset);
        EXPECT_EQ(result, c.result);
        if (c.text == nullptr) {
            EXPECT_STREQ(text, "keep");
            EXPECT_EQ(value, 12345.0);
        } else {
            EXPECT_STREQ(text, c.text);
            EXPECT_EQ(value, c.value);
        }
    }
}

double scaled(std::int32_t raw, double scale, double offset)
{
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw)};
    char text[16];
    double value = 0.0;
    if (raw < 0) {
        EXPECT_EQ(scaleSigned16(data, text, &value, 3, scale, offset), 0);
    } else {
        EXPECT_EQ(scaleUnsigned16(data, text, &value, 3, scale, offset), 0);
    }
    return value;
}

// Hand-checked against exact rational arithmetic: the product rounded to 64 bits, plus the
// offset rounded to 64 bits, then rounded to the nearest double.
TEST(Mode6ScaleTest, ProductAndSumRoundAsInExtendedPrecision)
{
    // 21300 * 0.000305: the 64-bit rounding of the product sits below the halfway point between
    // two doubles, so the double is the lower one; a straight double product is the upper one.
    EXPECT_EQ(scaled(21300, 0.000305, 0.0), 6.4964999999999992752);
    EXPECT_LT(scaled(21300, 0.000305, 0.0), 21300 * 0.000305);
    EXPECT_EQ(scaled(-21300, 0.000305, 0.0), -6.4964999999999992752);
    // The product keeps the error of the double 0.1 that a double product would round away:
    // 400 * 0.1 - 40 is 0.0 in plain doubles, but 1.25 * 2^-49 here; 399 * 0.1 - 40 likewise.
    EXPECT_EQ(scaled(400, 0.1, -40.0), 2.220446049250313e-15);
    EXPECT_EQ(scaled(399, 0.1, -40.0), -0.09999999999999779);
    EXPECT_EQ(scaled(0, 0.1, -40.0), -40.0);
    EXPECT_EQ(scaled(-32768, 1.0, 0.0), -32768.0);
    EXPECT_EQ(scaled(65535, 10.0, 0.0), 655350.0);
}

// On a platform whose long double has a 64-bit significand, the scaled values must be those of
// the hardware for every raw value of every scale and offset of the table.
TEST(Mode6ScaleTest, MatchesAHardwareExtendedUnitOverTheTable)
{
    if (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double has no 64-bit significand here";
    }
    const auto hardware = [](std::int32_t raw, double scale, double offset) {
        volatile long double product = static_cast<long double>(raw) * static_cast<long double>(scale);
        volatile long double sum = product + static_cast<long double>(offset);
        return static_cast<double>(sum);
    };
    const double tableScales[][2] = {
        {1, 0}, {0.1, 0}, {0.01, 0}, {0.001, 0}, {0.0000305, 0}, {0.000305, 0}, {0.25, 0},
        {0.000122, 0}, {0.00390625, 0}, {0.1, -40}, {0.0117, 0}, {0.079, 0}, {10, 0}, {0.5, 0},
        {0.05, 0}, {0.0039062, 0}, {0.0001, 0}, {0.00025, 0}, {0.001526, 0}, {0.00024414, 0},
        {0.003052, 0}};
    for (const auto& s : tableScales) {
        for (std::int32_t raw = -32768; raw <= 65535; ++raw) {
            ASSERT_EQ(scaled(raw, s[0], s[1]), hardware(raw, s[0], s[1]))
                << "raw " << raw << " scale " << s[0] << " offset " << s[1];
        }
    }
}

} // namespace
} // namespace quillon
