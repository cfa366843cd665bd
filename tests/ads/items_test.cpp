// Which slides the banner shows: ads.json, else the folder's media, else the
// built-in texts.
#include <gtest/gtest.h>

#include "ads/ads.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

// The texts handed to load_ad_items in the tests; when the fallback is used, each one becomes a
// text slide, in this order.
const std::array<std::string, 4> kBuiltin = {"one", "two", "three", "four"};

// The AdItem fields the tests compare. The defaulted equality lets EXPECT_EQ compare whole slide
// lists at once.
struct Slide {
  std::string type;
  std::string src;
  std::string text;
  std::optional<std::uint32_t> seconds;
  bool operator==(const Slide &) const = default;
};

// Copies type, src, text and seconds from each item in order and leaves out the item's other
// field, so expectations need not spell it out.
std::vector<Slide> slides_of(const std::vector<AdItem> &items) {
  std::vector<Slide> out;
  for (const AdItem &item : items) out.push_back({item.type, item.src, item.text, item.seconds});
  return out;
}

// The fallback result: each built-in text becomes a "text" slide with an empty src and 10 seconds.
const std::vector<Slide> kBuiltinSlides = {
    {"text", "", "one", 10}, {"text", "", "two", 10}, {"text", "", "three", 10}, {"text", "", "four", 10}};

// Each case writes its files into a fresh folder and compares the slides. Unknown keys are
// ignored, type keeps its spelling ("Image"), and a missing seconds stays none. An empty items
// array falls through to the media files, and a single bad item (negative or fractional seconds, a
// number as src) discards the whole ads.json. Media files are sorted by name and picked by a
// picture or video extension in any case; .txt files and names without an extension are skipped.
TEST(AdItems, come_from_ads_json_else_the_media_files_else_the_builtin_texts) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Slide> expected;
  };
  const Case cases[] = {
      {"empty folder", {}, kBuiltinSlides},
      {"items in file order",
       {{"ads.json", R"({"items": [{"type": "video", "src": "b.mp4", "seconds": 1, "extra": true},
                                   {"type": "Image", "text": "hi"}], "other": 5})"},
        {"a.png", "x"}},
       {{"video", "b.mp4", "", 1}, {"Image", "", "hi", std::nullopt}}},
      {"no items: the media files sorted by name",
       {{"ads.json", R"({"items": []})"}, {"clip.mp4", "v"}, {"banner.png", "p"}, {"notes.txt", "t"}},
       {{"image", "banner.png", "", std::nullopt}, {"video", "clip.mp4", "", std::nullopt}}},
      {"extension case is ignored",
       {{"B.WEBM", "v"}, {"a.JPeG", "p"}, {"noext", "x"}},
       {{"video", "B.WEBM", "", std::nullopt}, {"image", "a.JPeG", "", std::nullopt}}},
      {"invalid json and no media", {{"ads.json", "{not json"}, {"notes.txt", "t"}}, kBuiltinSlides},
      {"negative seconds spoil the whole file",
       {{"ads.json", R"({"items": [{"type": "image", "src": "x.png", "seconds": -1}]})"}, {"y.gif", "g"}},
       {{"image", "y.gif", "", std::nullopt}}},
      {"a number as src spoils the whole file", {{"ads.json", R"({"items": [{"src": 5}]})"}}, kBuiltinSlides},
      {"fractional seconds", {{"ads.json", R"({"items": [{"seconds": 2.5}]})"}}, kBuiltinSlides},
      {"items not an array", {{"ads.json", R"({"items": {}})"}}, kBuiltinSlides},
      {"not an object", {{"ads.json", R"([])"}}, kBuiltinSlides},
  };
  // SCOPED_TRACE adds the case name to any failure reported inside this iteration.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto &[name, text] : c.files) write_text(dir.path() / name, text);
    EXPECT_EQ(slides_of(load_ad_items(dir.path(), kBuiltin)), c.expected);
  }
}

// A folder that does not exist is treated like an empty one.
TEST(AdItems, a_missing_folder_gives_the_builtin_texts) {
  TempDir dir;
  EXPECT_EQ(slides_of(load_ad_items(dir.path() / "absent", kBuiltin)), kBuiltinSlides);
}

// parse_ad_item on single values: seconds up to 4294967295 (the largest unsigned 32-bit value)
// pass and one more fails. A null seconds counts as absent, but a null type, seconds given as a
// string, or a value that is not an object fails.
TEST(AdItems, seconds_must_fit_an_unsigned_32_bit_integer) {
  struct Case {
    const char *json;
    bool valid;
  };
  const Case cases[] = {{R"({"seconds": 4294967295})", true}, {R"({"seconds": 4294967296})", false},
                        {R"({"seconds": null})", true},       {R"({"seconds": "5"})", false},
                        {R"({"type": null})", false},         {R"(5)", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    // Every text here is valid JSON, so the parse result is dereferenced without a check.
    EXPECT_EQ(parse_ad_item(*parse_json(c.json)).has_value(), c.valid);
  }
}

// builtin_ad_texts reads the language at call time. The test sets English last, so the language is
// left at "en" afterwards.
TEST(AdItems, builtin_texts_follow_the_interface_language) {
  set_language("de");
  auto german = builtin_ad_texts();
  set_language("en");
  auto english = builtin_ad_texts();
  EXPECT_EQ(english[0], "Your server here: reach thousands of players every day.");
  EXPECT_EQ(english[3], "Join the Kelvane community and share your modpacks.");
  EXPECT_EQ(german[0], "Dein Server hier: erreiche jeden Tag Tausende Spieler.");
}

// The listing is empty for an empty or missing folder. Otherwise it lists entries in name order,
// comma-separated, each starting "name:size:", with a directory giving size 0. A file's size
// change shows in its entry, and removing the file drops it.
TEST(AdsListing, changes_when_a_file_is_added_resized_or_removed) {
  TempDir dir;
  EXPECT_EQ(ads_folder_listing(dir.path()), "");
  write_text(dir.path() / "b.png", "12345");
  std::filesystem::create_directory(dir.path() / "a");
  std::string listing = ads_folder_listing(dir.path());
  EXPECT_TRUE(listing.starts_with("a:0:")) << listing;
  EXPECT_NE(listing.find(",b.png:5:"), std::string::npos) << listing;
  write_text(dir.path() / "b.png", "123");
  std::string resized = ads_folder_listing(dir.path());
  EXPECT_NE(resized.find(",b.png:3:"), std::string::npos) << resized;
  std::filesystem::remove(dir.path() / "b.png");
  EXPECT_TRUE(ads_folder_listing(dir.path()).starts_with("a:0:"));
  EXPECT_EQ(ads_folder_listing(dir.path() / "absent"), "");
}

// The ads folder is taken from the home folder that TempHome sets up. Starting from −10, time 0 is
// more than 3 seconds later, so it scans and records 0. At exactly 3.0 it is not due yet, so the
// new file stays unseen; at 3.01 it rescans and records 3.01.
TEST(AdsListing, is_renewed_at_most_every_three_seconds_and_at_once_on_the_first_frame) {
  TempHome home;
  std::string listing;
  double scan_time = -10.0;
  refresh_ads_listing(listing, scan_time, 0.0);
  EXPECT_EQ(scan_time, 0.0);
  EXPECT_EQ(listing, "");
  write_text(home.path() / "ads" / "new.png", "p");
  refresh_ads_listing(listing, scan_time, 3.0);
  EXPECT_EQ(listing, "") << "not yet due";
  refresh_ads_listing(listing, scan_time, 3.01);
  EXPECT_TRUE(listing.starts_with("new.png:1:")) << listing;
  EXPECT_EQ(scan_time, 3.01);
}

} // namespace
} // namespace ke::test
