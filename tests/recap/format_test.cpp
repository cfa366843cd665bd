/*
 * Checks the recap formatters in English and German from one shared table. Each case holds a call
 * and its expected text in both languages, and two tests set the language and run every case. The
 * Language guard restores English when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "i18n/i18n.hpp"
#include "recap/format.hpp"

namespace ke::test {
namespace {

// Sets the interface language for one test and goes back to English.
struct Language {
  explicit Language(const char *code) { set_language(code); }
  ~Language() { set_language("en"); }
};

// U+2212 minus sign, used by the change text in place of a hyphen.
const std::string kMinus = "\u2212";

struct Case {
  const char *call;
  std::function<std::string()> run;
  std::string english;
  std::string german;
};

// Flattens the optional result into one string. An empty result, as with a previous value of 0,
// becomes "no result". The percentage rounds half away from zero: 1 against 3 is -66.7, shown as
// 67, and 1005 against 1000 is 0.5, shown as +1. Equal values count as up with +0.
std::string change(std::uint64_t current, std::uint64_t previous) {
  auto c = change_vs_previous(current, previous);
  if (!c) return "no result";
  return c->text + (c->up ? ", up" : ", down");
}

const std::vector<Case> &cases() {
  // Built once on first use. The lambdas call tr when they run, so each test sees the language it
  // set. Numbers below 10 keep one decimal, rounded half to even (0.25 becomes 0.2, 9.96 becomes
  // 10.0). Numbers of 10 and above are rounded whole numbers with separators. NaN becomes 0, and
  // huge values clamp to the 64-bit maximum.
  static const std::vector<Case> table = {
      {"thousands 0", [] { return format_thousands(0, tr("recap.thousands")); }, "0", "0"},
      {"thousands 999", [] { return format_thousands(999, tr("recap.thousands")); }, "999", "999"},
      {"thousands 1000", [] { return format_thousands(1000, tr("recap.thousands")); }, "1,000", "1.000"},
      {"thousands 1234567", [] { return format_thousands(1'234'567, tr("recap.thousands")); }, "1,234,567",
       "1.234.567"},
      {"number 3.14159", [] { return format_recap_number(3.14159); }, "3.1", "3,1"},
      {"number 2.5", [] { return format_recap_number(2.5); }, "2.5", "2,5"},
      {"number 9.96", [] { return format_recap_number(9.96); }, "10.0", "10,0"},
      {"number 10", [] { return format_recap_number(10); }, "10", "10"},
      {"number 1234.5", [] { return format_recap_number(1234.5); }, "1,235", "1.235"},
      {"number NaN", [] { return format_recap_number(std::nan("")); }, "0", "0"},
      {"number 0.25 ties to even", [] { return format_recap_number(0.25); }, "0.2", "0,2"},
      {"number 1e30 saturates", [] { return format_recap_number(1e30); }, "18,446,744,073,709,551,615",
       "18.446.744.073.709.551.615"},
      {"change 110 100", [] { return change(110, 100); }, "+10 % vs. previous, up", "+10 % ggü. Vorperiode, up"},
      {"change 1 3", [] { return change(1, 3); }, kMinus + "67 % vs. previous, down",
       kMinus + "67 % ggü. Vorperiode, down"},
      {"change 1005 1000", [] { return change(1005, 1000); }, "+1 % vs. previous, up", "+1 % ggü. Vorperiode, up"},
      {"change 100 100", [] { return change(100, 100); }, "+0 % vs. previous, up", "+0 % ggü. Vorperiode, up"},
      {"change 5 0", [] { return change(5, 0); }, "no result", "no result"},
      {"distance 12345", [] { return format_distance_cm(12'345); }, "123 m", "123 m"},
      {"distance 99950", [] { return format_distance_cm(99'950); }, "1,000 m", "1.000 m"},
      {"distance 100000", [] { return format_distance_cm(100'000); }, "1.0 km", "1,0 km"},
      {"distance 999000", [] { return format_distance_cm(999'000); }, "10.0 km", "10,0 km"},
      {"distance 1234567800", [] { return format_distance_cm(1'234'567'800); }, "12,346 km", "12.346 km"},
      {"duration 59", [] { return format_duration_secs(59); }, "0 min", "0 Min."},
      {"duration 3599", [] { return format_duration_secs(3599); }, "59 min", "59 Min."},
      {"duration 3600", [] { return format_duration_secs(3600); }, "1 h 0 min", "1 Std. 0 Min."},
      {"duration 3900", [] { return format_duration_secs(3900); }, "1 h 5 min", "1 Std. 5 Min."},
      {"duration 3600000", [] { return format_duration_secs(3'600'000); }, "1,000 h 0 min", "1.000 Std. 0 Min."},
      {"period March 2025", [] { return recap_period_label(RecapPeriod::month_of(2025, 3)); }, "March 2025",
       "März 2025"},
      {"period year -12", [] { return recap_period_label(RecapPeriod::year_of(-12)); }, "-12", "-12"},
      {"mode walk", [] { return travel_mode_label("walk"); }, "Walking", "Gehen"},
      {"mode unknown", [] { return travel_mode_label("warped_fungus_on_a_stick"); }, "Warped Fungus On A Stick",
       "Warped Fungus On A Stick"},
  };
  // Per the table, distances under 100,000 cm show rounded metres, so 99,950 becomes 1,000 m.
  // Above that they show kilometres, with one decimal below 10 km. Durations drop leftover seconds
  // (59 s is 0 min) and add hours from 3600 s on.
  return table;
}

TEST(RecapFormatting, english_texts) {
  Language language("en");
  for (const auto &c : cases()) EXPECT_EQ(c.run(), c.english) << c.call;
}

// German swaps the thousands and decimal separators, which come from translated strings.
TEST(RecapFormatting, german_texts) {
  Language language("de");
  for (const auto &c : cases()) EXPECT_EQ(c.run(), c.german) << c.call;
}

} // namespace
} // namespace ke::test
