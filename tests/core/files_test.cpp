/*
 * Exercises the path and file helpers: joining outside names under a root, checking containment
 * and single-component names, atomic writes, bounded reads, and moves that never overwrite. Each
 * filesystem test runs in its own test::TempDir, so files written by one case do not reach
 * another.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "core/files.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

TEST(JoinInside, keeps_outside_names_in_their_folder) {
  struct Case {
    std::string relative;
    bool allowed;
  };
  // Refused along with escapes, absolute paths, backslash-separated climbs and embedded NUL bytes:
  // empty names, a lone '..', and names such as a/.. that collapse back onto the root itself.
  const Case cases[] = {
      {"org/lwjgl/lwjgl.jar", true},
      {"a/../b.jar", true},
      {"./x", true},
      {"../escape", false},
      {"a/../../escape", false},
      {"/etc/passwd", false},
      {"a\\..\\..\\x", false},
      {std::string("a\0b", 3), false},
      {"", false},
      {"..", false},
      {"a/..", false},
  };
  const fs::path root = "/data/libraries";
  for (const auto &c : cases) {
    auto joined = join_inside(root, c.relative);
    EXPECT_EQ(joined.has_value(), c.allowed) << c.relative;
    if (joined) {
      // Any accepted join must also pass is_inside, which ties the two helpers' ideas of
      // containment together.
      EXPECT_TRUE(is_inside(root, *joined)) << c.relative;
    }
  }
}

TEST(PlainName, accepts_one_component_only) {
  for (const char *good : {"abc", "1.20.1", "my profile", "x..y"}) EXPECT_TRUE(is_plain_name(good)) << good;
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "C:x"}) EXPECT_FALSE(is_plain_name(bad)) << bad;
}

TEST(IsInside, compares_whole_components) {
  EXPECT_TRUE(is_inside("/a/b", "/a/b/c"));
  EXPECT_TRUE(is_inside("/a/b/", "/a/b/c"));
  EXPECT_TRUE(is_inside("/a/b", "/a/b"));
  // A shared string prefix is not enough, because /a/bc is a sibling of /a/b, not a child.
  EXPECT_FALSE(is_inside("/a/b", "/a/bc"));
  // A path that climbs back out through '..' counts as outside, even though it starts with the
  // root's components.
  EXPECT_FALSE(is_inside("/a/b", "/a/b/../c"));
}

TEST(AtomicWrite, replaces_content_and_leaves_no_temporary_files) {
  test::TempDir dir;
  const fs::path file = dir.path() / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, "old").has_value());
  // The second write replaces the first and applies the requested owner-only permissions, which
  // appear as mode 0600 below.
  ASSERT_TRUE(write_file_atomic(file, "new", {.perms = fs::perms::owner_read | fs::perms::owner_write}).has_value());
  EXPECT_EQ(test::read_text(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry in the folder means neither write left a temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, concurrent_writers_of_one_file_never_tear_it) {
  test::TempDir dir;
  const fs::path file = dir.path() / "f";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Eight threads each write a 1000-byte run of their own letter ('a' to 'h') to the same path
      // 50 times.
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(write_file_atomic(file, std::string(1000, char('a' + t))).has_value());
    });
  }
  for (auto &th : threads) th.join();
  const std::string text = test::read_text(file);
  ASSERT_EQ(text.size(), 1000u);
  // Whichever writer won, the file must be all one letter; a mixed result would mean two writes
  // interleaved.
  EXPECT_EQ(text, std::string(1000, text[0]));
}

TEST(ReadFile, a_folder_or_missing_file_is_an_error) {
  test::TempDir dir;
  EXPECT_FALSE(read_file(dir.path()).has_value());
  EXPECT_FALSE(read_file(dir.path() / "missing").has_value());
  // The embedded NUL checks that reading is byte-exact and does not stop at a C string terminator.
  test::write_text(dir.path() / "f", std::string("a\0b", 3));
  EXPECT_EQ(read_file(dir.path() / "f"), std::string("a\0b", 3));
}

TEST(ReadRegularFile, only_regular_files_within_the_limit) {
  test::TempDir dir;
  test::write_text(dir.path() / "small", "12345");
  ::mkfifo((dir.path() / "pipe").c_str(), 0600);
  // The symlink to /dev/zero leads to a device, not a regular file, so it must be refused, while
  // the link to a regular file below is followed.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
  std::filesystem::create_symlink(dir.path() / "small", dir.path() / "link");
  EXPECT_EQ(read_regular_file(dir.path() / "small", 5), "12345");
  EXPECT_EQ(read_regular_file(dir.path() / "link", 5), "12345");
  for (const char *refused : {"pipe", "zero", "missing"})
    EXPECT_FALSE(read_regular_file(dir.path() / refused, 5)) << refused;
  // The limit is inclusive: a 5-byte file fits a limit of 5 but not a limit of 4.
  EXPECT_FALSE(read_regular_file(dir.path() / "small", 4));
  EXPECT_FALSE(read_regular_file(dir.path(), 5));
}

TEST(AtomicWrite, missing_folder_is_an_error) {
  test::TempDir dir;
  EXPECT_FALSE(write_file_atomic(dir.path() / "no" / "such" / "file", "x").has_value());
}

TEST(ReadFile, reads_files_larger_than_one_read_and_empty_ones) {
  test::TempDir dir;
  std::string big(300 * 1024 + 7, 'x');
  // Each 4096th byte is marked with its block number, so a misordered or repeated chunk shows up
  // as a mismatch. 300 KiB plus 7 bytes also ends in a partial block.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  test::write_text(dir.path() / "big", big);
  test::write_text(dir.path() / "empty", "");
  EXPECT_EQ(read_file(dir.path() / "big"), big);
  EXPECT_EQ(read_file(dir.path() / "empty"), std::string());
}

TEST(RenameNoReplace, never_replaces_a_present_name) {
  test::TempDir dir;
  test::write_text(dir.path() / "a.jar", "a");
  test::write_text(dir.path() / "b.jar", "b");
  auto clash = rename_no_replace(dir.path() / "a.jar", dir.path() / "b.jar");
  ASSERT_FALSE(clash.has_value());
  // The error names only the target's file name, and the target's content is left as it was.
  EXPECT_EQ(clash.error().to_string(), "b.jar already exists");
  EXPECT_EQ(test::read_text(dir.path() / "b.jar"), "b");
  ASSERT_TRUE(rename_no_replace(dir.path() / "a.jar", dir.path() / "c.jar").has_value());
  EXPECT_EQ(test::read_text(dir.path() / "c.jar"), "a");
  EXPECT_FALSE(fs::exists(dir.path() / "a.jar"));
  // A missing source is an error as well.
  EXPECT_FALSE(rename_no_replace(dir.path() / "missing.jar", dir.path() / "d.jar").has_value());
}

TEST(MoveToFreeName, takes_the_first_free_numbered_name) {
  test::TempDir dir;
  const fs::path backup = dir.path() / "backup";
  struct Case {
    std::string name;
    std::string taken;
  };
  // Each move of a same-named file finds the earlier copies in place.
  const Case cases[] = {
      {"mod.jar", "mod.jar"}, {"mod.jar", "mod (2).jar"}, {"mod.jar", "mod (3).jar"},
      {"README", "README"},   {"README", "README (2)"},
  };
  int round = 0;
  for (const Case &c : cases) {
    // round makes each file's content unique (mod.jar0, mod.jar1, mod.jar2, README3, README4), so
    // a moved copy can be told apart from an earlier one.
    const std::string content = c.name + std::to_string(round++);
    test::write_text(dir.path() / c.name, content);
    auto moved = move_to_free_name(dir.path() / c.name, backup);
    ASSERT_TRUE(moved.has_value()) << moved.error().to_string();
    // The number goes before the extension, so the second mod.jar lands as 'mod (2).jar', while
    // README has no extension and becomes 'README (2)'.
    EXPECT_EQ(*moved, backup / c.taken);
    EXPECT_EQ(test::read_text(backup / c.taken), content);
    EXPECT_FALSE(fs::exists(dir.path() / c.name));
  }
  // Later moves never overwrite the first copy.
  EXPECT_EQ(test::read_text(backup / "mod.jar"), "mod.jar0");
}

TEST(MoveToFreeName, a_missing_file_is_an_error) {
  test::TempDir dir;
  EXPECT_FALSE(move_to_free_name(dir.path() / "missing.jar", dir.path() / "backup").has_value());
}

} // namespace
} // namespace ke
