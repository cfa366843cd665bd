/*
 * Tests for finding and listing clips. They check where a game folder keeps its clips according to
 * its config/tamsor.json, and how gather_clips collects clip files from profile folders and
 * leftover instance folders, newest first. They also check how titles and date texts come from
 * file names, and how delete_clip_files treats a clip's layer file. Each test builds its own files
 * inside a TempDir or TempHome, so no test depends on another's files. Most expectations are
 * tables of cases, each checked against the function under test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "clips/listing.hpp"
#include "config/paths.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Sets both the access time and the modification time to `seconds` with zero nanoseconds. If
// utimensat fails, ASSERT_EQ fails the running test, but inside a void helper it only returns from
// the helper, so the caller goes on.
void set_mtime(const fs::path &path, std::int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// One parameterised case. An empty `config` means no config file is written at all, which is how
// the "missing" case is built.
struct FolderCase {
  std::string name;
  std::optional<std::string> config;
  std::string expected; // relative to the game folder unless absolute
};

class ClipsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ClipsFolder, follows_the_companion_setting) {
  const auto &c = GetParam();
  TempDir dir;
  if (c.config) write_text(dir.path() / "config" / "tamsor.json", *c.config);
  // An absolute expectation is compared as written; any other is joined to the temporary game
  // folder.
  fs::path expected = c.expected.starts_with("/") ? fs::path(c.expected) : dir.path() / c.expected;
  EXPECT_EQ(clips::clips_folder(dir.path()), expected);
}

// The cases pin down one rule: only a string at clips.settings.folder replaces the default
// "clips", and only if it is not empty after trimming blanks and tabs. A number, null, a missing
// level, a non-object "settings" or text that is not JSON all fall back to "clips". A relative
// string stays relative to the game folder. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipsFolder,
    ::testing::Values(FolderCase{"missing", std::nullopt, "clips"},
                      FolderCase{"absolute_trimmed", R"({"clips":{"settings":{"folder":"  /rec/videos \t"}}})",
                                 "/rec/videos"},
                      FolderCase{"relative", R"({"clips":{"settings":{"folder":"videos"}}})", "videos"},
                      FolderCase{"blank", R"({"clips":{"settings":{"folder":"   "}}})", "clips"},
                      FolderCase{"number", R"({"clips":{"settings":{"folder":5}}})", "clips"},
                      FolderCase{"null", R"({"clips":{"settings":{"folder":null}}})", "clips"},
                      FolderCase{"no_settings", R"({"clips":{}})", "clips"},
                      FolderCase{"settings_not_object", R"({"clips":{"settings":[1]}})", "clips"},
                      FolderCase{"not_json", "{clips", "clips"}),
    [](const auto &info) { return info.param.name; });

// A Profile with only id and name set; every other field keeps its default.
Profile profile(std::string id, std::string name) {
  Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

// Profiles aaa and bbb use their default clips folders. Profiles ccc and ddd both point at one
// shared folder, ddd spelled with a trailing "/.". The shared clip is expected once, under Gamma,
// so two spellings of one folder are listed once and the earlier profile keeps it. The "gone"
// instance has no profile, and its clip is expected with an empty profile name.
TEST(ClipListing, gathers_profiles_and_leftovers_newest_first) {
  TempHome home;
  fs::path instances = data_path("instances");
  fs::path a = instances / "aaa" / "clips", b = instances / "bbb" / "clips", gone = instances / "gone" / "clips";
  fs::path shared = home.path() / "shared";
  // The config value is the absolute shared path pasted into the JSON string.
  write_text(instances / "ccc" / "config" / "tamsor.json",
             R"({"clips":{"settings":{"folder":")" + shared.string() + R"("}}})");
  write_text(instances / "ddd" / "config" / "tamsor.json",
             R"({"clips":{"settings":{"folder":")" + shared.string() + R"(/."}}})");
  struct File {
    fs::path path;
    std::int64_t mtime;
  };
  // x.avi.part, "avi" and ".avi" have the newest times (900) but are missing from the expected
  // list. replay.AVI and b.Avi are present. So only names with a non-empty stem and an .avi
  // extension in any letter case count.
  std::vector<File> files = {{a / "clip_2025-03-14_18-05-09.avi", 300},
                             {a / "replay.AVI", 100},
                             {a / "x.avi.part", 900},
                             {a / "avi", 900},
                             {a / ".avi", 900},
                             {b / "b.Avi", 200},
                             {gone / "old.avi", 100},
                             {shared / "s.avi", 250}};
  for (const auto &f : files) {
    write_text(f.path, "data");
    set_mtime(f.path, f.mtime);
  }
  // A directory named folder.avi is still expected in the list. Its time of -5 seconds shows up as
  // modified_ms 0, and it sorts last.
  fs::create_directories(a / "folder.avi");
  set_mtime(a / "folder.avi", -5);

  auto clips = clips::gather_clips(
      {profile("aaa", "Alpha"), profile("bbb", "Beta"), profile("ccc", "Gamma"), profile("ddd", "Delta")});
  std::vector<std::pair<std::string, std::string>> got;
  // Only file name and owner are compared here, so this checks order and ownership. replay.AVI and
  // old.avi share time 100, and the expected order puts the profile clip first.
  for (const auto &c : clips) got.emplace_back(c.path.filename().string(), c.profile_name);
  std::vector<std::pair<std::string, std::string>> expected = {{"clip_2025-03-14_18-05-09.avi", "Alpha"},
                                                               {"s.avi", "Gamma"},
                                                               {"b.Avi", "Beta"},
                                                               {"replay.AVI", "Alpha"},
                                                               {"old.avi", ""},
                                                               {"folder.avi", "Alpha"}};
  EXPECT_EQ(got, expected);
  // A name of the form clip_YYYY-MM-DD_HH-MM-SS becomes the title "DD.MM.YYYY HH:MM:SS".
  // modified_ms is the file time in seconds times 1000 (300 gives 300000). size_bytes is the
  // length of "data", which is 4.
  EXPECT_EQ(clips[0].title, "14.03.2025 18:05:09");
  EXPECT_EQ(clips[0].modified_ms, 300'000);
  EXPECT_EQ(clips[0].size_bytes, 4u);
  EXPECT_EQ(clips.back().modified_ms, 0);
}

TEST(ClipListing, nothing_to_list_is_an_empty_list) {
  TempHome home;
  // No profiles in a fresh home gives an empty result rather than an error.
  EXPECT_TRUE(clips::gather_clips({}).empty());
}

TEST(ClipListing, titles_from_file_names) {
  struct Case {
    std::string name, title;
  };
  // Any number of repeated "clip_" prefixes is allowed. Date and time may be joined by _ or T, and
  // a suffix such as "_2" or "_export" is dropped. Single-digit fields do not match, so the title
  // is the name without "clip_" and without the extension. A name that is only the prefix gives
  // "", and so does a name with the byte 0xFF.
  for (const Case &c : {Case{"clip_2025-03-14_18-05-09.avi", "14.03.2025 18:05:09"},
                        Case{"clip_2025-03-14_18-05-09_2.avi", "14.03.2025 18:05:09"},
                        Case{"clip_clip_2025-03-14T18-05-09.avi", "14.03.2025 18:05:09"},
                        Case{"clip_2025-03-14_18-05-09_export.avi", "14.03.2025 18:05:09"},
                        Case{"clip_2025-3-4_1-2-3.avi", "2025-3-4_1-2-3"}, Case{"replay.avi", "replay"},
                        Case{"clip_.avi", ""}, Case{"bad\xFF.avi", ""}})
    EXPECT_EQ(clips::clip_title(c.name), c.title) << c.name;
}

TEST(ClipListing, date_texts_with_weekdays) {
  struct Case {
    std::string title, date, time;
  };
  // clip_date_texts splits a "DD.MM.YYYY rest" title into a long English date with weekday and the
  // rest, taken verbatim, as the time. For example, "14.03.2025" becomes "Friday, March 14, 2025".
  // A month of 13, a sign inside a field, a negative day or too few dot-separated fields return
  // the whole title as the date and an empty time.
  for (const Case &c :
       {Case{"14.03.2025 18:05:09", "Friday, March 14, 2025", "18:05:09"},
        Case{"07.01.2024 x", "Sunday, January 7, 2024", "x"}, Case{"replay", "replay", ""},
        Case{"14.13.2025 18:05:09", "14.13.2025 18:05:09", ""}, Case{"14.+3.2025 18:05:09", "14.+3.2025 18:05:09", ""},
        Case{"-1.03.2025 1", "-1.03.2025 1", ""}, Case{"a.b 1", "a.b 1", ""},
        // Day 0 of January of year 0 gives the weekday index -1: no name.
        Case{"0.1.0 t", ", January 0, 0", "t"}}) {
    auto [date, time] = clips::clip_date_texts(c.title);
    EXPECT_EQ(date, c.date) << c.title;
    EXPECT_EQ(time, c.time) << c.title;
  }
}

} // namespace
} // namespace ke::test

namespace ke::test {
namespace {

// A falsy result means success. The clip goes first, then the .layers file with the same stem next
// to it.
TEST(ClipDeletion, the_layer_file_goes_only_after_the_clip) {
  TempDir dir;
  fs::path clip = dir.path() / "a.avi", layers = dir.path() / "a.layers";
  write_text(clip, "clip");
  write_text(layers, "layers");
  EXPECT_FALSE(clips::delete_clip_files(clip));
  EXPECT_FALSE(fs::exists(clip));
  EXPECT_FALSE(fs::exists(layers));

  // A clip that cannot be removed (here a folder with content) keeps its layer file.
  fs::path stuck = dir.path() / "b.avi", stuck_layers = dir.path() / "b.layers";
  write_text(stuck / "inside", "x");
  write_text(stuck_layers, "layers");
  // The remove error is returned as a truthy error code.
  EXPECT_TRUE(clips::delete_clip_files(stuck));
  EXPECT_TRUE(fs::exists(stuck_layers));

  // A missing clip reports no_such_file_or_directory.
  EXPECT_EQ(clips::delete_clip_files(dir.path() / "missing.avi"), std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace ke::test
