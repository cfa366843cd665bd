/*
 * Tests the Unicode text helpers: lossy UTF-8 decoding and validation, trimming and splitting on
 * Unicode white space, line splitting, locale-independent full case mapping, and turning a
 * date-time prefix into a display title.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"

namespace ke::test {
namespace {

using namespace ke::text;

TEST(Text, invalid_utf8_becomes_replacement_characters) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA4", "\xC3\xA4"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE2\x82", "\uFFFD"},                 // a cut-off sequence is one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogates are not UTF-8
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    // is_valid_utf8 must agree with the decoder: input is valid exactly when decoding leaves it
    // unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(Text, trimming_and_splitting_use_unicode_white_space) {
  EXPECT_EQ(trim_unicode_space("\u3000\t a b \u00A0\r"), "a b");
  EXPECT_EQ(trim_unicode_space_start("  at x "), "at x ");
  // An em space and a run of tabs each separate pieces, and empty pieces are dropped.
  EXPECT_EQ(split_unicode_space(" -Xa\u2003-Xb\t\t-Xc "), (std::vector<std::string>{"-Xa", "-Xb", "-Xc"}));
  EXPECT_TRUE(split_unicode_space(" \n").empty());
}

TEST(Text, lines_end_at_newline_with_an_optional_carriage_return) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}}, {"a\n", {"a"}}, {"a\r\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}}, {"a\rb\n", {"a\rb"}},
  };
  for (const auto &c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(Text, case_mapping_is_full_and_ignores_the_locale) {
  struct Case {
    std::string text, upper, lower;
  };
  const Case cases[] = {
      {"fabric api", "FABRIC API", "fabric api"},
      {"stra\u00DFe", "STRASSE", "stra\u00DFe"}, // one letter becomes two
      {"\u0391\u03B8\u03AE\u03BD\u03B1", "\u0391\u0398\u0389\u039D\u0391", "\u03B1\u03B8\u03AE\u03BD\u03B1"},
      {"i\u0130", "I\u0130", "ii\u0307"}, // root rules, not Turkish ones
      {"a\xFF", "A\uFFFD", "a\uFFFD"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
  }
}

TEST(Text, dated_titles_come_from_the_first_nineteen_bytes) {
  struct Case {
    std::string rest, title;
  };
  const Case cases[] = {
      {"2025-03-14_18-05-09", "14.03.2025 18:05:09"},
      {"2025-03-14_18-05-09_2", "14.03.2025 18:05:09"},
      {"2025-03-14T18-05-09", "14.03.2025 18:05:09"},
      {"2025-3-4_1-2-3", "2025-3-4_1-2-3"},                   // too short
      {"2025_03_14_18-05-09", "2025_03_14_18-05-09"},         // not three date parts
      {"2025-03-1\u00E9-05-09xx", "2025-03-1\u00E9-05-09xx"}, // byte 10 inside a character
      {"", ""},
  };
  // Anything that does not fit the pattern comes back unchanged.
  for (const auto &c : cases) EXPECT_EQ(dated_title(c.rest), c.title) << c.rest;
}

} // namespace
} // namespace ke::test
