#pragma once

#include <cstddef>

namespace quillon {

// Copies a text into a buffer of size characters: cut to size - 1 if it must be, terminated, and
// the rest of the buffer cleared, so that nothing of an earlier text stays behind the new one.
// size must be at least 1.
inline void copyText(char* target, const char* text, std::size_t size) noexcept
{
    std::size_t n = 0;
    while (n + 1 < size && text[n] != '\0') {
        target[n] = text[n];
        ++n;
    }
    while (n < size) {
        target[n++] = '\0';
    }
}

// The same for a text field of a record.
template <std::size_t N>
void setText(char (&field)[N], const char* text) noexcept
{
    copyText(field, text, N);
}

} // namespace quillon
