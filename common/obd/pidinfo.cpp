#include "common/obd/pidinfo.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "common/obd/palmerrmsg.h"
#include "common/sio/sio.h"
#include "common/util/commonutil.h"
#include "common/util/extendedprecision.h"
#include "common/util/hexdigits.h"

namespace quillon {

namespace {

constexpr const char* kModule = "common/obd/pidinfo";

// Which data bytes a PID's metric value comes from.
enum class Source : std::uint8_t {
    nothing,     // not described: nothing converted
    bitSet,      // four bytes stored raw in metricText and over hasEnglish/englishText
    troubleCode, // two bytes as a trouble-code text
    rawBytes,    // the data bytes stored raw at the start of metricText
    a,           // the first data byte
    aWithAux,    // the first data byte, the second one giving the second value
    ab,          // the first two data bytes, big-endian
    cd,          // the third and fourth data bytes, big-endian
};

// How the English value follows from the metric thousandths m.
enum class English : std::uint8_t {
    none,
    fahrenheit,           // (m / 10) * 18 + 32000
    times145Double,       // m * 145.0 / 1000.0
    times296,             // m * 296 / 1000
    times621,             // m * 621 / 1000
    tenthsTimes132,       // (m / 10) * 132 / 100
    times621Double,       // m * 621.0 / 1000.0
    times4,               // (m * 4) / 1000
};

struct PidRange {
    std::uint8_t first;
    std::uint8_t last;
};

struct Range {
    const char* minText;
    const char* maxText;
    std::int32_t min;
    std::int32_t max;
};

constexpr Range kNoRange{nullptr, nullptr, 0, 0};

// One row of the PID table: the PIDs it covers and their description.
struct PidRow {
    std::array<PidRange, 8> pids; // unused ranges are {0, 0} after the first
    std::uint8_t rangeCount;
    std::uint8_t dataBytes;       // data bytes of the entry (fuel trims: without the flag)
    bool twoBytesWithFlag;        // two data bytes when twoByteFuelTrim is set
    Source source;
    double scale;
    std::int32_t offset;
    std::uint8_t metricDecimals;
    Range metric;
    English english;
    std::uint8_t englishDecimals;
    Range englishRange;
};

// 100/255 as a double: 0.39215686274509803.
constexpr double kPercentScale = 100.0 / 255.0;

// clang-format off
constexpr PidRow kPidTable[] = {
    {{{{0x00, 0x01}, {0x20, 0x20}, {0x40, 0x41}, {0x60, 0x60}, {0x80, 0x80}, {0xA0, 0xA0}, {0xC0, 0xC0}, {0xE0, 0xE0}}}, 8,
     4, false, Source::bitSet, 0.0, 0, 0, kNoRange, English::none, 0, kNoRange},
    {{{{0x02, 0x02}}}, 1,
     2, false, Source::troubleCode, 0.0, 0, 0, kNoRange, English::none, 0, kNoRange},
    {{{{0x03, 0x03}}}, 1,
     2, false, Source::rawBytes, 0.0, 0, 0, kNoRange, English::none, 0, kNoRange},
    {{{{0x12, 0x13}, {0x1C, 0x1E}}}, 2,
     1, false, Source::rawBytes, 0.0, 0, 0, kNoRange, English::none, 0, kNoRange},
    {{{{0x04, 0x04}, {0x11, 0x11}, {0x2C, 0x2C}, {0x2E, 0x2F}, {0x45, 0x45}, {0x47, 0x4C}}}, 6,
     1, false, Source::a, kPercentScale, 0, 1, {"0.0", "100.0", 0, 100000}, English::none, 0, kNoRange},
    {{{{0x05, 0x05}, {0x0F, 0x0F}, {0x46, 0x46}}}, 3,
     1, false, Source::a, 1.0, -40, 0, {"-40", "215", -40000, 215000},
     English::fahrenheit, 0, {"-40", "419", -40000, 419000}},
    {{{{0x06, 0x09}}}, 1,
     1, true, Source::a, 0.78125, -100, 1, {"-100.0", "99.2", -100000, 99220}, English::none, 0, kNoRange},
    {{{{0x2D, 0x2D}}}, 1,
     1, false, Source::a, 0.78125, -100, 1, {"-100.0", "99.2", -100000, 99220}, English::none, 0, kNoRange},
    {{{{0x0A, 0x0A}}}, 1,
     1, false, Source::a, 3.0, 0, 0, {"0", "765", 0, 765000},
     English::times145Double, 1, {"0.0", "111.0", 0, 110925}},
    {{{{0x0B, 0x0B}, {0x33, 0x33}}}, 2,
     1, false, Source::a, 1.0, 0, 0, {"0", "255", 0, 255000},
     English::times296, 1, {"0.0", "75.5", 0, 75500}},
    {{{{0x0C, 0x0C}}}, 1,
     2, false, Source::ab, 0.25, 0, 0, {"0", "16384", 0, 16383750}, English::none, 0, kNoRange},
    {{{{0x0D, 0x0D}}}, 1,
     1, false, Source::a, 1.0, 0, 0, {"0", "255", 0, 255000},
     English::times621, 0, {"0", "158", 0, 158449}},
    {{{{0x0E, 0x0E}}}, 1,
     1, false, Source::a, 0.5, -64, 1, {"-64.0", "63.5", -64000, 63500}, English::none, 0, kNoRange},
    {{{{0x10, 0x10}}}, 1,
     2, false, Source::ab, 0.01, 0, 2, {"0.00", "655.35", 0, 655350},
     English::tenthsTimes132, 2, {"0.00", "86.51", 0, 86510}},
    {{{{0x14, 0x1B}}}, 1,
     2, false, Source::aWithAux, 0.005, 0, 3, {"0.000", "1.275", 0, 1275}, English::none, 0, kNoRange},
    {{{{0x1F, 0x1F}, {0x4D, 0x4E}}}, 2,
     2, false, Source::ab, 1.0, 0, 0, {"0", "65535", 0, 65535000}, English::none, 0, kNoRange},
    {{{{0x21, 0x21}, {0x31, 0x31}}}, 2,
     2, false, Source::ab, 1.0, 0, 0, {"0", "65535", 0, 65535000},
     English::times621Double, 0, {"0", "40721", 0, 40721561}},
    {{{{0x22, 0x22}}}, 1,
     2, false, Source::ab, 0.079, 0, 3, {"0.000", "5177.270", 0, 5177270},
     English::times145Double, 1, {"0.0", "750.9", 0, 750899}},
    {{{{0x23, 0x23}}}, 1,
     2, false, Source::ab, 10.0, 0, 0, {"0", "655350", 0, 655350000},
     English::times145Double, 1, {"0.0", "95050.5", 0, 95050457}},
    {{{{0x24, 0x2B}}}, 1,
     4, false, Source::cd, 0.000122, 0, 3, {"0.000", "7.999", 0, 7999}, English::none, 0, kNoRange},
    {{{{0x30, 0x30}}}, 1,
     1, false, Source::a, 1.0, 0, 0, {"0", "255", 0, 255000}, English::none, 0, kNoRange},
    {{{{0x32, 0x32}}}, 1,
     2, false, Source::ab, 0.25, -8192, 2, {"-8192.00", "8191.00", -8192000, 8191000},
     English::times4, 3, {"-32.921", "32.917", -32921, 32917}},
    {{{{0x34, 0x3B}}}, 1,
     4, false, Source::cd, 0.00390625, -128, 3, {"-128.000", "127.996", -128000, 127996}, English::none, 0, kNoRange},
    {{{{0x3C, 0x3F}}}, 1,
     2, false, Source::ab, 0.1, -40, 1, {"-40.0", "6513.5", -40000, 6513500},
     English::fahrenheit, 1, {"-40.0", "11756.3", -40000, 11756300}},
    {{{{0x42, 0x42}}}, 1,
     2, false, Source::ab, 0.001, 0, 3, {"0.000", "65.535", 0, 65535}, English::none, 0, kNoRange},
    {{{{0x43, 0x43}}}, 1,
     2, false, Source::ab, kPercentScale, 0, 1, {"0.0", "25700.0", 0, 25700000}, English::none, 0, kNoRange},
    {{{{0x44, 0x44}}}, 1,
     2, false, Source::ab, 0.0000305, 0, 3, {"0.000", "1.999", 0, 1999}, English::none, 0, kNoRange},
};
// clang-format on

// Every PID the table does not describe: two data bytes, nothing converted.
constexpr PidRow kUndescribed{{}, 0, 2, false, Source::nothing, 0.0, 0, 0, kNoRange, English::none, 0, kNoRange};

// PID number to its row: kPidTable's, or kUndescribed. Made once from the table at compile
// time, so that the row of a PID is one load.
constexpr std::array<const PidRow*, 256> makeRowIndex()
{
    std::array<const PidRow*, 256> index{};
    index.fill(&kUndescribed);
    for (const PidRow& row : kPidTable) {
        for (std::size_t r = 0; r < row.rangeCount; ++r) {
            for (unsigned pid = row.pids[r].first; pid <= row.pids[r].last; ++pid) {
                index[pid] = &row;
            }
        }
    }
    return index;
}

constexpr std::array<const PidRow*, 256> kRowIndex = makeRowIndex();

// The second value of the oxygen sensors (Source::aWithAux): short-term fuel trim from byte B.
constexpr double kAuxScale = 0.78125;
constexpr std::int32_t kAuxOffset = -100;
constexpr std::uint8_t kAuxDecimals = 1;

// True when the walk may scale raw data of at most mostRaw with scale, offset and decimals
// without the checks that any other conversion needs (Scaling::table): a finite scale of 2^-20
// or more, at most three decimals, thousandths within 32 bits at both ends of the raw range, and
// a text that fits metricText whole, its sign and a rounding up to a further digit included.
// The raw value and the offset are whole, and the product below 2^32, so that the product is +0
// or a multiple of 2^-83, and so is its sum with the offset: zero or normal, never negative zero.
constexpr bool isPlainScaling(double scale, std::int32_t offset, std::uint32_t mostRaw, std::uint8_t decimals)
{
    if (!(scale >= 1.0 / 1048576.0 && scale < 65536.0) || decimals > 3)
        return false;
    const double lowest = offset;
    const double highest = mostRaw * scale + offset;
    if (lowest * 1000.0 <= -2147483648.0 || highest * 1000.0 >= 2147483647.0)
        return false;
    const double largest = (highest > -lowest ? highest : -lowest) + 1.0;
    std::size_t digits = 1;
    for (double power = 10.0; power <= largest; power *= 10.0)
        ++digits;
    const std::size_t length = (lowest < 0 ? 1 : 0) + digits + (decimals > 0 ? 1U + decimals : 0U);
    return length < sizeof(PidValue::metricText) && length < sizeof(PidValue::auxText);
}

constexpr bool tableScalingsArePlain()
{
    for (const PidRow& row : kPidTable) {
        const bool oneByte = row.source == Source::a || row.source == Source::aWithAux;
        const bool twoBytes = row.source == Source::ab || row.source == Source::cd;
        if ((oneByte || twoBytes) &&
            !isPlainScaling(row.scale, row.offset, oneByte ? 0xFF : 0xFFFF, row.metricDecimals))
            return false;
    }
    return isPlainScaling(kAuxScale, kAuxOffset, 0xFF, kAuxDecimals);
}
constexpr bool kTableScalesArePlain = tableScalingsArePlain();
static_assert(kTableScalesArePlain);

const PidRow& rowOf(std::uint8_t pid)
{
    return *kRowIndex[pid];
}

// Copies text into a field of `size` bytes, cut so that the terminating zero always fits.
template <std::size_t size>
void copyText(char (&field)[size], const char* text)
{
    std::size_t n = 0;
    for (; n + 1 < size && text[n] != '\0'; ++n) {
        field[n] = text[n];
    }
    field[n] = '\0';
}

template <typename Field>
void clear(Field& field)
{
    std::memset(field, 0, sizeof field);
}

int scaleRaw(std::uint32_t raw, char* text, std::int32_t* valueOut, std::uint8_t decimals, double scale,
             std::int32_t offset)
{
    const double v = multiplyAddExtended(static_cast<double>(raw), scale, static_cast<double>(offset));
    // v has 53 significant bits and 1000 only 7 odd ones, so the product is exact at 64 bits:
    // its one rounding is the double rounding of this multiplication.
    const std::int32_t thousandths = truncateToInt32(v * 1000.0);
    if (valueOut != nullptr) {
        *valueOut = thousandths;
    }
    if (text != nullptr) {
        formatFixed(thousandths, text, 1000, decimals);
    }
    return 0;
}

std::int32_t englishValueOf(English conversion, std::int32_t m)
{
    // 32-bit arithmetic as the conversions are defined; the metric values of the table keep
    // every intermediate within 32 bits.
    switch (conversion) {
    case English::fahrenheit:
        return toFahrenheit(m);
    case English::times145Double:
        return truncateToInt32(static_cast<double>(m) * 145.0 / 1000.0);
    case English::times296:
        return m * 296 / 1000;
    case English::times621:
        return m * 621 / 1000;
    case English::tenthsTimes132:
        return (m / 10) * 132 / 100;
    case English::times621Double:
        return truncateToInt32(static_cast<double>(m) * 621.0 / 1000.0);
    case English::times4:
        return (m * 4) / 1000;
    case English::none:
        break;
    }
    return 0;
}

// The fixed-point text of value in thousandths into its field, which is all zero: cut so that
// the terminating zero always fits, and zero after the text; gives the length of the text in
// the field. A field of 13 characters or more takes every text of up to three decimals whole,
// which is then written in place; the others are made at full formatter size in a cleared
// buffer and copied in fixed moves.
template <std::size_t size>
std::uint8_t fixedInto(char (&field)[size], std::int32_t value, std::uint8_t decimals)
{
    static_assert(size <= 16);
    if constexpr (size >= 13) {
        if (decimals <= 3)
            return static_cast<std::uint8_t>(putThousandths(value, field, decimals) - field);
    }
    char text[16] = {};
    std::size_t length = 0;
    if (decimals <= 3) {
        length = static_cast<std::size_t>(putThousandths(value, text, decimals) - text);
    } else {
        formatFixed(value, text, 1000, decimals);
        length = std::strlen(text);
    }
    std::memcpy(field, text, size - 1);
    field[size - 1] = '\0';
    return static_cast<std::uint8_t>(length < size - 1 ? length : size - 1);
}

// How a conversion is made: `checked` for any scale, offset and decimals (a PidInfo's, which its
// owner may change), `table` for a row's own, for which kTableScalesArePlain proves the checks
// of multiplyAddExtended, of the truncation and of the text's length needless.
enum class Scaling : std::uint8_t { checked, table };

// The value and text of one conversion of raw data; gives the length of the text. Inline in
// each conversion, which it is most of.
template <Scaling scaling, std::size_t size>
[[gnu::always_inline]] inline std::uint8_t scaleInto(char (&field)[size], std::int32_t& valueOut,
                                                    std::uint32_t raw, std::uint8_t decimals, double scale,
                                                    std::int32_t offset)
{
    if constexpr (scaling == Scaling::table) {
        const double v =
            multiplyAddExtendedPlain(static_cast<double>(raw), scale, static_cast<double>(offset));
        // As scaleRaw; the thousandths are within 32 bits, and the text fits the field whole.
        valueOut = static_cast<std::int32_t>(v * 1000.0);
        return static_cast<std::uint8_t>(putThousandths(valueOut, field, decimals) - field);
    } else {
        const double v = multiplyAddExtended(static_cast<double>(raw), scale, static_cast<double>(offset));
        // As scaleRaw: the product with 1000 is exact at 64 bits.
        valueOut = truncateToInt32(v * 1000.0);
        return fixedInto(field, valueOut, decimals);
    }
}

std::uint32_t twoBytes(const std::uint8_t* data)
{
    return static_cast<std::uint32_t>(data[0]) * 256U + data[1];
}

// The data bytes of an entry of the row's PIDs: the flag gives the fuel trims their second.
constexpr int dataBytesOf(const PidRow& row, std::uint8_t twoByteFuelTrim)
{
    return row.twoBytesWithFlag && twoByteFuelTrim != 0 ? 2 : row.dataBytes;
}

// The size of every PID's entry in the walk: the PID byte, in mode 2 the frame-number byte, and
// dataBytesOf, by mode (1, 2) and fuel-trim flag (without, with).
constexpr std::array<std::array<std::array<std::uint8_t, 256>, 2>, 2> kEntrySizes = [] {
    std::array<std::array<std::array<std::uint8_t, 256>, 2>, 2> sizes{};
    for (std::size_t mode = 0; mode < 2; ++mode)
        for (std::size_t pid = 0; pid < 256; ++pid) {
            const PidRow& row = *kRowIndex[pid];
            for (std::uint8_t flag = 0; flag < 2; ++flag)
                sizes[mode][flag][pid] = static_cast<std::uint8_t>(1 + mode + dataBytesOf(row, flag));
        }
    return sizes;
}();

// The rows of kEntrySizes by mode and flag, mode 1 without the flag first: one pointer, which
// the walk keeps in one register.
constexpr const std::uint8_t* kEntrySizeRows[4] = {kEntrySizes[0][0].data(), kEntrySizes[0][1].data(),
                                                   kEntrySizes[1][0].data(), kEntrySizes[1][1].data()};

// Copies the data bytes of one entry (one, two or four by the table) without a library call.
void copyDataBytes(std::uint8_t (&to)[15], const std::uint8_t* from, std::uint32_t count)
{
    if (count == 2) {
        std::memcpy(to, from, 2);
    } else if (count == 1) {
        to[0] = from[0];
    } else if (count == 4) {
        std::memcpy(to, from, 4);
    } else {
        std::memcpy(to, from, count < sizeof to ? count : sizeof to);
    }
}

// What convertPidValue takes from its PidInfo besides the PID.
struct Conversion {
    double scale;
    std::int32_t offset;
    std::uint8_t metricDecimals;
    std::uint8_t englishDecimals;
};

// convertPidValue for the PID of row into a value whose texts and values are all zero. Kept
// inline in the walk, where the row's fields are at hand and a call would cost more than the
// conversion of most PIDs.
template <Scaling scaling>
[[gnu::always_inline]] inline void convertIntoCleared(const PidRow& row, const Conversion& conversion,
                                                     PidValue& value, const std::uint8_t* data)
{
    switch (row.source) {
    case Source::bitSet:
        value.hasEnglish = data[0];
        std::memcpy(value.englishText, data + 1, 3);
        std::memcpy(value.metricText, data, 4);
        break;
    case Source::troubleCode:
        formatTroubleCode(data, value.metricText);
        value.metricLength = value.metricText[0] != '\0' ? 5 : 0;
        break;
    case Source::rawBytes:
        std::memcpy(value.metricText, data, row.dataBytes);
        break;
    case Source::a:
    case Source::aWithAux:
        value.metricLength = scaleInto<scaling>(value.metricText, value.metricValue, data[0],
                                       conversion.metricDecimals, conversion.scale, conversion.offset);
        break;
    case Source::ab:
        value.metricLength = scaleInto<scaling>(value.metricText, value.metricValue, twoBytes(data),
                                       conversion.metricDecimals, conversion.scale, conversion.offset);
        break;
    case Source::cd:
        value.metricLength = scaleInto<scaling>(value.metricText, value.metricValue, twoBytes(data + 2),
                                       conversion.metricDecimals, conversion.scale, conversion.offset);
        break;
    case Source::nothing:
        break;
    }

    if (row.english != English::none) {
        value.englishValue = englishValueOf(row.english, value.metricValue);
        value.englishLength = fixedInto(value.englishText, value.englishValue, conversion.englishDecimals);
        value.hasEnglish = 1;
    }

    // The second value: short-term fuel trim of the sensor, unless B says it is not used.
    if (row.source == Source::aWithAux && data[1] != 0xFF) {
        std::int32_t ignored = 0;
        scaleInto<scaling>(value.auxText, ignored, data[1], kAuxDecimals, kAuxScale, kAuxOffset);
        copyText(value.auxUnit, "%");
    }
}

// convertPidValue for the PID of row, value not null.
void convertWithRow(const PidRow& row, const Conversion& conversion, PidValue& value,
                    const std::uint8_t* data)
{
    value.hasEnglish = 0;
    clear(value.englishText);
    clear(value.metricText);
    value.englishLength = 0;
    value.metricLength = 0;
    clear(value.auxText);
    clear(value.auxUnit);
    // Not only the texts: a PID that sets no value must not show the last PID's.
    value.metricValue = 0;
    value.englishValue = 0;
    convertIntoCleared<Scaling::checked>(row, conversion, value, data);
}

// Everything of a PidValue that one entry of the walk sets, from auxText to its end: the
// texts, the data bytes, the English flag and both values, cleared in a few wide stores.
constexpr std::size_t kEntryFieldsStart = offsetof(PidValue, auxText);
// The fields of the message (mode, ecu, timeStamp) and the PID lie before it and stay.
static_assert(offsetof(PidValue, mode) < kEntryFieldsStart && offsetof(PidValue, ecu) < kEntryFieldsStart &&
              offsetof(PidValue, timeStamp) < kEntryFieldsStart &&
              offsetof(PidValue, pid) < kEntryFieldsStart);

// The fields of the message come first, with the padding among them, before the PID.
constexpr std::size_t kMessageFieldsSize = offsetof(PidValue, pid);
static_assert(offsetof(PidValue, mode) < kMessageFieldsSize && offsetof(PidValue, ecu) < kMessageFieldsSize &&
              offsetof(PidValue, timeStamp) + sizeof(PidValue::timeStamp) <= kMessageFieldsSize);

void clearEntryFields(PidValue& value) noexcept
{
    std::memset(reinterpret_cast<unsigned char*>(&value) + kEntryFieldsStart, 0,
                sizeof(PidValue) - kEntryFieldsStart);
}

// convertIntoCleared for an entry of the walk with the row's own conversion. Out of line: the
// walk's loop, which every PID goes through, then keeps its own values in registers.
[[gnu::noinline]] void convertEntry(const PidRow& row, PidValue& value, const std::uint8_t* data)
{
    const Conversion conversion{row.scale, row.offset, row.metricDecimals, row.englishDecimals};
    convertIntoCleared<Scaling::table>(row, conversion, value, data);
}

// The rows whose value comes from the first data byte alone (and, for the oxygen sensors, whose
// second value from the second byte alone).
constexpr bool isOneByteRow(const PidRow& row)
{
    return row.source == Source::a || row.source == Source::aWithAux;
}

constexpr std::size_t kOneByteRows = [] {
    std::size_t rows = 0;
    for (const PidRow& row : kPidTable)
        rows += isOneByteRow(row) ? 1 : 0;
    return rows;
}();

// Every PID's one-byte row by its number among them in table order, so that the walk finds a
// value's conversions by the PID alone; 0xFF for the PIDs of the other rows.
constexpr std::array<std::uint8_t, 256> kOneByteSlots = [] {
    std::array<std::uint8_t, 256> slots{};
    slots.fill(0xFF);
    std::uint8_t slot = 0;
    for (const PidRow& row : kPidTable) {
        if (!isOneByteRow(row))
            continue;
        for (std::size_t r = 0; r < row.rangeCount; ++r)
            for (unsigned pid = row.pids[r].first; pid <= row.pids[r].last; ++pid)
                slots[pid] = slot;
        ++slot;
    }
    return slots;
}();
static_assert(kOneByteRows < 0xFF);

// The conversions of the one-byte rows for every byte, made once by convertIntoCleared itself,
// so that the walk copies such a value in a few moves instead of converting it. The common PIDs
// of a log (load, temperatures, speed, throttle, timing) are such. Bounded: one entry per row
// and byte, under 100 KiB in all.
class OneByteConversions {
public:
    // Out of line, so that the walk, where the table is made at its first use, keeps a small frame.
    [[gnu::noinline]] OneByteConversions() noexcept
    {
        std::size_t slot = 0;
        for (std::size_t r = 0; r < std::size(kPidTable); ++r) {
            const PidRow& row = kPidTable[r];
            if (!isOneByteRow(row))
                continue;
            const Conversion conversion{row.scale, row.offset, row.metricDecimals, row.englishDecimals};
            for (unsigned byte = 0; byte < 256; ++byte) {
                // The first byte gives the value; a second byte of 0xFF gives no second value. Four
                // bytes, as many as any entry holds.
                PidValue value{};
                const std::uint8_t data[4] = {static_cast<std::uint8_t>(byte), 0xFF, 0, 0};
                convertIntoCleared<Scaling::table>(row, conversion, value, data);
                std::memcpy(values_[slot][byte].data(), bytesOf(value) + kValuesStart, kValuesSize);
                if (row.source == Source::aWithAux) {
                    PidValue second{};
                    const std::uint8_t secondData[4] = {0, static_cast<std::uint8_t>(byte), 0, 0};
                    convertIntoCleared<Scaling::table>(row, conversion, second, secondData);
                    std::memcpy(seconds_[byte].data(), bytesOf(second) + kSecondStart, kSecondSize);
                }
            }
            ++slot;
        }
    }

    // convertIntoCleared of an entry of pid, of a one-byte row, into a value whose fields are all
    // zero.
    void copyInto(std::uint8_t pid, const PidRow& row, PidValue& value,
                  const std::uint8_t* data) const noexcept
    {
        const std::uint8_t slot = kOneByteSlots[pid];
        std::memcpy(bytesOf(value) + kValuesStart, values_[slot][data[0]].data(), kValuesSize);
        if (row.source == Source::aWithAux)
            std::memcpy(bytesOf(value) + kSecondStart, seconds_[data[1]].data(), kSecondSize);
    }

private:
    // The runs of PidValue that such a conversion sets: hasEnglish to metricValue (the text
    // lengths among them), and the second value's auxText and auxUnit.
    static constexpr std::size_t kValuesStart = offsetof(PidValue, hasEnglish);
    static constexpr std::size_t kValuesSize =
        offsetof(PidValue, metricValue) + sizeof(PidValue::metricValue) - kValuesStart;
    static_assert(offsetof(PidValue, englishText) > kValuesStart &&
                  offsetof(PidValue, englishLength) > kValuesStart &&
                  offsetof(PidValue, metricLength) > kValuesStart &&
                  offsetof(PidValue, englishValue) > kValuesStart &&
                  offsetof(PidValue, metricText) > kValuesStart);
    static constexpr std::size_t kSecondStart = offsetof(PidValue, auxText);
    static constexpr std::size_t kSecondSize =
        offsetof(PidValue, auxUnit) + sizeof(PidValue::auxUnit) - kSecondStart;
    static_assert(kSecondSize == sizeof(PidValue::auxText) + sizeof(PidValue::auxUnit));

    static unsigned char* bytesOf(PidValue& value) noexcept
    {
        return reinterpret_cast<unsigned char*>(&value);
    }

    // The constructor writes every entry of both, so neither is cleared first.
    std::array<std::array<std::array<unsigned char, kValuesSize>, 256>, kOneByteRows> values_;
    // By the second byte; 0xFF's entry, no second value, is empty.
    std::array<std::array<unsigned char, kSecondSize>, 256> seconds_;
};

} // namespace

void PidInfo::init(std::uint8_t modeIn, std::uint8_t pidIn, std::uint8_t twoByteFuelTrim)
{
    if (modeIn != 1 && modeIn != 2) {
        reportError(kModule, __LINE__, "Pid info on mode 1 and 2 only");
    }
    const PidRow& row = rowOf(pidIn);
    mode = modeIn;
    pid = pidIn;
    scale = row.scale;
    offset = row.offset;
    size = kEntrySizes[modeIn == 2 ? 1 : 0][twoByteFuelTrim != 0 ? 1 : 0][pidIn];
    hasEnglish = row.english != English::none;
    englishMaxText = row.englishRange.maxText;
    englishMinText = row.englishRange.minText;
    englishMax = row.englishRange.max;
    englishMin = row.englishRange.min;
    englishDecimals = row.englishDecimals;
    metricMaxText = row.metric.maxText;
    metricMinText = row.metric.minText;
    metricMax = row.metric.max;
    metricMin = row.metric.min;
    metricDecimals = row.metricDecimals;
}

int scaleOneByte(const std::uint8_t* data, char* text, std::int32_t* valueOut, std::uint8_t decimals,
                 double scale, std::int32_t offset)
{
    return scaleRaw(data[0], text, valueOut, decimals, scale, offset);
}

int scaleTwoBytes(const std::uint8_t* data, char* text, std::int32_t* valueOut, std::uint8_t decimals,
                  double scale, std::int32_t offset)
{
    return scaleRaw(static_cast<std::uint32_t>(data[0]) * 256U + data[1], text, valueOut, decimals, scale,
                    offset);
}

int formatTroubleCode(const std::uint8_t* data, char* text)
{
    const std::uint8_t high = data[0];
    const std::uint8_t low = data[1];
    if (high == 0 && low == 0) {
        text[0] = '\0';
        return 0;
    }
    // The letter from the top two bits, then four hexadecimal digits (the first of two bits).
    constexpr char kTypes[4] = {'P', 'C', 'B', 'U'};
    text[0] = kTypes[high >> 6];
    text[1] = hexDigitOf((high >> 4) & 0x03);
    text[2] = hexDigitOf(high);
    putHexPair(text + 3, low);
    text[5] = '\0';
    return 0;
}

int convertPidValue(const PidInfo& pidInfo, PidValue* value, const std::uint8_t* data)
{
    if (value == nullptr) {
        return 1;
    }
    const Conversion conversion{pidInfo.scale, pidInfo.offset, pidInfo.metricDecimals,
                                pidInfo.englishDecimals};
    convertWithRow(rowOf(pidInfo.pid), conversion, *value, data);
    return 0;
}

std::size_t decodePidResponse(PidValue (&values)[kMostPidEntries], const std::uint8_t* response,
                              std::uint16_t length, std::uint8_t ecu, std::int32_t timeStamp,
                              std::int32_t protocol, std::uint8_t twoByteFuelTrim)
{
    if (length > 256 || length == 0 || response == nullptr) {
        return 0;
    }
    static const OneByteConversions oneByte;
    const bool freezeFrame = response[0] != 0x41;
    const std::uint32_t dataStart = freezeFrame ? 2 : 1;
    const std::uint8_t* const sizes = kEntrySizeRows[(freezeFrame ? 2 : 0) + (twoByteFuelTrim != 0 ? 1 : 0)];
    // The message's fields, and the padding among them, as every value starts: one move a PID.
    unsigned char head[kMessageFieldsSize] = {};
    head[offsetof(PidValue, mode)] = freezeFrame ? 2 : 1;
    head[offsetof(PidValue, ecu)] = ecu;
    std::memcpy(head + offsetof(PidValue, timeStamp), &timeStamp, sizeof timeStamp);

    const std::uint8_t* entry = response + 1;
    const std::uint8_t* const end = response + length;
    // A response of the older protocols carries one PID: the walk ends after the first. The
    // protocol is the message's, asked once.
    const std::uint8_t* const last = isCanProtocol(protocol) || entry == end ? end : entry + 1;
    // Every entry takes two bytes or more, so values has room for all of them.
    static_assert(2 * kMostPidEntries >= 256);
    PidValue* value = values;
    while (entry < last) {
        const std::uint8_t pid = *entry;
        // An entry that the response ends inside is not decoded: its missing bytes would be
        // whatever lies beyond the message. The walk ends there.
        const std::uint32_t size = sizes[pid];
        if (size > static_cast<std::size_t>(end - entry)) {
            break;
        }
        // The PID's row gives what PidInfo::init would: the entry's size and the conversion.
        const PidRow& row = rowOf(pid);
        const std::uint8_t* const data = entry + dataStart;
        std::memcpy(value, head, kMessageFieldsSize);
        value->pid = pid;
        clearEntryFields(*value);
        if (isOneByteRow(row))
            oneByte.copyInto(pid, row, *value, data);
        else if (row.source != Source::nothing)
            convertEntry(row, *value, data);
        copyDataBytes(value->rawData, data, size - dataStart);
        ++value;
        entry += size;
    }
    return static_cast<std::size_t>(value - values);
}

int rawTextBytes(std::uint8_t pid)
{
    const PidRow& row = rowOf(pid);
    return row.source == Source::bitSet || row.source == Source::rawBytes ? row.dataBytes : 0;
}

bool isBitSetPid(std::uint8_t pid)
{
    return rowOf(pid).source == Source::bitSet;
}

} // namespace quillon
