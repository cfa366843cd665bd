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
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(Text, trimming_and_splitting_use_unicode_white_space) {
  EXPECT_EQ(trim_unicode_space("\u3000\t a b \u00A0\r"), "a b");
  EXPECT_EQ(trim_unicode_space_start("  at x "), "at x ");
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

} // namespace
} // namespace ke::test
