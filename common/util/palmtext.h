#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The handheld's texts (the titles of a recording) as UTF-8. The handheld writes one byte per
// character in its Latin character set: ASCII below 0x80, the Latin-1 letters and signs from
// 0xA0, and typographic signs (quotes, dashes, the euro, card suits) from 0x80 to 0x9F. A byte
// that stands for no character there becomes U+FFFD.
std::string palmToUtf8(std::string_view text);

} // namespace quillon
