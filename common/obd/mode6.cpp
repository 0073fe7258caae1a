/*
 * Turns a two-byte big-endian number and a one-byte unit id into display text by table lookup.
 * formatMode6Value finds the id's row through an index built at compile time, and the row decides
 * whether the bytes are read as signed, unsigned or true/false. Both numeric readers end in the
 * same scaling step, which yields a rounded text and the unrounded number; the second unit system
 * is worked out from the unrounded one, so rounding errors don't add up. The table and index are
 * constants, so no state is kept here between calls.
 */
#include "common/obd/mode6.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "common/obd/textfield.h"
#include "common/util/commonutil.h"
#include "common/util/extendedprecision.h"

namespace quillon {

namespace {

// Decides how the two bytes are read. TrueFalse rows return before any scaling, so the zero scale
// in such a row is never applied.
enum class Mode6Data : std::uint8_t { Unsigned, Signed, TrueFalse };

// Each rule starts from the scaled number, with the row's scale and offset already applied, not
// from the raw bytes.
enum class EnglishRule : std::uint8_t {
    None,          // no English value
    Times,         // value * factor
    Fahrenheit,    // value * factor, plus 32
    DividedBy,     // value / factor
    InchResolution // the scaled value is in inches (English text); value * factor is the metric text
};

// The table rows fill this by position, so a field that is moved or inserted here must be moved or
// inserted in every row too.
struct Mode6Unit {
    std::uint8_t id;
    Mode6Data data;
    double scale;
    // Added after scaling, in the metric unit: for id 0x16 a raw 400 gives 400 * 0.1 - 40 = 0 deg
    // C.
    double offset;
    // Must be at most 4. scaleRaw refuses more without writing its outputs, and formatMode6Value
    // does not look at that result.
    std::uint8_t decimals;
    const char* metricUnit;
    EnglishRule english;
    // A multiplier, except under DividedBy, where it is the divisor and so must not be 0. Rows
    // with rule None carry 0, which is not used.
    double factor;
    // Places for the converted number. Under InchResolution that is the millimetre text, while
    // `decimals` then applies to the inches.
    std::uint8_t englishDecimals;
    const char* englishUnit;
};

// These factors take a metric number to its English one: for id 0x09 a raw 100 is 100 km/h, and
// 100 * 0.62137 = 62.137 is shown as 62 mph.
constexpr double kMph = 0.62137;
constexpr double kPsi = 0.1450377;
constexpr double kPoundsPerSecond = 0.0022046;
constexpr double kInchesWaterPerPascal = 0.0040146309;

// Rows are found by id, so gaps and row order don't matter. Signedness comes from the data column,
// not from the id's top bit. For id 0x07 the bytes 0x0C 0x80 are 3200, and 3200 * 0.25 gives 800
// rpm.
constexpr Mode6Unit kMode6Units[] = {
    {0x01, Mode6Data::Unsigned, 1, 0, 0, "", EnglishRule::None, 0, 0, ""},
    {0x02, Mode6Data::Unsigned, 0.1, 0, 1, "", EnglishRule::None, 0, 0, ""},
    {0x03, Mode6Data::Unsigned, 0.01, 0, 2, "", EnglishRule::None, 0, 0, ""},
    {0x04, Mode6Data::Unsigned, 0.001, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x05, Mode6Data::Unsigned, 0.0000305, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x06, Mode6Data::Unsigned, 0.000305, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x07, Mode6Data::Unsigned, 0.25, 0, 0, "rpm", EnglishRule::None, 0, 0, ""},
    {0x08, Mode6Data::Unsigned, 0.01, 0, 2, "km/h", EnglishRule::Times, kMph, 2, "mph"},
    {0x09, Mode6Data::Unsigned, 1, 0, 0, "km/h", EnglishRule::Times, kMph, 0, "mph"},
    {0x0A, Mode6Data::Unsigned, 0.000122, 0, 4, "V", EnglishRule::None, 0, 0, ""},
    {0x0B, Mode6Data::Unsigned, 0.001, 0, 3, "V", EnglishRule::None, 0, 0, ""},
    {0x0C, Mode6Data::Unsigned, 0.01, 0, 3, "V", EnglishRule::None, 0, 0, ""},
    {0x0D, Mode6Data::Unsigned, 0.00390625, 0, 3, "mA", EnglishRule::None, 0, 0, ""},
    {0x0E, Mode6Data::Unsigned, 0.001, 0, 3, "A", EnglishRule::None, 0, 0, ""},
    {0x0F, Mode6Data::Unsigned, 0.01, 0, 2, "A", EnglishRule::None, 0, 0, ""},
    {0x10, Mode6Data::Unsigned, 0.001, 0, 3, "s", EnglishRule::None, 0, 0, ""},
    {0x11, Mode6Data::Unsigned, 0.1, 0, 1, "s", EnglishRule::None, 0, 0, ""},
    {0x12, Mode6Data::Unsigned, 1, 0, 0, "s", EnglishRule::None, 0, 0, ""},
    {0x13, Mode6Data::Unsigned, 0.001, 0, 3, "Ohm", EnglishRule::None, 0, 0, ""},
    {0x14, Mode6Data::Unsigned, 0.001, 0, 3, "kOhm", EnglishRule::None, 0, 0, ""},
    {0x15, Mode6Data::Unsigned, 1, 0, 0, "kOhm", EnglishRule::None, 0, 0, ""},
    {0x16, Mode6Data::Unsigned, 0.1, -40, 1, "deg C", EnglishRule::Fahrenheit, 1.8, 1, "deg F"},
    {0x17, Mode6Data::Unsigned, 0.01, 0, 2, "kPa", EnglishRule::Times, kPsi, 1, "PSI"},
    {0x18, Mode6Data::Unsigned, 0.0117, 0, 3, "kPa", EnglishRule::Times, kPsi, 1, "PSI"},
    {0x19, Mode6Data::Unsigned, 0.079, 0, 3, "kPa", EnglishRule::Times, kPsi, 1, "PSI"},
    {0x1A, Mode6Data::Unsigned, 1, 0, 0, "kPa", EnglishRule::Times, kPsi, 1, "PSI"},
    {0x1B, Mode6Data::Unsigned, 10, 0, 0, "kPa", EnglishRule::Times, kPsi, 1, "PSI"},
    {0x1C, Mode6Data::Unsigned, 0.01, 0, 2, "deg", EnglishRule::None, 0, 0, ""},
    {0x1D, Mode6Data::Unsigned, 0.5, 0, 1, "deg", EnglishRule::None, 0, 0, ""},
    {0x1E, Mode6Data::Unsigned, 0.0000305, 0, 3, "lambda", EnglishRule::None, 0, 0, ""},
    {0x1F, Mode6Data::Unsigned, 0.05, 0, 2, "A/F ratio", EnglishRule::None, 0, 0, ""},
    {0x20, Mode6Data::Unsigned, 0.0039062, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x21, Mode6Data::Unsigned, 0.001, 0, 3, "Hz", EnglishRule::None, 0, 0, ""},
    {0x22, Mode6Data::Unsigned, 1, 0, 0, "Hz", EnglishRule::None, 0, 0, ""},
    {0x23, Mode6Data::Unsigned, 0.001, 0, 3, "MHz", EnglishRule::None, 0, 0, ""},
    {0x24, Mode6Data::Unsigned, 1, 0, 0, "counts", EnglishRule::None, 0, 0, ""},
    {0x25, Mode6Data::Unsigned, 1, 0, 0, "km", EnglishRule::Times, kMph, 0, "miles"},
    {0x26, Mode6Data::Unsigned, 0.0001, 0, 4, "V/ms", EnglishRule::None, 0, 0, ""},
    {0x27, Mode6Data::Unsigned, 0.01, 0, 2, "g/s", EnglishRule::Times, kPoundsPerSecond, 3, "lb/s"},
    {0x28, Mode6Data::Unsigned, 1, 0, 0, "g/s", EnglishRule::Times, kPoundsPerSecond, 2, "lb/s"},
    {0x29, Mode6Data::Unsigned, 0.00025, 0, 3, "kPa/s", EnglishRule::DividedBy, 0.2490889, 3, "inH2O/s"},
    {0x2A, Mode6Data::Unsigned, 0.001, 0, 3, "kg/h", EnglishRule::None, 0, 0, ""},
    {0x2B, Mode6Data::Unsigned, 1, 0, 0, "switches", EnglishRule::None, 0, 0, ""},
    {0x2C, Mode6Data::Unsigned, 0.01, 0, 2, "g/cyl", EnglishRule::None, 0, 0, ""},
    {0x2D, Mode6Data::Unsigned, 0.01, 0, 2, "mg/stroke", EnglishRule::None, 0, 0, ""},
    {0x2E, Mode6Data::TrueFalse, 0, 0, 0, "", EnglishRule::None, 0, 0, ""},
    {0x2F, Mode6Data::Unsigned, 0.01, 0, 2, "%", EnglishRule::None, 0, 0, ""},
    {0x30, Mode6Data::Unsigned, 0.001526, 0, 2, "%", EnglishRule::None, 0, 0, ""},
    {0x31, Mode6Data::Unsigned, 0.001, 0, 3, "L", EnglishRule::None, 0, 0, ""},
    {0x32, Mode6Data::Unsigned, 0.0000305, 0, 3, "mm", EnglishRule::InchResolution, 25.4, 3, "inch"},
    {0x33, Mode6Data::Unsigned, 0.00024414, 0, 2, "lambda", EnglishRule::None, 0, 0, ""},
    {0x81, Mode6Data::Signed, 1, 0, 0, "", EnglishRule::None, 0, 0, ""},
    {0x82, Mode6Data::Signed, 0.1, 0, 1, "", EnglishRule::None, 0, 0, ""},
    {0x83, Mode6Data::Signed, 0.01, 0, 2, "", EnglishRule::None, 0, 0, ""},
    {0x84, Mode6Data::Signed, 0.001, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x85, Mode6Data::Signed, 0.0000305, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x86, Mode6Data::Signed, 0.000305, 0, 3, "", EnglishRule::None, 0, 0, ""},
    {0x8A, Mode6Data::Signed, 0.000122, 0, 4, "V", EnglishRule::None, 0, 0, ""},
    {0x8B, Mode6Data::Signed, 0.001, 0, 3, "V", EnglishRule::None, 0, 0, ""},
    {0x8C, Mode6Data::Signed, 0.01, 0, 2, "V", EnglishRule::None, 0, 0, ""},
    {0x8D, Mode6Data::Signed, 0.00390625, 0, 3, "mA", EnglishRule::None, 0, 0, ""},
    {0x8E, Mode6Data::Signed, 0.001, 0, 3, "A", EnglishRule::None, 0, 0, ""},
    {0x90, Mode6Data::Signed, 0.001, 0, 3, "s", EnglishRule::None, 0, 0, ""},
    {0x96, Mode6Data::Signed, 0.1, 0, 1, "deg C", EnglishRule::Fahrenheit, 1.8, 1, "deg F"},
    {0x9C, Mode6Data::Signed, 0.01, 0, 2, "deg", EnglishRule::None, 0, 0, ""},
    {0x9D, Mode6Data::Signed, 0.5, 0, 1, "deg", EnglishRule::None, 0, 0, ""},
    {0xA8, Mode6Data::Signed, 1, 0, 0, "g/s", EnglishRule::Times, kPoundsPerSecond, 2, "lb/s"},
    {0xA9, Mode6Data::Signed, 0.25, 0, 2, "Pa/s", EnglishRule::Times, kInchesWaterPerPascal, 3, "inH2O/s"},
    {0xAF, Mode6Data::Signed, 0.01, 0, 2, "%", EnglishRule::None, 0, 0, ""},
    {0xB0, Mode6Data::Signed, 0.003052, 0, 2, "%", EnglishRule::None, 0, 0, ""},
    {0xFD, Mode6Data::Signed, 0.001, 0, 3, "kPa", EnglishRule::None, 0, 0, ""},
    {0xFE, Mode6Data::Signed, 0.25, 0, 2, "Pa", EnglishRule::Times, kInchesWaterPerPascal, 3, "inH20"},
};

// Marks a missing position, not an id; it must differ from every real row position.
constexpr std::uint8_t kNoUnit = 0xFF;

// Position of every id in kMode6Units, kNoUnit for ids the table does not know.
constexpr std::array<std::uint8_t, 256> kUnitIndex = [] {
    std::array<std::uint8_t, 256> index{};
    // Zero is the position of the first row, so without this fill every unknown id would be
    // formatted as id 0x01.
    index.fill(kNoUnit);
    for (std::size_t i = 0; i < std::size(kMode6Units); ++i) {
        // Should an id be listed twice, the later row replaces the earlier one without any
        // message.
        index[kMode6Units[i].id] = static_cast<std::uint8_t>(i);
    }
    return index;
}();

// Keeps the largest row position below the marker, and so also within the single byte the index
// stores.
static_assert(std::size(kMode6Units) < kNoUnit);

// The index has an entry for each of the 256 possible ids, so no range check is needed. The
// returned pointer refers to the constant table and stays valid.
const Mode6Unit* findUnit(std::uint8_t id)
{
    const std::uint8_t i = kUnitIndex[id];
    return i == kNoUnit ? nullptr : &kMode6Units[i];
}

double englishValue(const Mode6Unit& unit, double valueD)
{
    // One operation per statement, so that no compiler fuses the multiply and the add.
    double english = 0.0;
    switch (unit.english) {
    case EnglishRule::None:
        break;
    case EnglishRule::Times:
    case EnglishRule::InchResolution:
        english = valueD * unit.factor;
        break;
    // For id 0x16 a raw 1000 is 60 deg C; 60 * 1.8 = 108, plus 32 gives 140 deg F.
    case EnglishRule::Fahrenheit:
        english = valueD * unit.factor;
        english = english + 32.0;
        break;
    case EnglishRule::DividedBy:
        english = valueD / unit.factor;
        break;
    }
    return english;
}

// A 32-bit raw holds both 0 to 65535 and -32768 to 32767, and each converts to double exactly.
int scaleRaw(std::int32_t raw, char* text, double* valueOut, std::uint8_t decimals, double scale,
             double offset)
{
    // Tested before anything is written, so a refused call leaves text and valueOut as they were.
    if (decimals > 4) {
        return 1;
    }
    const double value = multiplyAddExtended(static_cast<double>(raw), scale, offset);
    *valueOut = value;
    formatDecimal(value, text, decimals);
    return 0;
}

} // namespace

int scaleUnsigned16(const std::uint8_t* data, char* text, double* valueOut, std::uint8_t decimals,
                    double scale, double offset)
{
    const auto raw = static_cast<std::int32_t>((data[0] << 8) | data[1]);
    return scaleRaw(raw, text, valueOut, decimals, scale, offset);
}

int scaleSigned16(const std::uint8_t* data, char* text, double* valueOut, std::uint8_t decimals,
                  double scale, double offset)
{
    // Narrowing to 16 bits before the signed cast makes the top bit the sign: 0xFF 0x38 is 65336
    // unsigned and becomes -200.
    const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>((data[0] << 8) | data[1]));
    return scaleRaw(raw, text, valueOut, decimals, scale, offset);
}

bool formatMode6Value(std::uint8_t unitId, char* metricText, char* metricUnit, char* englishText,
                      char* englishUnit, const std::uint8_t* data)
{
    if (metricText == nullptr || metricUnit == nullptr || englishText == nullptr ||
        englishUnit == nullptr || data == nullptr) {
        return false;
    }
    copyText(englishText, "", kMode6ValueTextSize); // emptied, whatever follows
    const Mode6Unit* unit = findUnit(unitId);
    if (unit == nullptr) {
        return false;
    }
    // Only the second byte counts: 0x01 0x00 gives "false". The English unit is left untouched.
    if (unit->data == Mode6Data::TrueFalse) {
        copyText(metricText, data[1] != 0 ? "true" : "false", kMode6ValueTextSize);
        copyText(metricUnit, unit->metricUnit, kMode6UnitTextSize);
        return true;
    }

    // The formatter writes into 16 characters; the caller's buffers are copied into, bounded.
    char scaledText[16];
    double valueD = 0.0;
    if (unit->data == Mode6Data::Signed) {
        scaleSigned16(data, scaledText, &valueD, unit->decimals, unit->scale, unit->offset);
    } else {
        scaleUnsigned16(data, scaledText, &valueD, unit->decimals, unit->scale, unit->offset);
    }
    // This id scales to inches, so the two texts swap places: a raw 10000 gives 0.305 for the
    // English text, and 0.305 * 25.4 = 7.747 for the metric one. The units need no swap, as the
    // row already names each in its own column.
    const bool inches = unit->english == EnglishRule::InchResolution;
    copyText(inches ? englishText : metricText, scaledText, kMode6ValueTextSize);
    if (unit->english != EnglishRule::None) {
        char tempStr[16];
        formatDecimal(englishValue(*unit, valueD), tempStr, unit->englishDecimals);
        copyText(inches ? metricText : englishText, tempStr, kMode6ValueTextSize);
    }
    copyText(metricUnit, unit->metricUnit, kMode6UnitTextSize);
    // Without an English value the unit buffer keeps its earlier content, so a caller that reuses
    // buffers should go by the empty English text.
    if (unit->english != EnglishRule::None) {
        copyText(englishUnit, unit->englishUnit, kMode6UnitTextSize);
    }
    return true;
}

} // namespace quillon
