/*
 * Tests numeric_parts, which reads each run of digits in a version as one number, and
 * sort_newest_first, which orders versions by those numbers, largest first, keeping the input
 * order for ties.
 */
#include <gtest/gtest.h>

#include "game/loaders/loaders.hpp"

namespace ke::test {
namespace {

TEST(NumericParts, ReadsEveryRunOfDigits) {
  struct Case {
    std::string version;
    std::vector<std::uint64_t> parts;
  };
  // Leading zeros vanish ("007" gives 7), and text without digits gives an empty list.
  const Case cases[] = {
      {"1.20.1-47.2.0", {1, 20, 1, 47, 2, 0}},
      {"20.4.80-beta", {20, 4, 80}},
      {"0.14.21", {0, 14, 21}},
      {"007.08", {7, 8}},
      {"beta", {}},
      {"", {}},
      // 2^64 does not fit and is left out; 2^64 - 1 does.
      {"1.18446744073709551616.2", {1, 2}},
      {"18446744073709551615", {18446744073709551615ull}},
  };
  for (const auto &c : cases) EXPECT_EQ(numeric_parts(c.version), c.parts) << c.version;
}

TEST(SortNewestFirst, OrdersByNumbersAndKeepsTies) {
  struct Case {
    std::vector<std::string> input;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {{"1.20.1-47.2.0", "1.20.1-47.10.1", "1.20.1-47.2.20"}, {"1.20.1-47.10.1", "1.20.1-47.2.20", "1.20.1-47.2.0"}},
      {{"47.2.20", "47.10.0"}, {"47.10.0", "47.2.20"}},
      {{"47.2.0", "47.2.0.1"}, {"47.2.0.1", "47.2.0"}},
      // Letters play no part: equal numbers keep their document order.
      {{"20.4.80-beta", "20.4.80"}, {"20.4.80-beta", "20.4.80"}},
      {{"20.4.80", "20.4.80-beta"}, {"20.4.80", "20.4.80-beta"}},
      {{}, {}},
  };
  // Each case is taken by copy, because the sort works in place and the array is const.
  for (auto c : cases) {
    sort_newest_first(c.input);
    EXPECT_EQ(c.input, c.sorted);
  }
}

} // namespace
} // namespace ke::test
