// The decimal writer against std::to_chars: the edge values of every type, every number next
// to a power of ten (where the digit count changes), and a spread of random numbers; and
// nothing is ever written past the text it gives.

#include "common/util/decimal.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// The text of putDecimal, checked for the bytes beyond it: a buffer of sentinels that only
// the text may change.
template <typename Int>
std::string decimalOf(Int n, std::size_t room)
{
    std::array<char, 32> buffer;
    buffer.fill('#');
    char* end = putDecimal(buffer.data(), n);
    const auto length = static_cast<std::size_t>(end - buffer.data());
    EXPECT_LE(length, room) << "text longer than its type's room";
    for (std::size_t i = length; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the text of " << +n;
    return std::string(buffer.data(), length);
}

template <typename Int>
std::string referenceOf(Int n)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    return std::string(buffer.data(), result.ptr);
}

template <typename Int>
void expectSameAsToChars(Int n, std::size_t room)
{
    ASSERT_EQ(decimalOf(n, room), referenceOf(n)) << +n;
}

// Every power of ten that the type holds, one less and one more, and their negatives.
template <typename Int>
std::vector<Int> aroundPowersOfTen()
{
    std::vector<Int> values;
    using Limits = std::numeric_limits<Int>;
    for (Int p = 1;; p = static_cast<Int>(p * 10)) {
        for (Int n : {static_cast<Int>(p - 1), p, static_cast<Int>(p + 1)}) {
            values.push_back(n);
            if constexpr (Limits::is_signed)
                values.push_back(static_cast<Int>(-n));
        }
        if (p > Limits::max() / 10)
            break;
    }
    return values;
}

template <typename Int>
std::vector<Int> edgeValues()
{
    using Limits = std::numeric_limits<Int>;
    std::vector<Int> values{0, 1, 9, 10, 11, 19, 42, 99, 100, 101, 999, 1000, 65535, 65536,
                            Limits::max(), static_cast<Int>(Limits::max() - 1), Limits::min(),
                            static_cast<Int>(Limits::min() + 1)};
    if constexpr (Limits::is_signed)
        for (Int n : {-1, -9, -10, -99, -100})
            values.push_back(n);
    // The 32-bit limits inside the 64-bit types, where a narrowing would show.
    if constexpr (sizeof(Int) == 8) {
        values.push_back(static_cast<Int>(std::numeric_limits<std::uint32_t>::max()));
        values.push_back(static_cast<Int>(std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1));
        values.push_back(static_cast<Int>(std::numeric_limits<std::int32_t>::min()));
        values.push_back(static_cast<Int>(std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1));
    }
    return values;
}

template <typename Int>
void checkType(std::size_t room)
{
    for (Int n : edgeValues<Int>())
        expectSameAsToChars(n, room);
    for (Int n : aroundPowersOfTen<Int>())
        expectSameAsToChars(n, room);
    // Random numbers of every length: a random bit pattern cut to a random bit length.
    std::mt19937_64 random(20240612);
    for (int i = 0; i < 100000; ++i) {
        const unsigned bits = 1 + static_cast<unsigned>(random() % (8 * sizeof(Int)));
        const std::uint64_t pattern = bits >= 64 ? random() : random() & ((std::uint64_t{1} << bits) - 1);
        expectSameAsToChars(static_cast<Int>(pattern), room);
    }
}

TEST(DecimalTest, Unsigned32) { checkType<std::uint32_t>(10); }
TEST(DecimalTest, Signed32) { checkType<std::int32_t>(kMaxDecimal32); }
TEST(DecimalTest, Unsigned64) { checkType<std::uint64_t>(kMaxDecimal64); }
TEST(DecimalTest, Signed64) { checkType<std::int64_t>(kMaxDecimal64); }

// The limits spelt out, so that a reference that went wrong with the writer would not hide it.
TEST(DecimalTest, LimitsReadAsWritten)
{
    EXPECT_EQ(decimalOf(std::numeric_limits<std::int32_t>::min(), kMaxDecimal32), "-2147483648");
    EXPECT_EQ(decimalOf(std::numeric_limits<std::int32_t>::max(), kMaxDecimal32), "2147483647");
    EXPECT_EQ(decimalOf(std::numeric_limits<std::uint32_t>::max(), kMaxDecimal32), "4294967295");
    EXPECT_EQ(decimalOf(std::numeric_limits<std::int64_t>::min(), kMaxDecimal64), "-9223372036854775808");
    EXPECT_EQ(decimalOf(std::numeric_limits<std::uint64_t>::max(), kMaxDecimal64), "18446744073709551615");
    EXPECT_EQ(decimalOf(std::uint64_t{10000000000000000000u}, kMaxDecimal64), "10000000000000000000");
    EXPECT_EQ(decimalOf(std::int32_t{0}, kMaxDecimal32), "0");
}

// Numbers follow each other in one buffer without a gap, as the fields of a line do.
TEST(DecimalTest, TextsFollowOneAnother)
{
    std::array<char, 64> line;
    char* at = putDecimal(line.data(), std::int32_t{-7});
    *at++ = ',';
    at = putDecimal(at, std::uint32_t{100});
    *at++ = ',';
    at = putDecimal(at, std::int64_t{9});
    EXPECT_EQ(std::string_view(line.data(), static_cast<std::size_t>(at - line.data())), "-7,100,9");
}

// The counter gives the text of every number it passes, across each change of length and each
// carry, from its start on; and its copy stays within its room.
TEST(DecimalCounterTest, CountsAsTheNumbersAreWritten)
{
    struct Run {
        std::uint64_t start;
        std::uint64_t count;
    };
    const std::vector<Run> runs = {
        {0, 1200},
        {1, 100000},
        {999990, 30},
        {4294967290, 20},
        {9999999999999990, 20},
        {std::numeric_limits<std::uint64_t>::max() - 5, 5},
        {10000000000000000000u - 3, 6},
    };
    for (const Run& run : runs) {
        DecimalCounter counter(run.start);
        for (std::uint64_t n = run.start; n - run.start < run.count; ++n, counter.next()) {
            std::array<char, DecimalCounter::kRoom + 8> buffer;
            buffer.fill('#');
            char* end = counter.put(buffer.data());
            ASSERT_EQ(std::string(buffer.data(), end), referenceOf(n)) << "counting from " << run.start;
            for (std::size_t i = DecimalCounter::kRoom; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], '#') << "written past the room at " << n;
        }
    }
}

TEST(DecimalCounterTest, ResetStartsAgain)
{
    DecimalCounter counter(98);
    counter.next();
    counter.next();
    counter.reset(1);
    std::array<char, DecimalCounter::kRoom> buffer;
    EXPECT_EQ(std::string(buffer.data(), counter.put(buffer.data())), "1");
    counter.next();
    EXPECT_EQ(std::string(buffer.data(), counter.put(buffer.data())), "2");
}

} // namespace
} // namespace quillon
