// formatMode6Value on arbitrary ids and data, into heap buffers of exactly the documented
// sizes (so that the address sanitizer sees a write past them). Each input is a sequence of
// (id, two data bytes, one byte choosing a null pointer). Checked:
// - with a null pointer: false, and nothing written to the other buffers;
// - an unknown id: false, the English text emptied, the metric text and both units as they
//   were;
// - a known id: a metric text that is a decimal number ("true" or "false" for 0x2E), an
//   English text that is empty or a decimal number, every text ending within its buffer;
// - the known ids are those of the whole table: the same answer for every data;
// - order: the next larger number (unsigned for ids below 0x80, signed from 0x81 up) never
//   shows a smaller value, in metric or English units.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/obd/mode6.h"
#include "fuzz/bytereader.h"
#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "fuzz/textshape.h"

namespace quillon::fuzz {

namespace {

constexpr char kUntouched = '#';

struct Buffers {
    Buffers()
        : metricText(std::make_unique<char[]>(kMode6ValueTextSize)),
          metricUnit(std::make_unique<char[]>(kMode6UnitTextSize)),
          englishText(std::make_unique<char[]>(kMode6ValueTextSize)),
          englishUnit(std::make_unique<char[]>(kMode6UnitTextSize))
    {
        fill();
    }

    // Every buffer holds a text of its full width made of kUntouched.
    void fill()
    {
        for (auto [buffer, size] : all()) {
            std::memset(buffer, kUntouched, size - 1);
            buffer[size - 1] = '\0';
        }
    }

    std::array<std::pair<char*, std::size_t>, 4> all() const
    {
        return {{{metricText.get(), kMode6ValueTextSize},
                 {metricUnit.get(), kMode6UnitTextSize},
                 {englishText.get(), kMode6ValueTextSize},
                 {englishUnit.get(), kMode6UnitTextSize}}};
    }

    static bool untouched(const char* buffer, std::size_t size)
    {
        for (std::size_t i = 0; i + 1 < size; ++i)
            if (buffer[i] != kUntouched)
                return false;
        return buffer[size - 1] == '\0';
    }

    std::unique_ptr<char[]> metricText;
    std::unique_ptr<char[]> metricUnit;
    std::unique_ptr<char[]> englishText;
    std::unique_ptr<char[]> englishUnit;
};

std::string_view textIn(const char* buffer, std::size_t size, std::string_view what)
{
    const void* end = std::memchr(buffer, '\0', size);
    require(end != nullptr, what, [] { return std::string("no terminating zero"); });
    return {buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer)};
}

struct Shown {
    bool known = false;
    double metric = 0;
    bool hasEnglish = false;
    double english = 0;
};

Shown formatChecked(std::uint8_t unitId, const std::array<std::uint8_t, 2>& data)
{
    Buffers buffers;
    // The data lie in a buffer of their own two bytes.
    const auto bytes = std::make_unique<std::uint8_t[]>(2);
    std::memcpy(bytes.get(), data.data(), 2);
    Shown shown;
    shown.known = formatMode6Value(unitId, buffers.metricText.get(), buffers.metricUnit.get(),
                                   buffers.englishText.get(), buffers.englishUnit.get(), bytes.get());
    const std::string_view english = textIn(buffers.englishText.get(), kMode6ValueTextSize, "English text");
    if (!shown.known) {
        require(english.empty(), "an unknown id empties the English text");
        require(Buffers::untouched(buffers.metricText.get(), kMode6ValueTextSize) &&
                    Buffers::untouched(buffers.metricUnit.get(), kMode6UnitTextSize) &&
                    Buffers::untouched(buffers.englishUnit.get(), kMode6UnitTextSize),
                "an unknown id leaves the metric text and the units alone");
        return shown;
    }
    const std::string_view metric = textIn(buffers.metricText.get(), kMode6ValueTextSize, "metric text");
    textIn(buffers.metricUnit.get(), kMode6UnitTextSize, "metric unit");
    textIn(buffers.englishUnit.get(), kMode6UnitTextSize, "English unit");
    if (unitId == 0x2E) {
        require(metric == (data[1] != 0 ? "true" : "false"), "0x2E shows true or false by its second byte");
        require(english.empty(), "0x2E has no English text");
        return shown;
    }
    require(isDecimalText(metric), "the metric text is a number", [&] { return std::string(metric); });
    require(english.empty() || isDecimalText(english), "the English text is a number",
            [&] { return std::string(english); });
    shown.metric = std::strtod(std::string(metric).c_str(), nullptr);
    shown.hasEnglish = !english.empty();
    shown.english = shown.hasEnglish ? std::strtod(std::string(english).c_str(), nullptr) : 0;
    return shown;
}

void checkNullPointer(std::uint8_t unitId, const std::array<std::uint8_t, 2>& data, unsigned which)
{
    Buffers buffers;
    std::array<char*, 4> pointers{buffers.metricText.get(), buffers.metricUnit.get(), buffers.englishText.get(),
                                  buffers.englishUnit.get()};
    const bool nullData = which % 5 == 4;
    if (!nullData)
        pointers[which % 5] = nullptr;
    require(!formatMode6Value(unitId, pointers[0], pointers[1], pointers[2], pointers[3],
                              nullData ? nullptr : data.data()),
            "a null pointer gives false");
    for (auto [buffer, size] : buffers.all())
        require(Buffers::untouched(buffer, size), "a null pointer writes nothing");
}

void checkOne(std::uint8_t unitId, std::array<std::uint8_t, 2> data, std::uint8_t nullChoice)
{
    const Shown shown = formatChecked(unitId, data);
    // Known ids answer the same for any data.
    const Shown other = formatChecked(unitId, {static_cast<std::uint8_t>(~data[0]), data[1]});
    require(shown.known == other.known, "an id is known whatever its data");

    const unsigned raw = (unsigned{data[0]} << 8) | data[1];
    const bool isSigned = unitId >= 0x81;
    const bool lastOfItsOrder = isSigned ? raw == 0x7FFF : raw == 0xFFFF;
    if (shown.known && unitId != 0x2E && !lastOfItsOrder) {
        const unsigned next = (raw + 1) & 0xFFFF;
        const Shown larger = formatChecked(unitId, {static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next)});
        require(larger.metric >= shown.metric, "a larger number never shows a smaller metric value", [&] {
            return "id " + std::to_string(unitId) + " raw " + std::to_string(raw);
        });
        if (shown.hasEnglish && larger.hasEnglish)
            require(larger.english >= shown.english, "a larger number never shows a smaller English value", [&] {
                return "id " + std::to_string(unitId) + " raw " + std::to_string(raw);
            });
    }
    if ((nullChoice & 0x80) != 0)
        checkNullPointer(unitId, data, nullChoice);
}

} // namespace

int formatMode6(const std::uint8_t* data, std::size_t size)
{
    ByteReader input(data, size);
    while (!input.empty()) {
        const std::uint8_t unitId = input.u8();
        const std::array<std::uint8_t, 2> bytes{input.u8(), input.u8()};
        checkOne(unitId, bytes, input.u8());
    }
    return 0;
}

} // namespace quillon::fuzz
