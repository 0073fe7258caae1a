#pragma once

// Plain decimal text of integers, written straight into a caller's buffer: the text that
// std::to_chars gives in base 10 (no leading zeros or blanks, '-' only for a negative number,
// no terminator), at a fraction of its cost. The length is known before the first digit is
// written, and the digits go in from the right two at a time from a table of the hundred
// pairs "00" to "99", so that a number costs one multiplication per two digits and no loop
// over its length. Every exporter writes its numbers through here, a few per CSV line.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon {

// The longest texts: "-2147483648" and 4294967295; "-9223372036854775808" and
// 18446744073709551615.
inline constexpr std::size_t kMaxDecimal32 = 11;
inline constexpr std::size_t kMaxDecimal64 = 20;

namespace decimal_detail {

inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t p = 1;
    for (std::uint64_t& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

// The number of digits of n: a first guess from its bit length (log10(2) is about
// 1233 / 4096), put right by one comparison with the power of ten it may fall short of. The
// low bit is set so that 0 counts as the one digit of 1; no other count changes, since every
// power of ten above 1 is even.
template <typename Unsigned>
constexpr std::size_t digitCount(Unsigned n) noexcept
{
    const auto odd = static_cast<Unsigned>(n | 1U);
    const std::size_t guess = (static_cast<std::size_t>(std::bit_width(odd)) * 1233) >> 12;
    return guess + 1 - (odd < kPowersOfTen[guess] ? 1 : 0);
}

// Writes the digits of n so that the last one ends just before end.
template <typename Unsigned>
inline void digitsBefore(char* end, Unsigned n) noexcept
{
    while (n >= 100) {
        const auto pair = static_cast<std::size_t>(n % 100);
        n /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs.data() + 2 * pair, 2);
    }
    if (n >= 10) {
        std::memcpy(end - 2, kDigitPairs.data() + 2 * static_cast<std::size_t>(n), 2);
    } else {
        end[-1] = static_cast<char>('0' + n);
    }
}

template <typename Unsigned>
inline char* putUnsigned(char* out, Unsigned n) noexcept
{
    char* const end = out + digitCount(n);
    digitsBefore(end, n);
    return end;
}

// A 64-bit number that fits in 32 bits, as nearly all do, takes the cheaper 32-bit arithmetic.
inline char* putUnsigned64(char* out, std::uint64_t n) noexcept
{
    if (n <= 0xFFFFFFFFU)
        return putUnsigned(out, static_cast<std::uint32_t>(n));
    return putUnsigned(out, n);
}

} // namespace decimal_detail

// Each writes n at out and gives the end of its text; out must have room for the longest
// text of its type (kMaxDecimal32, kMaxDecimal64). Smaller integer types take the signed
// 32-bit form, as they are promoted.
inline char* putDecimal(char* out, std::uint32_t n) noexcept
{
    return decimal_detail::putUnsigned(out, n);
}

inline char* putDecimal(char* out, std::uint64_t n) noexcept
{
    return decimal_detail::putUnsigned64(out, n);
}

inline char* putDecimal(char* out, std::int32_t n) noexcept
{
    // The magnitude is taken in unsigned arithmetic, where the smallest number has one too.
    if (n < 0) {
        *out++ = '-';
        return decimal_detail::putUnsigned(out, 0U - static_cast<std::uint32_t>(n));
    }
    return decimal_detail::putUnsigned(out, static_cast<std::uint32_t>(n));
}

inline char* putDecimal(char* out, std::int64_t n) noexcept
{
    if (n < 0) {
        *out++ = '-';
        return decimal_detail::putUnsigned64(out, std::uint64_t{0} - static_cast<std::uint64_t>(n));
    }
    return decimal_detail::putUnsigned64(out, static_cast<std::uint64_t>(n));
}

// A line number kept as its decimal text: each line copies the text and counts on by one,
// carrying over the nines at its end, instead of converting the number anew. Counts from 0 to
// 10^20 - 1, which no recording comes near.
class DecimalCounter {
public:
    // The room that put() needs at its destination, whatever the count's length.
    static constexpr std::size_t kRoom = kMaxDecimal64;

    explicit DecimalCounter(std::uint64_t start = 1) noexcept { reset(start); }

    void reset(std::uint64_t start) noexcept
    {
        // Zeros before the text, so that a carry past its first digit finds a digit to count on.
        text_.fill('0');
        char digits[kMaxDecimal64];
        const auto length = static_cast<std::size_t>(putDecimal(digits, start) - digits);
        first_ = kEnd - length;
        std::memcpy(text_.data() + first_, digits, length);
    }

    // Writes the count at `at`, which must have room for kRoom characters, and gives the end of
    // its text; the characters after it are scratch. One fixed-size copy, whatever the length.
    char* put(char* at) const noexcept
    {
        // Read once: the copy to `at` may, for all the compiler knows, change first_.
        const std::size_t first = first_;
        std::memcpy(at, text_.data() + first, kRoom);
        return at + (kEnd - first);
    }

    // Counts on by one. Nine times in ten only the last digit changes.
    void next() noexcept
    {
        if (char& last = text_[kEnd - 1]; last != '9') {
            ++last;
            return;
        }
        std::size_t digit = kEnd - 1;
        while (text_[digit] == '9') {
            text_[digit] = '0';
            --digit;
        }
        ++text_[digit];
        if (digit < first_)
            first_ = digit;
    }

private:
    // The text ends at kEnd; the copy of kRoom characters from its first digit stays within.
    static constexpr std::size_t kEnd = kMaxDecimal64;
    std::array<char, kEnd + kRoom> text_{};
    std::size_t first_ = kEnd;
};

} // namespace quillon
