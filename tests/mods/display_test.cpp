/*
 * Pins the text and sizes the catalogue shows for projects: compact download counts, relative
 * ages, the letter drawn in place of a missing icon, and the icon's corner radius for a given
 * side.
 */
#include "mods/display.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace ke::test {
namespace {

// One decimal is always kept once a suffix is used, and 999999 stays "1000.0k" rather than moving
// to "M". UINT64_MAX divided by a million is 18446744073709.55…, which rounds to ".6M".
TEST(CatalogueDisplay, compact_counts) {
  struct Case {
    std::uint64_t n;
    const char *text;
  };
  const Case cases[] = {
      {0, "0"},         {999, "999"},        {1000, "1.0k"},    {1234, "1.2k"},    {1500, "1.5k"},
      {10000, "10.0k"}, {999999, "1000.0k"}, {1000000, "1.0M"}, {2345678, "2.3M"}, {UINT64_MAX, "18446744073709.6M"}};
  for (const Case &c : cases) EXPECT_EQ(compact_count(c.n), c.text) << c.n;
}

// No date gives an empty text and a negative count reads as "today". From 31 days the text counts
// months, so 364 reads "12 months ago", and from 365 it counts years, so 800 reads "2 years ago".
// English is set first because the texts are translated.
TEST(CatalogueDisplay, ages_in_days_months_and_years) {
  set_language("en");
  struct Case {
    std::optional<std::int64_t> days;
    const char *text;
  };
  const Case cases[] = {{std::nullopt, ""},   {-3, "today"},       {0, "today"},         {1, "yesterday"},
                        {2, "2 days ago"},    {30, "30 days ago"}, {31, "1 months ago"}, {364, "12 months ago"},
                        {365, "1 years ago"}, {800, "2 years ago"}};
  for (const Case &c : cases) EXPECT_EQ(relative_days_text(c.days), c.text) << c.days.value_or(-999);
}

// The first character is upper-cased with full case mapping, so "ß" becomes "SS" and "ŉ" becomes
// two characters. Digits and punctuation are kept as they are, and an invalid leading byte comes
// out as the replacement character.
TEST(CatalogueDisplay, icon_letters) {
  struct Case {
    const char *title;
    const char *letter;
  };
  const Case cases[] = {{"sodium", "S"},
                        {"Sodium", "S"},
                        {"", "?"},
                        {"3D Skins", "3"},
                        {"ßtraße", "SS"},
                        {"ñandú", "Ñ"},
                        {"ωmega", "Ω"},
                        {"жук", "Ж"},
                        {"\xC2\xAB"
                         "a",
                         "\xC2\xAB"},
                        {"ŉ", "ʼN"},
                        {"\xFF"
                         "x",
                         "\xEF\xBF\xBD"}};
  for (const Case &c : cases) EXPECT_EQ(icon_letter(c.title), c.letter) << c.title;
}

// The radius grows with the side: 76 gives 14 and 110 gives 20. The result never exceeds 255,
// which is what 5000 shows.
TEST(CatalogueDisplay, icon_corner_radius_follows_the_side) {
  EXPECT_EQ(icon_corner_radius(76), 14);
  EXPECT_EQ(icon_corner_radius(110), 20);
  EXPECT_EQ(icon_corner_radius(0), 0);
  EXPECT_EQ(icon_corner_radius(5000), 255);
}

} // namespace
} // namespace ke::test
