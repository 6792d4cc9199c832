/*
 * Checks that cut_utf8 keeps the longest prefix of whole characters that fits both a character
 * limit and a byte limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/utf8_cut.hpp"

namespace vornalith {
namespace {

TEST(Utf8Cut, KeepsWholeCharactersWithinBothLimits) {
    struct Case {
        std::string_view text;
        // A limit left out does not bind here: `{}` keeps "abc" whole. Designated initializers
        // must follow declaration order, so chars comes before bytes.
        Utf8Limit limit;
        std::string_view kept;
    };
    // "ñ" is two bytes, "€" three, "😀" four.
    for (const Case& c : {
             Case{"", {.chars = 0}, ""},
             Case{"abc", {}, "abc"},
             Case{"abc", {.chars = 0}, ""},
             Case{"añb", {.chars = 2}, "añ"},
             Case{"añb", {.chars = 3}, "añb"},
             Case{"añb", {.bytes = 2}, "a"},  // the cut would fall inside "ñ"
             Case{"añb", {.bytes = 3}, "añ"},
             Case{"a€😀b", {.chars = 3}, "a€😀"},
             Case{"a€😀b", {.bytes = 7}, "a€"},
             Case{"a€😀b", {.bytes = 8}, "a€😀"},
             Case{"€€€", {.chars = 2, .bytes = 5}, "€"},  // the byte limit holds before the character count
             Case{"ññññ", {.chars = 2, .bytes = 100}, "ññ"},
         }) {
        EXPECT_EQ(cut_utf8(c.text, c.limit), c.kept) << c.text << " chars " << c.limit.chars << " bytes " << c.limit.bytes;
    }
}

TEST(Utf8Cut, ACutOfALongTextEndsBeforeACharactersFirstByte) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "é";
    // Each é takes two bytes, so byte 301 would be the first half of the 151st letter; the cut
    // falls back to 300.
    std::string_view cut = cut_utf8(text, {.bytes = 301});
    EXPECT_EQ(cut.size(), 300u);
    EXPECT_EQ(cut_utf8(text, {.chars = 160}).size(), 320u);
}

}  // namespace
}  // namespace vornalith
