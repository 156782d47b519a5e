/*
 * Checks the Unicode helpers and the regex wrapper against non-ASCII text and malformed UTF-8.
 * Whitespace must be the Unicode White_Space set, and trimming, splitting and truncation must
 * count code points. Invalid bytes must pass through in most helpers but become U+FFFD in
 * strip_marks and make_valid.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

#include "util/regex.h"

namespace ostrel::unicode {
namespace {

using namespace std::string_literals;
using Words = std::vector<std::string_view>;

TEST(UnicodeTest, WhiteSpaceIsTheUnicodeProperty) {
    for (char32_t cp : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00a0', U'\u1680', U'\u2003', U'\u2028',
                        U'\u2029', U'\u202f', U'\u3000'}) {
        EXPECT_TRUE(is_space(cp)) << static_cast<unsigned>(cp);
    }
    // These code points are all outside the set: U+200B and U+FEFF look blank but are not
    // whitespace, and U+001F is a control character without the property.
    for (char32_t cp : {U'a', U'\0', U'\u200b', U'\ufeff', U'\u001f', U'_'}) {
        EXPECT_FALSE(is_space(cp)) << static_cast<unsigned>(cp);
    }
}

TEST(UnicodeTest, TrimAndSplitUseUnicodeSpace) {
    EXPECT_EQ(trim("\u3000 ab c\u00a0\n"), "ab c");
    EXPECT_EQ(trim("\u2003"), "");
    EXPECT_EQ(trim(""), "");
    // A stray 0xFF byte is kept as text, and only the trailing space is removed.
    EXPECT_EQ(trim("\xff "), "\xff");
    EXPECT_EQ(split_ws(" a\u2003b\u00a0\u00a0c\u0085d "), (Words{"a", "b", "c", "d"}));
    // The truncated sequence E2 80 is not read as a space, so it stays a word of its own.
    EXPECT_EQ(split_ws("\xe2\x80 x"), (Words{"\xe2\x80", "x"}));
    EXPECT_EQ(split_ws("   "), Words{});
}

TEST(UnicodeTest, FirstCodePointsCountsCharactersNotBytes) {
    EXPECT_EQ(first_code_points("dólar ação", 7), "dólar a");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(first_code_points("ab", 0), "");
    // Each invalid byte counts as one code point, so a count of 2 takes exactly the first two
    // bytes.
    EXPECT_EQ(first_code_points("\xff\xfe\x61", 2), "\xff\xfe");
    // A four-byte emoji counts as a single code point.
    EXPECT_EQ(first_code_points("😀x", 1), "😀");
}

TEST(UnicodeTest, LowerCasesNonAscii) {
    EXPECT_EQ(to_lower("ÁGUA Dólar ÇÃO ΣΑΣ"), "água dólar ção σασ");
    EXPECT_EQ(to_lower("K"), "k");  // Kelvin sign
    // Invalid bytes pass through, so lowering is the same piecewise as whole.
    EXPECT_EQ(to_lower("A\xff\xc3"
                       "B"),
              "a\xff\xc3"
              "b");
    EXPECT_EQ(to_lower("\0A"s), "\0a"s);
}

TEST(UnicodeTest, StripMarksDecomposesAndDropsNonSpacingMarks) {
    EXPECT_EQ(strip_marks("Dólar Petróleo Ação Ñ"), "Dolar Petroleo Acao N");
    EXPECT_EQ(strip_marks("o\u0301"), "o");
    EXPECT_EQ(strip_marks("ﬁ ²"), "ﬁ ²");  // compatibility forms stay
    // Unlike to_lower, this helper turns the invalid byte into U+FFFD before é decomposes and
    // loses its accent.
    EXPECT_EQ(strip_marks("\xff"
                          "é"),
              "\uFFFD"
              "e");
    // The truncated C3 lead byte at the end is replaced, and the valid prefix is kept.
    EXPECT_EQ(make_valid("a\xc3"), "a\uFFFD");
}

TEST(UnicodeTest, WordCharacters) {
    EXPECT_TRUE(is_word_char(U'_'));
    EXPECT_TRUE(is_word_char(U'é'));
    EXPECT_TRUE(is_word_char(U'٣'));
    EXPECT_FALSE(is_word_char(U'-'));
    // A combining acute accent alone is not a word character, even though the letters it joins
    // are.
    EXPECT_FALSE(is_word_char(U'\u0301'));
}

TEST(RegexTest, UnicodeWordBoundariesAndBadInput) {
    auto word = Regex::compile(R"(\boleo\b)");
    ASSERT_TRUE(word);
    EXPECT_TRUE(word->found_in("óleo oleo"));
    // é counts as a word character, so there is no boundary before oleo; \b is Unicode-aware here.
    EXPECT_FALSE(word->found_in("éoleo"));
    EXPECT_FALSE(word->found_in("oleo_x"));
    // Invalid bytes elsewhere in the subject do not make matching fail.
    EXPECT_TRUE(word->found_in("\xff oleo \xfe"));
    EXPECT_FALSE(word->found_in(""));
    auto caseless = Regex::compile("dólar", Regex::CASELESS);
    ASSERT_TRUE(caseless);
    EXPECT_TRUE(caseless->found_in("DÓLAR"));
    std::string error;
    // An unbalanced parenthesis fails to compile and fills the error text.
    EXPECT_FALSE(Regex::compile("(", Regex::NONE, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ostrel::unicode
