/*
 * Tests the jar helpers. It covers how the CurseForge fingerprint treats whitespace and inputs of
 * every length, how detect_jar_loader reads descriptor files in zip archives built in memory, and
 * how hash_mods_parallel orders its results and skips files it cannot read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "autofix/jars.hpp"
#include "core/files.hpp"
#include "core/hash.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

TEST(CurseforgeFingerprint, matches_murmur2_seed_one_after_dropping_whitespace) {
  struct Case {
    std::string bytes;
    std::uint32_t expected;
  };
  // Space, tab, newline and carriage return are dropped before hashing. So the empty input and an
  // all-blank input share one value, and abcd hashes the same whether or not blanks sit between
  // its letters.
  const Case cases[] = {
      {"", 1540447798u},
      {" \t\n\r ", 1540447798u},
      {"abcd", 3376380438u},
      {"a b\tc\nd\r", 3376380438u},
      {"Hello, World!", 1961219979u},
  };
  for (const Case &c : cases) EXPECT_EQ(curseforge_fingerprint(c.bytes), c.expected) << '"' << c.bytes << '"';
}

TEST(CurseforgeFingerprint, every_tail_length_mixes_its_bytes) {
  // Whole blocks and tails of one to three bytes must all change the result.
  const std::string base = "0123456";
  std::vector<std::uint32_t> seen;
  // Fingerprints the prefixes of lengths 0 to 7. Sorting them and then looking for equal
  // neighbours proves that all eight values differ.
  for (std::size_t len = 0; len <= base.size(); ++len) seen.push_back(curseforge_fingerprint(base.substr(0, len)));
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::adjacent_find(seen), seen.end());
}

TEST(CurseforgeFingerprint, left_out_bytes_anywhere_in_a_large_file_change_nothing) {
  // Large enough to be gathered in several pieces; blanks land on every offset
  // around the pieces' borders.
  std::string plain;
  // Characters run from 33 to 122, none of them whitespace, and repeat until the string reaches
  // 100 KiB.
  for (int i = 0; plain.size() < 100 * 1024; ++i) plain += static_cast<char>(33 + (i * 7919) % 90);
  std::string spaced;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Pairs of blanks go in at the first five offsets of every 16381-byte stretch and at every
    // multiple of 997. By parity, they alternate between CRLF and space-tab.
    if (i % 16381 < 5 || i % 997 == 0) spaced += i % 2 ? "\r\n" : " \t";
    spaced += plain[i];
  }
  EXPECT_EQ(curseforge_fingerprint(spaced), curseforge_fingerprint(plain));
  // Shows the content is not ignored altogether: dropping one real byte changes the fingerprint.
  EXPECT_NE(curseforge_fingerprint(plain), curseforge_fingerprint(plain.substr(1)));
}

TEST(DetectJarLoader, descriptor_names_decide_in_their_order) {
  struct Case {
    const char *label;
    std::vector<std::string> entries;
    std::optional<Loader> expected;
  };
  // Only exact, case-sensitive names at the archive root count. When several descriptors are
  // present, NeoForge wins over Forge and Fabric wins over Forge. A lone quilt.mod.json counts as
  // Fabric.
  const Case cases[] = {
      {"neoforge", {"META-INF/neoforge.mods.toml"}, Loader::NeoForge},
      {"fabric", {"fabric.mod.json"}, Loader::Fabric},
      {"quilt only", {"quilt.mod.json"}, Loader::Fabric},
      {"forge toml", {"META-INF/mods.toml"}, Loader::Forge},
      {"mcmod.info", {"mcmod.info"}, Loader::Forge},
      {"neoforge and forge", {"META-INF/mods.toml", "META-INF/neoforge.mods.toml"}, Loader::NeoForge},
      {"fabric and forge", {"mcmod.info", "META-INF/mods.toml", "fabric.mod.json"}, Loader::Fabric},
      {"fabric in a sub-folder", {"data/fabric.mod.json"}, std::nullopt},
      {"case differs", {"Fabric.mod.json", "meta-inf/mods.toml"}, std::nullopt},
      {"no descriptor", {"com/example/Mod.class"}, std::nullopt},
  };
  for (const Case &c : cases) {
    std::vector<test::ZipEntry> entries;
    for (const std::string &name : c.entries) entries.push_back({name, "{}"});
    EXPECT_EQ(detect_jar_loader(test::build_zip(entries)), c.expected) << c.label;
  }
}

// Empty bytes, plain text that mentions a descriptor name, and a valid archive cut in half all
// give no loader instead of failing.
TEST(DetectJarLoader, bytes_that_are_no_zip_have_no_loader) {
  EXPECT_EQ(detect_jar_loader(""), std::nullopt);
  EXPECT_EQ(detect_jar_loader("fabric.mod.json is not an archive"), std::nullopt);
  std::string cut = test::build_zip({{"fabric.mod.json", "{}"}});
  cut.resize(cut.size() / 2);
  EXPECT_EQ(detect_jar_loader(cut), std::nullopt);
}

// Odd-numbered jars are real Fabric archives and even-numbered ones are not zips, so the detected
// loader alternates. A missing name inserted at position 5 and a directory named like a jar are
// both left out, leaving 20 results in the order the names were given.
TEST(HashModsParallel, keeps_name_order_and_leaves_out_unreadable_files) {
  test::TempDir dir;
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (int i = 0; i < 20; ++i) {
    names.push_back("mod" + std::to_string(i) + ".jar");
    contents.push_back(i % 2 ? test::build_zip({{"fabric.mod.json", std::to_string(i)}})
                             : "not a zip " + std::to_string(i));
    ASSERT_TRUE(write_file_atomic(dir.path() / names.back(), contents.back()));
  }
  names.insert(names.begin() + 5, "missing.jar");
  std::filesystem::create_directory(dir.path() / "folder.jar");
  names.push_back("folder.jar");

  const std::vector<JarHash> hashes = hash_mods_parallel(dir.path(), names);
  ASSERT_EQ(hashes.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(hashes[i].file_name, "mod" + std::to_string(i) + ".jar");
    EXPECT_EQ(hashes[i].sha1, sha1_hex(contents[i]));
    EXPECT_EQ(hashes[i].fingerprint, curseforge_fingerprint(contents[i]));
    EXPECT_EQ(hashes[i].loader, i % 2 ? std::optional(Loader::Fabric) : std::nullopt);
  }
}

TEST(HashModsParallel, no_names_give_no_hashes) {
  test::TempDir dir;
  EXPECT_TRUE(hash_mods_parallel(dir.path(), {}).empty());
}

} // namespace
} // namespace ke
