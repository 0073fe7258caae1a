#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// Sizes of the caller's buffers for formatMode6Value: a value text holds up to 11 characters
// and its terminating zero, a unit text up to 9 ("mg/stroke", "A/F ratio") and its zero. No id
// of the table yields a longer text, so nothing is ever cut; the copies are bounded all the same.
inline constexpr std::size_t kMode6ValueTextSize = 12;
inline constexpr std::size_t kMode6UnitTextSize = 10;

// Turns one two-byte mode 6 number (big-endian at data) and its unit-and-scaling id into a metric
// text and unit and, where the id has one, an English text and unit.
//
// Returns false, writing nothing, when any pointer is null. Otherwise the English text is
// emptied first; an unknown id then returns false with the metric text and both units left as
// they were. A known id writes the metric text and unit, the English text where the id has an
// English value (it stays empty otherwise), the English unit only for those ids, and returns
// true. Value buffers must hold kMode6ValueTextSize characters, unit buffers kMode6UnitTextSize.
bool formatMode6Value(std::uint8_t unitId, char* metricText, char* metricUnit, char* englishText,
                      char* englishUnit, const std::uint8_t* data);

// Read the two bytes at data big-endian as an unsigned, or two's-complement signed, number and
// scale it: valueOut = raw * scale + offset with the product and the sum in extended precision
// (multiplyAddExtended), text = that value rounded to `decimals` places on one extra digit,
// halves away from zero. text must hold 16 characters. They return 0, or 1 without writing
// anything when decimals is above 4.
int scaleUnsigned16(const std::uint8_t* data, char* text, double* valueOut, std::uint8_t decimals,
                    double scale, double offset);
int scaleSigned16(const std::uint8_t* data, char* text, double* valueOut, std::uint8_t decimals,
                  double scale, double offset);

} // namespace quillon
