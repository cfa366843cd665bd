// The scan and import jobs as the interface sees them: their messages in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/paths.hpp"
#include "core/hash.hpp"
#include "i18n/i18n.hpp"
#include "import/jobs.hpp"
#include "recorded_link.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using test::write_text;

// The decoded bytes are the picture written by the tests below. The picture test expects
// read_instance_picture to accept them with the extension "png".
const std::string kPng =
    *base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

// Positions of every message holding alternative M, in posting order.
template <class M> std::vector<std::size_t> indexes_of(const std::vector<AppMsg> &messages) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (std::holds_alternative<M>(messages[i])) out.push_back(i);
  return out;
}

TEST(ScanLaunchersJob, posts_only_the_candidates) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "share/ModrinthApp/profiles/One");
  test::RecordedLink l;
  // One Modrinth profile folder under the data base, with the third base left empty, yields a
  // single ImportCandidates message and nothing else.
  scan_launchers_job(l.link, {dir.path() / "home", dir.path() / "share", std::nullopt});
  auto messages = l.drain();
  ASSERT_EQ(messages.size(), 1u);
  const auto &found = std::get<msg::ImportCandidates>(messages[0]).candidates;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "One");
}

TEST(ImportJob, saves_selects_and_names_the_import) {
  test::TempHome home;
  test::TempDir dir;
  write_text(dir.path() / "inst/options.txt", "x");
  write_text(dir.path() / "inst/icon.PNG", kPng);
  ImportCandidate c;
  c.name = "Mine";
  c.folder = dir.path() / "inst";
  c.game_version = "1.20.1";
  c.loader = Loader::Vanilla;
  c.icon = dir.path() / "inst/icon.PNG";
  test::RecordedLink l;
  import_job(l.link, {c, "", false, true});
  auto messages = l.drain();
  // The import posts exactly four messages in this order: Progress, ProfileSaved, SelectProfile
  // naming the saved id, and Done.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<msg::Progress>(messages[0]));
  const Profile &saved = std::get<msg::ProfileSaved>(messages[1]).profile;
  EXPECT_EQ(std::get<msg::SelectProfile>(messages[2]).profile_id, saved.id);
  EXPECT_EQ(std::get<msg::Done>(messages[3]).text, "Mine imported (1.20.1 · Vanilla)");
  ASSERT_TRUE(saved.image);
  // The icon file's upper-case extension is saved as a ".png" name under profile_images, byte for
  // byte.
  EXPECT_TRUE(saved.image->ends_with(".png"));
  EXPECT_EQ(test::read_text(home.path() / "profile_images" / *saved.image), kPng);
  EXPECT_TRUE(fs::exists(profile_game_dir(saved.id) / "options.txt"));
}

TEST(ImportJob, a_failed_copy_posts_failed_and_makes_no_profile) {
  test::TempHome home;
  test::TempDir dir;
  // A file sitting where the mods folder belongs makes the copy fail.
  write_text(dir.path() / "inst/mods", "a file where the mods folder goes");
  ImportCandidate c;
  c.name = "Broken";
  c.folder = dir.path() / "inst";
  c.game_version = "1.20.1";
  c.loader = Loader::Vanilla;
  test::RecordedLink l;
  import_job(l.link, {c, "", false, false});
  auto messages = l.drain();
  ASSERT_EQ(messages.size(), 1u);
  // Failed is the only message posted, and its text names the path that could not be copied.
  EXPECT_NE(std::get<msg::Failed>(messages[0]).text.find((dir.path() / "inst/mods").string()), std::string::npos);
  EXPECT_TRUE(indexes_of<msg::ProfileSaved>(messages).empty());
}

TEST(ImportPackJob, the_done_notice_names_the_files_to_fetch_by_hand) {
  test::TempHome home;
  // The second file entry has fileID "x", and the first has none, which prints as "?".
  const Json manifest{{"minecraft", {{"version", "1.20.1"}}},
                      {"name", "Hand"},
                      {"files", Json::array({{{"projectID", 5}}, {{"projectID", 6}, {"fileID", "x"}}})}};
  write_text(home.path() / "hand.zip", test::build_zip({{"manifest.json", manifest.dump()}}));
  test::RecordedLink l;
  import_pack_job(l.link, {home.path() / "hand.zip", "", true});
  auto messages = l.drain();
  // ProfileSaved comes first and Done third. Done joins the import line with the translated
  // "import.manual" text listing every file to fetch by hand.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<msg::ProfileSaved>(messages[0]));
  EXPECT_EQ(std::get<msg::Done>(messages[2]).text,
            "Hand imported (1.20.1 · Vanilla)\n" + tr_with("import.manual", {"project 5, file ?, project 6, file x"}));

  // A pack path that does not exist posts a single Failed message.
  import_pack_job(l.link, {home.path() / "missing.zip", "", true});
  messages = l.drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::Failed>(messages[0]));
}

// The extension comes from the file name in lower case, not from the contents: "pic.webp" holds
// the same bytes and gives "webp", and a name that is only ".png" still counts. Rejected are
// undecodable text, the picture padded with 16 MiB of zeros, a link to a device, a missing file,
// and the two pictures past the 512 MiB bound. The 9000 × 16 panorama, 68 frames of 500 × 500 and
// a 3840 × 2160 JPEG are all accepted.
TEST(InstancePicture, only_small_regular_files_that_decode_within_512_MiB_of_pixels) {
  test::TempDir dir;
  write_text(dir.path() / "icon.PNG", kPng);
  write_text(dir.path() / ".png", kPng);
  write_text(dir.path() / "pic.webp", kPng);
  write_text(dir.path() / "text.png", "not a picture");
  write_text(dir.path() / "huge.png", kPng + std::string((16u << 20), '\0'));
  fs::create_symlink("/dev/zero", dir.path() / "zero.png");
  // Pictures past the bounds of pictures from outside but within 512 MiB of
  // pixels, a 4K one, and pictures past 512 MiB.
  write_text(dir.path() / "panorama.png", test::picture_of(test::PictureFormat::Png, 9000, 16));
  write_text(dir.path() / "frames.gif", test::gif_of_tiny_frames(500, 500, 68));
  write_text(dir.path() / "4k.jpg", test::picture_of(test::PictureFormat::Jpeg, 3840, 2160));
  write_text(dir.path() / "past.png", test::picture_declaring(test::PictureFormat::Png, 12000, 12000));
  write_text(dir.path() / "frames past.gif", test::gif_of_tiny_frames(8192, 8192, 3));
  struct Case {
    const char *name;
    std::optional<std::string> extension;
  } cases[] = {{"icon.PNG", "png"},           {".png", "png"},
               {"pic.webp", "webp"},          {"text.png", std::nullopt},
               {"huge.png", std::nullopt},    {"zero.png", std::nullopt},
               {"missing.png", std::nullopt}, {"panorama.png", "png"},
               {"frames.gif", "gif"},         {"4k.jpg", "jpg"},
               {"past.png", std::nullopt},    {"frames past.gif", std::nullopt}};
  for (const Case &c : cases) {
    auto picture = read_instance_picture(dir.path() / c.name);
    // Only the extension is compared; the decoded picture itself is not checked.
    EXPECT_EQ(picture ? std::optional(picture->extension) : std::nullopt, c.extension) << c.name;
  }
}

} // namespace
} // namespace ke
