#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// text as a terminal may show it: every character of valid UTF-8 as it is, a control character
// (and DEL) as \n, \t, \r or a backslash and three octal digits, and a byte that begins no valid
// UTF-8 character as its octal escape too, so that the result is printable UTF-8 whatever came
// in. With keepLineBreaks, "\n" stays a line break (for a text made of lines by its writer).
std::string escapedText(std::string_view text, bool keepLineBreaks = false);

// The length of the UTF-8 character of two to four bytes that starts at text[at], or 0 when
// none does (a byte below 0x80, a stray or missing continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF).
std::size_t utf8Length(std::string_view text, std::size_t at);

} // namespace quillon
