/*
 * Covers profile pictures: picking an extension from a chosen file name, deciding which extension
 * is stored, saving a picture and removing it. A saved picture is named from the profile id and a
 * millisecond stamp. Saves go to profile_images under a temporary home, and each save replaces the
 * profile's earlier file.
 */
#include "profiles/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/paths.hpp"
#include "core/hash.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// A 1 × 1 red PNG and a 1 × 1 GIF.
const std::string kPng =
    *base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
const std::string kGif = *base64_decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

// Lists the folder's file names sorted, because directory order is unspecified.
std::vector<std::string> files_in(const fs::path &folder) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

TEST(PictureExtension, FollowsTheFileNameAndKeepsOnlyKnownOnes) {
  struct Case {
    const char *file_name, *picked, *stored;
  };
  // The picked extension is the lower-cased text after the last dot. No dot, or only a leading
  // dot, gives "png", and a trailing dot gives "". Only known picture types are stored as given:
  // "bmp" and "" become "png".
  const Case cases[] = {
      {"Photo.JPG", "jpg", "jpg"}, {"pic.webp", "webp", "webp"}, {"a.JPEG", "jpeg", "jpeg"}, {"noext", "png", "png"},
      {".hidden", "png", "png"},   {"x.bmp", "bmp", "png"},      {"a.b.gif", "gif", "gif"},  {"trail.", "", "png"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(picture_extension_of(c.file_name), c.picked) << c.file_name;
    EXPECT_EQ(stored_picture_extension(picture_extension_of(c.file_name)), c.stored) << c.file_name;
  }
  // The stored check is case-sensitive, so upper-case "JPG" falls back to "png". The loop above
  // passes it the lower-cased result of picture_extension_of.
  EXPECT_EQ(stored_picture_extension("JPG"), "png");
}

// The file is named "<id>-<stamp>.<ext>". The second save deletes the first file, so only
// abcd-2000.gif remains, holding the GIF bytes.
TEST(SaveProfileImage, KeepsOnlyTheLatestPictureOfAProfile) {
  TempHome home;
  Profile p;
  p.id = "abcd";
  save_profile_image_at(p, kPng, "png", 1000);
  EXPECT_EQ(p.image, "abcd-1000.png");
  save_profile_image_at(p, kGif, "gif", 2000);
  EXPECT_EQ(p.image, "abcd-2000.gif");
  EXPECT_EQ(files_in(home.path() / "profile_images"), std::vector<std::string>{"abcd-2000.gif"});
  EXPECT_EQ(read_text(home.path() / "profile_images" / "abcd-2000.gif"), kGif);
}

// The same stamp gives the same name, so the second save overwrites the first file rather than
// deleting the name it just wrote.
TEST(SaveProfileImage, ASecondPictureInTheSameMillisecondIsKept) {
  TempHome home;
  Profile p;
  p.id = "abcd";
  save_profile_image_at(p, "first", "png", 7);
  save_profile_image_at(p, "second", "png", 7);
  EXPECT_EQ(p.image, "abcd-7.png");
  EXPECT_EQ(read_text(home.path() / "profile_images" / "abcd-7.png"), "second");
}

// A non-empty folder at the new name makes the write fail. The profile then keeps abcd-1.png, and
// that file is not deleted.
TEST(SaveProfileImage, AFailedWriteLeavesTheOldPicture) {
  TempHome home;
  Profile p;
  p.id = "abcd";
  save_profile_image_at(p, kPng, "png", 1);
  fs::create_directories(home.path() / "profile_images" / "abcd-2.png" / "blocker");
  save_profile_image_at(p, kGif, "png", 2);
  EXPECT_EQ(p.image, "abcd-1.png");
  EXPECT_EQ(read_text(home.path() / "profile_images" / "abcd-1.png"), kPng);
}

// With no picture the call changes nothing. After a save it clears the field and deletes the file,
// leaving the folder empty.
TEST(RemoveProfileImage, DeletesTheFileAndIsANoOpWithoutPicture) {
  TempHome home;
  Profile p;
  p.id = "abcd";
  remove_profile_image(p);
  EXPECT_FALSE(p.image);
  save_profile_image_at(p, kPng, "png", 3);
  remove_profile_image(p);
  EXPECT_FALSE(p.image);
  EXPECT_TRUE(files_in(home.path() / "profile_images").empty());
}

} // namespace
} // namespace ke::test
