/*
 * Tests the start-up helpers. boot_trace and frame_trace each append one line per call to the file
 * named by KE_BOOT_TRACE or KE_FRAME_TRACE. Each line holds the milliseconds since
 * record_start_instant, with one decimal. ScopedEnv sets or unsets these variables for one scope.
 * The renderer tests check that the first set_renderer_is_vulkan call sticks, and that only a
 * case-insensitive exact "opengl" counts as the OpenGL choice.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

TEST(BootTrace, appends_timed_lines_and_keeps_what_was_there) {
  TempDir dir;
  auto file = dir.path() / "boot.txt";
  write_text(file, "earlier\n");
  ScopedEnv trace("KE_BOOT_TRACE", file.string());
  // Fixes the zero point that the millisecond values below are measured from.
  record_start_instant();
  boot_trace("backend check");
  boot_trace("first frame");
  std::istringstream lines(read_text(file));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "earlier");
  // A boot line reads label, tab, time with one decimal, then "ms", for example "first
  // frame\t12.3ms".
  std::regex timed(R"((backend check|first frame)\t(\d+\.\d)ms)");
  double previous = -1;
  for (const char *expected : {"backend check", "first frame"}) {
    ASSERT_TRUE(std::getline(lines, line));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, timed)) << line;
    EXPECT_EQ(m[1], expected);
    double ms = std::stod(m[2]);
    // The times must not go backwards: the second trace's value is at least the first's.
    EXPECT_GE(ms, previous);
    previous = ms;
  }
  // Only the two traced lines follow the "earlier" line, so the old content is kept and nothing
  // else is added.
  EXPECT_FALSE(std::getline(lines, line));
}

TEST(BootTrace, a_missing_folder_or_variable_changes_nothing) {
  TempDir dir;
  {
    // The parent folder does not exist, and boot_trace must neither create it nor fail.
    ScopedEnv trace("KE_BOOT_TRACE", (dir.path() / "missing" / "boot.txt").string());
    boot_trace("backend check");
  }
  // nullopt removes the variable, so tracing is off for this call.
  ScopedEnv unset("KE_BOOT_TRACE", std::nullopt);
  boot_trace("backend check");
  // An empty folder proves that neither the missing subfolder nor any file was created.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RendererChoice, is_set_once) {
  set_renderer_is_vulkan(false);
  set_renderer_is_vulkan(true);
  // The first value, false, stays even after true is set.
  EXPECT_EQ(renderer_is_vulkan(), false);
}

} // namespace
} // namespace ke::test

namespace ke::test {
namespace {

TEST(RendererChoice, only_opengl_in_any_case_skips_the_probe) {
  struct Case {
    const char *value;
    bool opengl;
  };
  // Letter case may differ, but a trailing space, an extra suffix, an empty string and an unset
  // value (nullptr) all mean "not opengl".
  const Case cases[] = {{"opengl", true},   {"OPENGL", true},  {"OpenGL", true}, {"opengl ", false},
                        {"opengl3", false}, {"vulkan", false}, {"", false},      {nullptr, false}};
  // A nullptr case is labelled "unset" in the failure message, because it cannot be streamed as a
  // string.
  for (const Case &c : cases) EXPECT_EQ(renderer_choice_is_opengl(c.value), c.opengl) << (c.value ? c.value : "unset");
}

} // namespace
} // namespace ke::test

namespace ke::test {
namespace {

TEST(FrameTrace, writes_one_timed_line_per_frame_with_its_cause) {
  TempDir dir;
  auto file = dir.path() / "frames.txt";
  ScopedEnv trace("KE_FRAME_TRACE", file.string());
  record_start_instant();
  frame_trace(FrameCause::Event);
  frame_trace(FrameCause::Timed);
  std::istringstream lines(read_text(file));
  std::string line;
  // Frame lines put the time first and the cause second, for example "4.2\tevent", with no "ms".
  std::regex timed(R"((\d+\.\d)\t(event|timed))");
  for (const char *expected : {"event", "timed"}) {
    ASSERT_TRUE(std::getline(lines, line));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, timed)) << line;
    EXPECT_EQ(m[2], expected);
  }
  EXPECT_FALSE(std::getline(lines, line));
}

} // namespace
} // namespace ke::test
