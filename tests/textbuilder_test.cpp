/*
 * Checks a builder that formats numbers and text into a fixed buffer owned by the caller. It keeps
 * a length, flags, a width and a fail state: an append pads to the width and then resets it, ends
 * adds the closing zero, which counts in the length, and once the builder has failed nothing more
 * is written. A table of parameters covers formatting, while the other tests cover the ways to
 * start, changes of flags and full buffers, with guard bytes behind the capacity to catch writes
 * past it.
 */
#include "common/util/textbuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/paramname.h"

namespace quillon {
namespace {

// A buffer with guard bytes after its capacity, to see that nothing is written past it.
struct GuardedBuffer {
    static constexpr std::size_t kGuard = 8;
    explicit GuardedBuffer(std::uint32_t capacity) : capacity(capacity)
    {
        // The whole array is filled, not just the guard, because the guard's place depends on the
        // capacity.
        std::memset(bytes, '#', sizeof bytes);
    }
    bool guardIntact() const
    {
        for (std::size_t i = capacity; i < capacity + kGuard; ++i) {
            if (bytes[i] != '#') {
                return false;
            }
        }
        return true;
    }
    // At most 64, or the guard would lie partly outside the array. The builder has to be given
    // this number, not the size of the array, or it could write into the guard rightfully.
    std::uint32_t capacity;
    char bytes[64 + kGuard];
};

TEST(TextBuilder, InitStartsEmptyWithInitialFlags)
{
    char buffer[8] = "abc";
    TextBuilder os;
    // Flags and width are set before init to show that init drops them: 42 must come out as "42",
    // neither in hex nor padded to three.
    os.setFlags(TextBuilder::kHex);
    os.setWidth(3);
    os.init(buffer, sizeof buffer, TextBuilder::kEmptyText);
    EXPECT_EQ(os.buffer(), buffer);
    EXPECT_EQ(os.length(), 0U);
    EXPECT_EQ(os.flags(), 0x14U);
    EXPECT_EQ(os.width(), 0);
    EXPECT_EQ(os.state(), 0);
    EXPECT_EQ(os.capacity(), 8U);
    os.appendInt(42).apply(TextBuilder::ends);
    EXPECT_STREQ(buffer, "42");
}

TEST(TextBuilder, AppendModeContinuesAfterTheTextInTheBuffer)
{
    char buffer[8] = "abc";
    TextBuilder os(buffer, sizeof buffer, 0);
    EXPECT_EQ(os.length(), 3U);
    os.appendText("de").apply(TextBuilder::ends);
    EXPECT_STREQ(buffer, "abcde");

    // A buffer without a zero within its capacity counts as full.
    char full[4] = {'w', 'x', 'y', 'z'};
    // The length stops at the capacity, 4, so the search for the zero must not read past the
    // array. The next character then fails and leaves the four bytes as they were.
    TextBuilder whole(full, sizeof full, 1);
    EXPECT_EQ(whole.length(), 4U);
    whole.putChar('!');
    EXPECT_EQ(whole.state(), TextBuilder::kFailed);
    EXPECT_EQ(std::string(full, 4), "wxyz");
}

TEST(TextBuilder, NullBufferTakesNothing)
{
    // The capacity of 16 must not count when there is no buffer: the length stays 0 and the first
    // append fails.
    TextBuilder os(nullptr, 16, 0);
    EXPECT_EQ(os.length(), 0U);
    os.appendText("abc").putChar('x');
    EXPECT_EQ(os.length(), 0U);
    EXPECT_EQ(os.state(), TextBuilder::kFailed);
}

TEST(TextBuilder, FillingTheCapacityExactlySetsTheFailState)
{
    GuardedBuffer b(6);
    TextBuilder os(b.bytes, b.capacity);
    os.appendText("abcde");
    EXPECT_EQ(os.length(), 5U);
    EXPECT_EQ(os.state(), 0);
    // The closing zero takes the sixth and last byte. The builder then reports failure although
    // everything was written, so the fail state alone does not mean that text is missing.
    os.apply(TextBuilder::ends);
    EXPECT_EQ(os.length(), 6U);
    EXPECT_EQ(os.state(), 6);
    EXPECT_STREQ(b.bytes, "abcde");
    EXPECT_TRUE(b.guardIntact());
}

TEST(TextBuilder, AppendThatDoesNotFitWritesNothingAndKeepsTheTextTerminated)
{
    struct Case {
        const char* name;
        std::uint32_t capacity;
        std::int32_t width;
        const char* expected;
    };
    // "ab" is written first; then "cdefg" (or a padded "c") may not fit.
    const Case cases[] = {
        {"text longer than the room", 5, 0, "ab"},
        {"text that exactly fills", 7, 0, "abcdefg"},
        {"width beyond the room", 6, 5, "ab"},
        {"no room left for the zero", 2, 0, "ab"},
    };
    for (const Case& c : cases) {
        GuardedBuffer b(c.capacity);
        TextBuilder os(b.bytes, b.capacity);
        os.appendText("ab");
        if (c.width != 0) {
            os.setWidth(c.width);
            os.appendText("c");
        } else {
            os.appendText("cdefg");
        }
        EXPECT_EQ(os.state(), TextBuilder::kFailed) << c.name;
        EXPECT_LE(os.length(), c.capacity) << c.name;
        EXPECT_EQ(std::string(b.bytes, os.length()), c.expected) << c.name;
        // With the buffer full there is no place for a zero, and reading one at this index would
        // touch the guard.
        if (os.length() < c.capacity) {
            EXPECT_EQ(b.bytes[os.length()], '\0') << c.name;
        }
        // A refused append uses up the width too.
        EXPECT_EQ(os.width(), 0) << c.name;
        // Once failed, nothing more is written, not even a character that would fit.
        const std::uint32_t before = os.length();
        os.putChar('z').appendInt(1).apply(TextBuilder::ends);
        EXPECT_EQ(os.length(), before) << c.name;
        EXPECT_TRUE(b.guardIntact()) << c.name;
    }
}

struct AppendCase {
    const char* name;
    // Added to the flags a new builder starts with, as setFlags with one argument clears nothing;
    // 0 means the starting flags alone.
    std::uint32_t flags;
    std::int32_t width;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*append)(TextBuilder&);
    const char* expected;
};

class TextBuilderAppendTest : public testing::TestWithParam<AppendCase> {};

TEST_P(TextBuilderAppendTest, FormatsWithFlagsAndWidth)
{
    const AppendCase& c = GetParam();
    char buffer[40];
    TextBuilder os(buffer, sizeof buffer);
    os.setFlags(c.flags);
    os.setWidth(c.width);
    c.append(os);
    // Checked before ends, so that the reset is known to come from the append itself.
    EXPECT_EQ(os.width(), 0);
    os.apply(TextBuilder::ends);
    EXPECT_STREQ(buffer, c.expected);
}

// Hex digits follow the width of the type: -2 as a short gives "fffe", and -16 through appendLong
// gives eight digits, also where the platform's long has 64 bits. The plus sign is for signed
// decimals alone, zero included. A negative width pads on the right, so 7 in width -4 is "7   ",
// and putChar neither uses nor resets the width.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TextBuilderAppendTest,
    testing::Values(
        AppendCase{"int", 0, 0, [](TextBuilder& os) { os.appendInt(-1234); }, "-1234"},
        AppendCase{"hex int", 0x40, 0, [](TextBuilder& os) { os.appendInt(255); }, "ff"},
        AppendCase{"hex negative int", 0x40, 0, [](TextBuilder& os) { os.appendInt(-1); }, "ffffffff"},
        AppendCase{"hex negative short", 0x40, 0, [](TextBuilder& os) { os.appendShort(-2); }, "fffe"},
        AppendCase{"hex negative long", 0x40, 0, [](TextBuilder& os) { os.appendLong(-16); }, "fffffff0"},
        AppendCase{"hex unsigned", 0x40, 0, [](TextBuilder& os) { os.appendUInt(0xABCDEF01U); }, "abcdef01"},
        AppendCase{"left in width 5", 0x2, 5, [](TextBuilder& os) { os.appendInt(7); }, "7    "},
        AppendCase{"left width used by the first append only", 0x2, 5,
                   [](TextBuilder& os) { os.appendInt(7).appendInt(8); }, "7    8"},
        AppendCase{"right in width 5", 0, 5, [](TextBuilder& os) { os.appendInt(7); }, "    7"},
        AppendCase{"negative width left-justifies", 0, -4, [](TextBuilder& os) { os.appendInt(7); }, "7   "},
        AppendCase{"width smaller than text", 0, 2, [](TextBuilder& os) { os.appendInt(12345); }, "12345"},
        AppendCase{"plus sign", 0x400, 0, [](TextBuilder& os) { os.appendInt(5); }, "+5"},
        AppendCase{"plus sign on zero", 0x400, 0, [](TextBuilder& os) { os.appendLong(0); }, "+0"},
        AppendCase{"plus sign not on negative", 0x400, 0, [](TextBuilder& os) { os.appendInt(-5); }, "-5"},
        AppendCase{"plus sign not on unsigned", 0x400, 0, [](TextBuilder& os) { os.appendUInt(5); }, "5"},
        AppendCase{"plus sign not on hex", 0x440, 0, [](TextBuilder& os) { os.appendInt(10); }, "a"},
        AppendCase{"plus and left in width", 0x402, 4, [](TextBuilder& os) { os.appendShort(3); }, "+3  "},
        AppendCase{"smallest int", 0, 0, [](TextBuilder& os) { os.appendInt(-2147483647 - 1); },
                   "-2147483648"},
        AppendCase{"largest unsigned long", 0, 0, [](TextBuilder& os) { os.appendULong(4294967295U); },
                   "4294967295"},
        AppendCase{"short range", 0, 0, [](TextBuilder& os) { os.appendShort(-32768).appendUShort(65535); },
                   "-3276865535"},
        AppendCase{"text in width", 0, 6, [](TextBuilder& os) { os.appendText("abc"); }, "   abc"},
        AppendCase{"hex flag leaves text alone", 0x40, 0, [](TextBuilder& os) { os.appendText("abc"); },
                   "abc"},
        AppendCase{"null text is empty", 0, 0, [](TextBuilder& os) { os.appendText(nullptr); }, ""},
        AppendCase{"char in width", 0x2, 3, [](TextBuilder& os) { os.appendChar('q'); }, "q  "},
        AppendCase{"width applies to the next append only", 0, 4,
                   [](TextBuilder& os) { os.appendInt(1).appendInt(2); }, "   12"},
        AppendCase{"putChar keeps the width for the next append", 0, 3,
                   [](TextBuilder& os) { os.putChar('<').appendInt(9); }, "<  9"}),
    test::ParamName());

TEST(TextBuilder, FlagOperationsReturnTheOldFlags)
{
    char buffer[4];
    TextBuilder os(buffer, sizeof buffer);
    EXPECT_EQ(os.setFlags(0x40), 0x14U);
    EXPECT_EQ(os.flags(), 0x54U);
    // The second argument is a mask of the bits to replace: 0x54 without 0x42 is 0x14, and adding
    // 0x2 gives 0x16.
    EXPECT_EQ(os.setFlags(0x2, 0x42), 0x54U);
    EXPECT_EQ(os.flags(), 0x16U);
    EXPECT_EQ(os.clearFlags(0x4), 0x16U);
    EXPECT_EQ(os.flags(), 0x12U);
    // With a mask of 0 no bit may change, whatever the first argument holds.
    EXPECT_EQ(os.setFlags(0xFFFF0000U, 0), 0x12U);
    EXPECT_EQ(os.flags(), 0x12U);
}

TEST(TextBuilder, FormatterNumbersIntoASmallBufferNeverPassTheCapacity)
{
    for (std::uint32_t capacity = 1; capacity <= 12; ++capacity) {
        GuardedBuffer b(capacity);
        TextBuilder os(b.bytes, capacity);
        // The smallest int is written as a subtraction because 2147483648 does not fit an int
        // literal.
        os.appendInt(-2147483647 - 1).apply(TextBuilder::ends);
        EXPECT_TRUE(b.guardIntact()) << capacity;
        // Every capacity here ends in failure: up to 10 the number is refused, at 11 it fills the
        // buffer, and at 12 the closing zero does. The length at 12 includes that zero, hence the
        // expected string of 12 characters.
        EXPECT_EQ(os.state(), TextBuilder::kFailed) << capacity;
        // The sign and 10 digits need 11 bytes, the zero one more; with fewer, nothing of the
        // number is written.
        const std::string expected = capacity == 12   ? std::string("-2147483648", 12)
                                     : capacity == 11 ? std::string("-2147483648")
                                                      : std::string();
        EXPECT_EQ(std::string(b.bytes, os.length()), expected) << capacity;
    }
}

} // namespace
} // namespace quillon
