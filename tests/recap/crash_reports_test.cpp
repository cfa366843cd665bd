/*
 * Tests write_crash_report, which combines four things into one text file in crashlogs: a profile
 * summary, the newest native crash file from the native folder, the newest game crash report from
 * the profile's crash-reports folder, and the tail of the game log. Files whose modification time
 * is more than two seconds before the start are skipped. A native file that is used is moved out
 * of the native folder, while the game's report stays where it is. The reason line comes from the
 * native file first, then the game report, then the log. read_head_lines, local time conversion
 * and the error file argument are tested as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "config/paths.hpp"
#include "recap/crash_reports.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Wall-clock time in Unix milliseconds, the unit that start times use.
std::int64_t now_ms() { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); }

void set_mtime_ms(const fs::path &path, std::int64_t unix_ms) {
  // Turns Unix milliseconds into a file clock time, so a test can place a file before or after a
  // session's start.
  fs::last_write_time(path, file_clock::from_sys(sys_time<milliseconds>(milliseconds(unix_ms))));
}

Profile test_profile() {
  Profile p;
  p.id = "0123456789abcdef0123456789abcdef";
  p.name = "My World";
  p.mc_version = "1.20.1";
  p.loader = Loader::Fabric;
  return p;
}

std::string numbered_lines(int count, const std::string &first = "") {
  std::string text = first;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A fresh data folder with the profile's game folder and the native crash folder.
struct CrashSetup {
  // Declared first because members initialise in order, and native and game_reports need the
  // temporary home (and the profile) to exist already.
  TempHome home;
  Profile profile = test_profile();
  fs::path native = data_path("crashlogs") / "native";
  fs::path game_reports = profile_game_dir(profile.id) / "crash-reports";
  CrashSetup() {
    fs::create_directories(native);
    fs::create_directories(game_reports);
  }
  // Writes a report and returns its text. A failed write is flagged and yields an empty string,
  // and written, if given, receives the report's path.
  std::string report(std::int32_t code, std::uint64_t started, const std::vector<std::string> &log,
                     fs::path *written = nullptr) {
    auto path = write_crash_report(profile, code, started, log);
    EXPECT_TRUE(path);
    if (!path) return {};
    if (written) *written = *path;
    return read_text(*path);
  }
};

// Returns the first whole line that starts with prefix, or an empty string. The last line needs no
// trailing newline, because a missing newline makes substr take the rest.
std::string line_starting(const std::string &text, const std::string &prefix) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

TEST(CrashReport, report_names_profile_code_reason_and_carries_all_sections) {
  CrashSetup s;
  const std::int64_t started = now_ms() - 60'000;
  write_text(s.native / "hs_err_pid77.log",
             "#\n# A fatal error has been detected by the Java Runtime Environment:\n#\n"
             "#  SIGSEGV (0xb) at pc=0x1\n# Problematic frame:\n# C  [liblwjgl.so+0x1234]\n");
  write_text(s.game_reports / "crash-2026-01-01_10.00.00-client.txt", "---- Minecraft Crash Report ----\n");
  fs::path path;
  // The exit code is passed through as it is; the suffix added after it comes only from a native
  // file being present.
  const std::string text = s.report(-1073741819, started, {"one", "two"}, &path);

  const std::string name = path.filename().string();
  // The name is crash- (6 characters) plus a 19-character stamp plus .txt (4 characters), 29 in
  // all. The underscore between date and time sits at index 6 + 10 = 16.
  EXPECT_TRUE(name.starts_with("crash-") && name.ends_with(".txt") && name.size() == 29) << name;
  EXPECT_EQ(name[16], '_');
  EXPECT_EQ(path.parent_path(), data_path("crashlogs"));
  // The reason joins the native file's signal line and the line after "Problematic frame:" with an
  // en dash.
  EXPECT_TRUE(text.starts_with("Profile: My World\nExit code: -1073741819 (native JVM crash)\n"
                               "Reason: SIGSEGV (0xb) at pc=0x1 \u2013 C  [liblwjgl.so+0x1234]\nTime: "))
      << text;
  EXPECT_EQ(line_starting(text, "Minecraft: "), "Minecraft: 1.20.1 \u00B7 Fabric");
  EXPECT_EQ(line_starting(text, "Launcher: "), "Launcher: 0.1.0 \u00B7 linux x86_64");
  EXPECT_EQ(line_starting(text, "Instance: "), "Instance: " + profile_game_dir(s.profile.id).string());
  EXPECT_NE(text.find("\n===== JVM native crash file (" + (s.native / "hs_err_pid77.log").string() + ") =====\n#\n"),
            std::string::npos);
  EXPECT_NE(text.find("===== Minecraft crash report ("), std::string::npos);
  // The log section comes last and states how many lines it holds.
  EXPECT_TRUE(text.ends_with("\n===== Game log (last 2 lines) =====\none\ntwo\n")) << text;
  // The native file's whole content is in the report, so it goes; the game's own report stays.
  EXPECT_FALSE(fs::exists(s.native / "hs_err_pid77.log"));
  EXPECT_TRUE(fs::exists(s.game_reports / "crash-2026-01-01_10.00.00-client.txt"));
}

TEST(CrashReport, reason_comes_from_native_file_then_game_report_then_log) {
  struct Case {
    std::string name;
    std::string native;
    std::string game;
    std::vector<std::string> log;
    std::string reason;
  };
  // 6 + 244 = 250 characters, longer than the 200 that a reason keeps.
  const std::string long_line = "FATAL " + std::string(244, 'z');
  const Case cases[] = {
      {"frame is the last line",
       "#  EXCEPTION_ACCESS_VIOLATION\n# Problematic frame:\n",
       "",
       {},
       "EXCEPTION_ACCESS_VIOLATION \u2013 "},
      {"kind skips the runtime line",
       "#  Java Runtime Environment: x\n# Problematic frame:\n# V [jvm]\n",
       "",
       {},
       "Native crash \u2013 V [jvm]"},
      {"native file without frame falls through", "#  SIGBUS\n", "Description: Rendering\n", {}, "Rendering"},
      {"description with cause",
       "",
       "Description: Ticking entity\n\njava.lang.NullPointerException: x\n",
       {},
       "Ticking entity \u2013 java.lang.NullPointerException: x"},
      {"description without cause", "", "Description:Description: Oops\n\njava.lang.Throwable: y\n  \n", {}, "Oops"},
      {"log skips stack lines",
       "",
       "",
       {"java.lang.IllegalStateException: bad", "\tat a.b.Exception(X.java)"},
       "java.lang.IllegalStateException: bad"},
      {"log line is cut to 200 characters", "", "", {long_line}, long_line.substr(0, 200)},
      {"nothing found", "", "", {"all fine"}, "unknown \u2013 see game log below"},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh setup, so one case's files never reach the next.
    CrashSetup s;
    if (!c.native.empty()) write_text(s.native / "hs_err_pid1.log", c.native);
    if (!c.game.empty()) write_text(s.game_reports / "crash-x-client.txt", c.game);
    // A start of 0 puts every freshly written file after the start, so all of them qualify.
    const std::string text = s.report(1, 0, c.log);
    EXPECT_EQ(line_starting(text, "Reason: "), "Reason: " + c.reason) << c.name;
    // Any native file present marks the exit code, even when its reason falls through to the game
    // report.
    EXPECT_EQ(line_starting(text, "Exit code: ").ends_with("(native JVM crash)"), !c.native.empty()) << c.name;
  }
}

TEST(CrashReport, files_older_than_two_seconds_before_start_are_ignored_and_newest_wins) {
  CrashSetup s;
  // Compared with the start, "old" is 2001 ms before it and ignored, "near" is 1999 ms before it
  // and inside the grace, and "new" is after it. The game report, 3000 ms before, is dropped.
  const std::int64_t started = now_ms() - 100'000;
  write_text(s.native / "hs_err_old.log", "#  OLD\n# Problematic frame:\n# old\n");
  set_mtime_ms(s.native / "hs_err_old.log", started - 2001);
  write_text(s.native / "hs_err_near.log", "#  NEAR\n# Problematic frame:\n# near\n");
  set_mtime_ms(s.native / "hs_err_near.log", started - 1999);
  write_text(s.native / "hs_err_new.log", "#  NEW\n# Problematic frame:\n# new\n");
  set_mtime_ms(s.native / "hs_err_new.log", started + 5000);
  write_text(s.game_reports / "crash-old-client.txt", "Description: old\n");
  set_mtime_ms(s.game_reports / "crash-old-client.txt", started - 3000);

  const std::string text = s.report(1, static_cast<std::uint64_t>(started), {});
  EXPECT_EQ(line_starting(text, "Reason: "), "Reason: NEW \u2013 new");
  EXPECT_EQ(text.find("Minecraft crash report"), std::string::npos);
  // Only the native file that was used is moved away; the unused ones stay for a later report.
  EXPECT_FALSE(fs::exists(s.native / "hs_err_new.log"));
  EXPECT_TRUE(fs::exists(s.native / "hs_err_near.log"));
  EXPECT_TRUE(fs::exists(s.native / "hs_err_old.log"));

  // The near one (1999 ms before the start) is the newest left.
  EXPECT_EQ(line_starting(s.report(1, static_cast<std::uint64_t>(started), {}), "Reason: "),
            "Reason: NEAR \u2013 near");
}

// A 500-line native file is copied in full beside the report. The report itself holds the first
// 400 lines and then a truncation line.
TEST(CrashReport, long_native_file_is_cut_in_the_report_and_kept_beside_it) {
  CrashSetup s;
  write_text(s.native / "hs_err_pid5.log", numbered_lines(500));
  write_text(s.native / "hs_err_pid6.log", "");
  set_mtime_ms(s.native / "hs_err_pid6.log", 1000); // before any start: ignored
  fs::path report;
  const std::string text = s.report(134, 0, {}, &report);
  // The kept copy lives in crashlogs, named after the report's stem, a dash and the native file's
  // name.
  const fs::path kept = report.parent_path() / (report.stem().string() + "-hs_err_pid5.log");
  EXPECT_FALSE(fs::exists(s.native / "hs_err_pid5.log"));
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(read_text(kept), numbered_lines(500));
  // The section header names the kept copy, because the original is gone from the native folder.
  EXPECT_NE(text.find("===== JVM native crash file (" + kept.string() + ") =====\nline 1\n"), std::string::npos);
  EXPECT_NE(text.find("line 400\n... (truncated, full file: see path above)\n"), std::string::npos);
  EXPECT_EQ(text.find("line 401"), std::string::npos);
}

TEST(CrashReport, two_reports_in_one_second_do_not_overwrite_each_other) {
  CrashSetup s;
  fs::path first, second;
  s.report(1, 0, {"first"}, &first);
  s.report(2, 0, {"second"}, &second);
  // Both reports share a stamp within one second, so the second one must get a different name.
  EXPECT_NE(first, second);
  EXPECT_NE(read_text(first).find("first"), std::string::npos);
  EXPECT_NE(read_text(second).find("second"), std::string::npos);
}

TEST(CrashReport, empty_log_and_tail_of_long_log) {
  CrashSetup s;
  // An empty log still gets its header with a count of 0, followed by an empty line.
  EXPECT_TRUE(s.report(1, 0, {}).ends_with("\n===== Game log (last 0 lines) =====\n\n"));
  std::vector<std::string> log;
  for (int i = 0; i < 310; ++i) log.push_back("l" + std::to_string(i));
  const std::string text = s.report(1, 0, log);
  // Only the last 300 of 310 lines are kept, so the section starts at l10.
  EXPECT_NE(text.find("===== Game log (last 300 lines) =====\nl10\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("l309\n"));
}

TEST(ReadHeadLines, first_lines_with_a_truncation_line_when_there_are_more) {
  TempDir dir;
  struct Case {
    std::string content;
    std::size_t count;
    std::string head;
  };
  // CRLF becomes LF, and lines are joined without a trailing newline. Exactly count lines gives no
  // truncation line. A byte that is not UTF-8 empties the whole result.
  const Case cases[] = {
      {"a\r\nb\nc", 2, "a\nb\n... (truncated, full file: see path above)"},
      {"a\nb\n", 2, "a\nb"},
      {"", 3, ""},
      {"ok\n\xFF\n", 5, ""},
  };
  for (const auto &c : cases) {
    write_text(dir.path() / "f.txt", c.content);
    EXPECT_EQ(read_head_lines(dir.path() / "f.txt", c.count), c.head) << c.content;
  }
  EXPECT_EQ(read_head_lines(dir.path() / "missing.txt", 3), "");
}

TEST(LocalTime, conversion_uses_the_current_offset_and_handles_times_before_1970) {
  struct Case {
    std::int64_t ms;
    std::int64_t offset;
    LocalDateTime t;
  };
  // The offset is in minutes: -300 moves the epoch five hours back into the previous day, and 60
  // moves it one hour forward. Minus 1 ms rounds down to the previous second.
  const Case cases[] = {
      {0, -300, {1969, 12, 31, 19, 0, 0}},
      {0, 0, {1970, 1, 1, 0, 0, 0}},
      {-1, 0, {1969, 12, 31, 23, 59, 59}},
      {951'782'400'000, 60, {2000, 2, 29, 1, 0, 0}},
      {1'772'917'509'000, 0, {2026, 3, 7, 21, 5, 9}},
  };
  for (const auto &c : cases) {
    auto t = civil_time_from_unix_ms(c.ms, c.offset);
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second),
              std::tie(c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second))
        << c.ms;
  }
  {
    // ScopedEnv sets TZ for this block, and tzset makes the C library reread it. The tzset after
    // the block rereads the restored value.
    ScopedEnv tz("TZ", "EST5");
    ::tzset();
    auto t = local_time_from_unix_ms(0);
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour), std::make_tuple(1969, 12u, 31u, 19u));
  }
  ::tzset();
}

TEST(JvmErrorFileArg, points_into_the_native_folder_which_exists) {
  TempHome home;
  // The argument points at a file name pattern inside the native folder, and the call itself
  // creates that folder.
  const std::string arg = jvm_error_file_arg();
  EXPECT_EQ(arg, "-XX:ErrorFile=" + (data_path("crashlogs") / "native" / "hs_err_pid%p.log").string());
  EXPECT_TRUE(fs::is_directory(data_path("crashlogs") / "native"));
}

} // namespace
} // namespace ke::test
