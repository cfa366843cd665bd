// The default skin from installed game archives.
#include "support/zip_builder.hpp"
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

const std::string kWide = "assets/minecraft/textures/entity/player/wide/steve.png";
const std::string kOld = "assets/minecraft/textures/entity/steve.png";

using DefaultSkin = WardrobeTest;

void install(const fs::path &home, const std::string &version, const std::string &jar) {
  fs::create_directories(home / "versions" / version);
  write_text(home / "versions" / version / (version + ".jar"), jar);
}

// The skin's width tells which archive and entry it came from.
std::optional<unsigned> found_width() {
  auto image = load_default_skin();
  if (!image) return std::nullopt;
  EXPECT_EQ(image->name, "skin-default");
  return image->width;
}

TEST_F(DefaultSkin, comes_from_the_last_archive_by_name_and_the_first_entry_that_reads) {
  EXPECT_EQ(found_width(), std::nullopt) << "no versions folder";
  fs::create_directories(home_.path() / "versions" / "only-json");
  write_text(home_.path() / "versions" / "only-json" / "only-json.json", "{}");
  EXPECT_EQ(found_width(), std::nullopt);

  install(home_.path(), "1.21.4", build_zip({{kWide, png(64, 64)}}));
  install(home_.path(), "26.3", build_zip({{kOld, png(64, 32)}, {kWide, png(65, 64)}}));
  EXPECT_EQ(found_width(), 65u) << "26.3 before 1.21.4, entry 1 before entry 2";

  install(home_.path(), "26.3", build_zip({{kOld, png(63, 32)}}));
  EXPECT_EQ(found_width(), 63u) << "entry 2 alone";
}

TEST_F(DefaultSkin, skips_broken_archives_and_entries_but_stops_at_an_undecodable_picture) {
  install(home_.path(), "1.8.9", build_zip({{kWide, png(64, 64)}}));
  install(home_.path(), "26.4", "not a zip file");
  EXPECT_EQ(found_width(), 64u) << "a non-ZIP archive is skipped";

  // A flipped byte in the stored entry: its checksum fails, entry 2 is read.
  std::string good = png(61, 64);
  std::string jar = build_zip({{kWide, good, 0, false}, {kOld, png(62, 32)}});
  auto at = jar.find(good);
  ASSERT_NE(at, std::string::npos);
  jar[at + good.size() - 5] ^= 0x01;
  install(home_.path(), "26.5", jar);
  EXPECT_EQ(found_width(), 62u);

  // Entry 1's local header names another entry: it counts as not read, and entry 2
  // of the same archive is.
  jar = build_zip({{kWide, png(59, 64)}, {kOld, png(60, 32)}});
  jar[local_header(jar, 0) + 30] ^= 0x01;
  install(home_.path(), "26.55", jar);
  EXPECT_EQ(found_width(), 60u);

  install(home_.path(), "26.6", build_zip({{kWide, "not a picture"}}));
  EXPECT_EQ(found_width(), std::nullopt) << "the first archive holding the entry decides";
}

} // namespace
} // namespace ke::test
