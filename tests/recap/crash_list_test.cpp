/*
 * Tests the crash log list built from the crashlogs folder under a temporary home. It checks which
 * files are listed, their order, and the summary fields read from each file's header lines. It
 * also checks how a CrashPageState's entries, selection and text follow refresh_crash_list,
 * settle_crash_selection and the two delete calls. Each test refreshes before settling, and
 * settling loads the selected file's text into state.text.
 */
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "recap/crash_list.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Builds a header in the order the list parses it. The Time line is fixed on purpose: listed times
// come from the file name, which the entry with leading blank lines shows.
std::string report(const std::string &profile, const std::string &code, const std::string &reason) {
  return "Profile: " + profile + "\nExit code: " + code + "\nReason: " + reason + "\nTime: 07.03.2026 21:05:09\n";
}

TEST(CrashList, lists_txt_files_newest_first_with_their_summaries) {
  TempHome home;
  const fs::path dir = data_path("crashlogs");
  // Padding around the profile is trimmed in the summary, while the exit code and reason keep
  // their text as written.
  write_text(dir / "crash-2026-03-07_21-05-09.txt", report("  My World ", "1 (native JVM crash)", "Boom – x"));
  write_text(dir / "crash-2026-03-08_08-00-00.txt", report("Other", "-1", ""));
  // A stamp without zero padding is still listed, with the raw stamp as its time, and the CRLF
  // ending is dropped from the profile.
  write_text(dir / "crash-2026-3-7_21-05-09.txt", "Profile: Short\r\n");
  // A .txt file without the crash- prefix is listed as well, with its stem as the time.
  write_text(dir / "notes.txt", "nothing here");
  // Not listed, like the next three: an upper-case extension, a name that is only the extension,
  // and a .log file.
  write_text(dir / "X.TXT", report("upper", "1", ""));
  write_text(dir / ".txt", report("hidden", "1", ""));
  write_text(dir / "crash-2026-01-01_00-00-00.log", report("log", "1", ""));
  // Twelve blank lines come before the header, so none of its fields are found and the entry keeps
  // only its name-derived time.
  std::string late(12, '\n');
  write_text(dir / "crash-2025-12-31_23-59-59.txt", late + report("late", "2", "late"));
  // The stamp after the doubled prefix still gives a time, and the byte that is not UTF-8 leaves
  // every field empty.
  write_text(dir / "crash-crash-2025-01-02_03-04-05.txt", std::string("Profile: bad \xFF\n"));
  // A subfolder is not listed.
  fs::create_directories(dir / "native");

  struct Expected {
    std::string name, time, profile, exit_code, reason;
  };
  // The order is file names descending, not dates: 'n' sorts above 'c', "crash-c" above "crash-2",
  // and "-3-" above "-03-". Only zero-padded stamps therefore come out newest first.
  const std::vector<Expected> expected = {
      {"notes.txt", "notes", "", "", ""},
      {"crash-crash-2025-01-02_03-04-05.txt", "02.01.2025 03:04:05", "", "", ""},
      {"crash-2026-3-7_21-05-09.txt", "2026-3-7_21-05-09", "Short", "", ""},
      {"crash-2026-03-08_08-00-00.txt", "08.03.2026 08:00:00", "Other", "-1", ""},
      {"crash-2026-03-07_21-05-09.txt", "07.03.2026 21:05:09", "My World", "1 (native JVM crash)", "Boom – x"},
      {"crash-2025-12-31_23-59-59.txt", "31.12.2025 23:59:59", "", "", ""},
  };
  const auto entries = list_crash_logs();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].path.filename(), expected[i].name) << i;
    EXPECT_EQ(entries[i].time, expected[i].time) << i;
    EXPECT_EQ(entries[i].profile, expected[i].profile) << i;
    EXPECT_EQ(entries[i].exit_code, expected[i].exit_code) << i;
    EXPECT_EQ(entries[i].reason, expected[i].reason) << i;
  }
}

TEST(CrashList, selection_follows_the_list_and_deleting_moves_to_the_newest) {
  TempHome home;
  const fs::path dir = data_path("crashlogs");
  const fs::path older = dir / "crash-2026-03-07_21-05-09.txt";
  const fs::path newer = dir / "crash-2026-03-08_08-00-00.txt";
  write_text(older, "older text");
  write_text(newer, "newer text");

  // A selection set before the first refresh is kept when its file is among the listed entries.
  CrashPageState state;
  state.selected = older;
  refresh_crash_list(state);
  EXPECT_TRUE(state.loaded);
  settle_crash_selection(state);
  EXPECT_EQ(state.selected, older);
  EXPECT_EQ(state.text, "older text");

  // A refresh reads the selected text again.
  write_text(older, "changed");
  refresh_crash_list(state);
  settle_crash_selection(state);
  EXPECT_EQ(state.text, "changed");

  // Deleting the selected report removes the file, and the next settle moves the selection to the
  // newest remaining entry.
  delete_crash_report(state, older);
  EXPECT_FALSE(fs::exists(older));
  settle_crash_selection(state);
  EXPECT_EQ(state.selected, newer);
  EXPECT_EQ(state.text, "newer text");

  // notes.txt is listed too, so deleting all reports removes it and leaves the folder empty.
  write_text(dir / "notes.txt", "");
  refresh_crash_list(state);
  delete_all_crash_reports(state);
  EXPECT_TRUE(state.entries.empty());
  EXPECT_FALSE(state.selected.has_value());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(CrashList, an_unreadable_report_is_listed_with_empty_fields) {
  TempHome home;
  const fs::path folder = data_path("crashlogs") / "crash-2026-03-07_21-05-09.txt";
  // A folder with a report's name is listed and gets its time from that name, but reading it
  // fails, so the fields and the text stay empty.
  fs::create_directories(folder);
  CrashPageState state;
  refresh_crash_list(state);
  ASSERT_EQ(state.entries.size(), 1u);
  EXPECT_EQ(state.entries[0].time, "07.03.2026 21:05:09");
  EXPECT_EQ(state.entries[0].profile, "");
  settle_crash_selection(state);
  EXPECT_EQ(state.text, "");
}

} // namespace
} // namespace ke::test
