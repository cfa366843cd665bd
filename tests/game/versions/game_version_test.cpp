/*
 * Checks that version text parses into major, minor and patch numbers only when it has two or
 * three plain unsigned parts, and that parsed versions compare part by part. It also checks that
 * the graphics backend option depends on the version text through a looser test than the parser
 * uses.
 */
#include <gtest/gtest.h>

#include "game/versions/versions.hpp"

namespace ke {
namespace {

// A missing patch becomes 0. A leading plus and leading zeros are accepted, and 4294967295, the
// largest 32-bit unsigned value, still fits while 4294967296 is refused. Also refused are a lone
// number, an empty part, a fourth part, letters, suffixes, a minus sign and leading space.
TEST(ParseGameVersion, reads_two_or_three_unsigned_parts) {
  struct Case {
    std::string text;
    std::optional<GameVersion> expected;
  };
  const Case cases[] = {
      {"1.20.1", GameVersion{1, 20, 1}},
      {"1.20", GameVersion{1, 20, 0}},
      {"26.3", GameVersion{26, 3, 0}},
      {"01.02", GameVersion{1, 2, 0}},
      {"+1.+2", GameVersion{1, 2, 0}},
      {"4294967295.1", GameVersion{4294967295u, 1, 0}},
      {"4294967296.1", std::nullopt},
      {"26", std::nullopt},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.20.1.5", std::nullopt},
      {"24w14a", std::nullopt},
      {"1.21-pre1", std::nullopt},
      {"1.2.3-rc1", std::nullopt},
      {"-1.2", std::nullopt},
      {"", std::nullopt},
      {" 1.2", std::nullopt},
      {"+.1", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_game_version(c.text), c.expected) << c.text;
}

// Parts compare as numbers, not as text, so 1.9.4 is below 1.10 because 9 < 10. A missing patch
// counts as 0, so 1.20 is below 1.20.1.
TEST(ParseGameVersion, orders_by_major_minor_patch) {
  EXPECT_LT(*parse_game_version("1.9.4"), *parse_game_version("1.10"));
  EXPECT_LT(*parse_game_version("1.20"), *parse_game_version("1.20.1"));
  EXPECT_LT(*parse_game_version("1.21.4"), *parse_game_version("26.1"));
}

// Text after the major number is tolerated, so 26.2-pre1, 26.x and even 26. count as on, while a
// bare 26, 26w14a and anything below 26.2 count as off.
TEST(GraphicsBackendOption, starts_with_26_2) {
  struct Case {
    std::string version;
    bool expected;
  };
  const Case cases[] = {
      {"26.1", false},   {"26.1.1", false},    {"26.0", false}, {"25.9", false}, {"1.21.4", false}, {"26", false},
      {"26w14a", false}, {"26.1-pre1", false}, {"26.2", true},  {"26.3", true},  {"26.10", true},   {"27.0", true},
      {"100.0", true},   {"26.2-pre1", true},  {"26.x", true},  {"26.", true},
  };
  for (const auto &c : cases) EXPECT_EQ(has_graphics_backend_option(c.version), c.expected) << c.version;
}

} // namespace
} // namespace ke
