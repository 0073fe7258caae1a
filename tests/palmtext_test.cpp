/*
 * Checks palmToUtf8 on single-byte Palm texts, from plain ASCII to bytes that have no character.
 */
#include "common/util/palmtext.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(PalmTextTest, EveryByteBecomesItsCharacterInUtf8)
{
    // Some literals are split because a hex escape takes in every hex digit after it: "\xB0C"
    // would be one escape, not a degree sign and a C.
    const struct {
        std::string palm;
        std::string utf8;
    } cases[] = {
        {"Demo Coupe 2.0", "Demo Coupe 2.0"},
        {"21\xB0" "C", "21\xC2\xB0" "C"},                 // degree sign, Latin-1
        {"M\xFC" "nchen \xE9t\xE9", "M\xC3\xBC" "nchen \xC3\xA9t\xC3\xA9"},
        {"\x80" "100", "\xE2\x82\xAC" "100"},              // euro
        {"\x93" "3rd\x94", "\xE2\x80\x9C" "3rd\xE2\x80\x9D"}, // curly quotes
        {"a\x96" "b", "a\xE2\x80\x93" "b"},                // en dash
        {"\x81\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // no character: U+FFFD
        {"\xFF", "\xC3\xBF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(palmToUtf8(c.palm), c.utf8) << c.palm;
}

} // namespace
} // namespace quillon
