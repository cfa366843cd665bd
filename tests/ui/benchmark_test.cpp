/*
 * Drives ui::benchmark_step one frame time at a time and checks the page order it walks through
 * and the text it writes to the trace's output file. Each block is a switch to the next page
 * followed by frames on it, and each gives two lines: "switch->N" and "pageN", with average and
 * maximum in milliseconds. The second test points the output at a folder that cannot exist and
 * checks that the run still ends and keeps its samples.
 */
#include "ui/shell/benchmark.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

using ui::Page;

TEST(Benchmark, eight_blocks_over_the_pages_then_sixteen_lines) {
  TempDir dir;
  ui::PerfTrace trace{(dir.path() / "profile.txt").string(), {}, 0, {}};
  Page page = Page::Settings;
  std::vector<Page> measured{page};
  int finished_at = 0;
  // 1300 leaves room past the expected finish at 1200, so a late finish would show as a wrong
  // number rather than no finish at all.
  for (int update = 1; update <= 1300 && !finished_at; ++update) {
    Page before = page;
    // For example update 2 and update 152 take 9.0 ms, while update 151 takes 1.001 ms and update
    // 149 takes 1.149 ms.
    double ms = (update % 150 == 2) ? 9.0 : 1.0 + (update % 150) / 1000.0;
    if (ui::benchmark_step(trace, page, ms) == ui::BenchmarkAction::Finished) finished_at = update;
    if (page != before) measured.push_back(page);
  }
  // 1200 updates over 8 blocks is 150 per block, the same period as the 9 ms spike above.
  EXPECT_EQ(finished_at, 1200);
  EXPECT_EQ(measured, (std::vector<Page>{Page::Settings, Page::Profiles, Page::Mods, Page::Recap, Page::Clips,
                                         Page::Crashes, Page::Settings, Page::Play}));

  std::string text = read_text(trace.output_path);
  // The lines are joined without a final line break.
  EXPECT_NE(text.back(), '\n');
  std::istringstream lines(text);
  std::string line;
  // Captures the block name, then the average and maximum, each printed with two decimals.
  std::regex format(R"(([a-z>0-9-]+)\tavg=(\d+\.\d\d)ms\tmax=(\d+\.\d\d)ms)");
  int n = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    std::string block = std::to_string(n / 2);
    if (n % 2 == 0) {
      EXPECT_EQ(m[1], "switch->" + block);
      // The switch is timed as one value, so its average equals its maximum.
      EXPECT_EQ(m[2], m[3]);
    } else {
      EXPECT_EQ(m[1], "page" + block);
      // The warm-up frames, with their 9 ms spike, are not measured.
      EXPECT_EQ(m[3], "1.15");
    }
    ++n;
  }
  EXPECT_EQ(n, 16);
}

TEST(Benchmark, an_unwritable_output_still_finishes) {
  // Under /proc no folder can be created, so the file cannot be written.
  ui::PerfTrace trace{"/proc/no-such-folder/profile.txt", {}, 0, {}};
  Page page = Page::Play;
  ui::BenchmarkAction last = ui::BenchmarkAction::Continue;
  for (int i = 0; i < 1200; ++i) last = ui::benchmark_step(trace, page, 1.0);
  EXPECT_EQ(last, ui::BenchmarkAction::Finished);
  // Still 16 samples, two per block, kept in memory.
  EXPECT_EQ(trace.samples.size(), 16u);
}

} // namespace
} // namespace ke::test
