// The skin library: library.json, listing, imports, models, deletion and saving
// the account's skin.
#include <stb_image_write.h>

#include "support/peak_memory.hpp"
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

using SkinLibraryTest = WardrobeTest;

// A name with :slim appended marks a skin that uses the slim model.
std::vector<std::string> names(const std::vector<LoadedSkin> &skins) {
  std::vector<std::string> out;
  for (const LoadedSkin &s : skins) out.push_back(s.path.filename().string() + (s.slim ? ":slim" : ""));
  return out;
}

// Files moved aside are recognised by the library.json.invalid- prefix.
std::vector<std::string> aside_files(const fs::path &folder) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("library.json.invalid-")) out.push_back(e.path().filename().string());
  return out;
}

TEST_F(SkinLibraryTest, library_json_gives_the_models_and_invalid_files_are_moved_aside) {
  struct Case {
    std::optional<std::string> file;
    SkinLibrary expected;
    bool moved_aside;
  };
  // A value that is not a boolean makes the whole file invalid, as do text that is not JSON and an
  // array; each invalid file is moved aside and read as empty.
  const Case cases[] = {
      {std::nullopt, {}, false},
      {R"({"a.png": true, "b.png": false})", {{"a.png", true}, {"b.png", false}}, false},
      {R"({"a.png": true, "b.png": "slim"})", {}, true},
      {"not json", {}, true},
      {"[true]", {}, true},
  };
  for (const Case &c : cases) {
    // The folder is emptied before each case so that it counts only its own moved-aside file.
    fs::remove_all(skins());
    fs::create_directories(skins());
    if (c.file) write_text(skins() / "library.json", *c.file);
    EXPECT_EQ(load_skin_library(), c.expected) << c.file.value_or("(missing)");
    ASSERT_TRUE(save_skin_library({{"z.png", false}, {"alex-1.png", true}}));
    // Saving sorts keys by name, indents by two spaces and ends without a newline.
    EXPECT_EQ(read_text(skins() / "library.json"), "{\n  \"alex-1.png\": true,\n  \"z.png\": false\n}");
    EXPECT_EQ(aside_files(skins()).size(), c.moved_aside ? 1u : 0u) << c.file.value_or("(missing)");
  }
  ASSERT_TRUE(save_skin_library({}));
  // An empty library is saved as {}.
  EXPECT_EQ(read_text(skins() / "library.json"), "{}");
}

TEST_F(SkinLibraryTest, listing_takes_png_files_of_any_case_in_byte_order) {
  fs::create_directories(skins() / "sub");
  write_text(skins() / "a.png", png(64, 64));
  write_text(skins() / "B.png", png(64, 32));
  write_text(skins() / "Skin.PNG", png(64, 64));
  write_text(skins() / ".png", png(64, 64));
  write_text(skins() / "sub" / "c.png", png(64, 64));
  write_text(skins() / "broken.png", "no picture");
  write_text(skins() / "library.json", R"({"a.png": true})");
  auto skins_listed = load_skins();
  // Only top-level .png files of any case are listed; .png has no extension for std::filesystem,
  // and broken.png does not decode. Byte order gives 'B' (66) < 'S' (83) < 'a' (97), and a.png is
  // slim from library.json.
  EXPECT_EQ(names(skins_listed), (std::vector<std::string>{"B.png", "Skin.PNG", "a.png:slim"}));
  // A library skin's image is named lib- followed by its file name.
  EXPECT_EQ(skins_listed[0].image.name, "lib-B.png");
}

std::string jpeg_64() {
  Rgba p = solid(64, 64);
  std::string out;
  // stb appends each chunk of the JPEG to the string passed as ctx; 4 is the number of channels
  // and 90 the quality.
  stbi_write_jpg_to_func(
      [](void *ctx, void *data, int size) { static_cast<std::string *>(ctx)->append(static_cast<char *>(data), size); },
      &out, 64, 64, 4, p.pixels.data(), 90);
  return out;
}

TEST_F(SkinLibraryTest, imports_take_valid_skins_under_library_picture_names_only) {
  struct Case {
    std::string source_name;
    std::string bytes;
    std::optional<std::string> stored_as;
  };
  const std::string non_utf8 = "sk\xFFin.png";
  // Only 64 × 32 and 64 × 64 pictures are skins. JPEG bytes under a .png name are accepted, so the
  // content counts, not the name. library.json is reserved, a .txt name is refused, and an invalid
  // byte becomes U+FFFD.
  const Case cases[] = {
      {"wide.png", png(64, 32), "wide.png"},           {"full.png", png(64, 64), "full.png"},
      {"odd.png", png(64, 63), std::nullopt},          {"big.png", png(128, 128), std::nullopt},
      {"photo.png", jpeg_64(), "photo.png"},           {"Skin.PNG", png(64, 64), "Skin.PNG"},
      {"library.json", png(64, 64), std::nullopt},     {"skin.txt", png(64, 64), std::nullopt},
      {non_utf8, png(64, 64), "sk\xEF\xBF\xBDin.png"},
  };
  TempDir picked;
  for (const Case &c : cases) {
    WardrobeState state;
    state.skins_requested = true;
    const std::string before = fs::exists(skins() / "library.json") ? read_text(skins() / "library.json") : "";
    write_text(picked.path() / c.source_name, c.bytes);
    // The last argument is the model to record, so every skin stored here is listed as slim in
    // library.json.
    auto stored = import_skin_file(state, picked.path() / c.source_name, true);
    ASSERT_EQ(bool(stored), bool(c.stored_as)) << c.source_name;
    if (!c.stored_as) {
      EXPECT_TRUE(state.skins_requested);
      // A refused import leaves skins_requested set and library.json as it was.
      EXPECT_EQ(fs::exists(skins() / "library.json") ? read_text(skins() / "library.json") : "", before);
      continue;
    }
    EXPECT_EQ(*stored, skins() / *c.stored_as);
    // An imported skin is copied as is, not re-encoded.
    EXPECT_EQ(read_text(*stored), c.bytes) << "stored unchanged";
    EXPECT_TRUE(load_skin_library().at(*c.stored_as));
    EXPECT_FALSE(state.skins_requested);
  }
}

TEST_F(SkinLibraryTest, imports_of_other_sizes_are_refused_before_they_are_decoded) {
  struct Case {
    std::string what, bytes;
  };
  const Case cases[] = {
      {"a real 4096 x 4096 PNG", picture_of(PictureFormat::Png, 4096, 4096)},
      {"a GIF screen of 8192 x 8192", gif_of_tiny_frames(8192, 8192, 1)},
      {"a WebP declaring 8192 x 8192", picture_declaring(PictureFormat::Webp, 8192, 8192)},
  };
  TempDir picked;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WardrobeState state;
    write_text(picked.path() / "skin.png", c.bytes);
    PeakMemory peak;
    auto stored = import_skin_file(state, picked.path() / "skin.png", false);
    ASSERT_FALSE(stored);
    // As for capes, staying under 16 MiB shows the size was checked before decoding.
    EXPECT_EQ(stored.error().to_string(), kNotASkin);
    if (kPeakMemoryMeaningful) {
      EXPECT_LT(peak.growth(), 16u << 20);
    }
  }
  // Nothing is stored for any refused picture.
  EXPECT_FALSE(fs::exists(skins() / "skin.png"));
}

TEST_F(SkinLibraryTest, model_change_and_delete_update_the_file_and_the_list_in_place) {
  write_text(skins() / "a.png", png(64, 64));
  write_text(skins() / "b.png", png(64, 64));
  WardrobeState state;
  state.library_skins = {{{}, skins() / "a.png", false}, {{}, skins() / "b.png", false}};
  state.selected_skin = skins() / "a.png";
  // A model change updates both the in-memory entry and library.json.
  ASSERT_TRUE(set_skin_model(state, skins() / "b.png", true));
  EXPECT_TRUE(state.library_skins[1].slim);
  EXPECT_TRUE(load_skin_library().at("b.png"));

  // Deleting the selected skin removes the file, clears the selection and drops the entry from the
  // list.
  ASSERT_TRUE(delete_skin(state, skins() / "a.png"));
  EXPECT_FALSE(fs::exists(skins() / "a.png"));
  EXPECT_FALSE(state.selected_skin);
  ASSERT_EQ(state.library_skins.size(), 1u);
  // A file already gone counts as deleted.
  EXPECT_TRUE(delete_skin(state, skins() / "gone.png"));
}

TEST_F(SkinLibraryTest, failed_delete_keeps_file_entry_and_list) {
  // A non-empty folder named like a skin cannot be removed as a file.
  fs::create_directories(skins() / "stuck.png" / "inside");
  ASSERT_TRUE(save_skin_library({{"stuck.png", true}}));
  WardrobeState state;
  state.library_skins = {{{}, skins() / "stuck.png", true}};
  state.selected_skin = skins() / "stuck.png";
  // A failed delete keeps the list entry, the selection and the library.json entry.
  EXPECT_FALSE(delete_skin(state, skins() / "stuck.png"));
  EXPECT_EQ(state.library_skins.size(), 1u);
  EXPECT_TRUE(state.selected_skin);
  EXPECT_TRUE(load_skin_library().at("stuck.png"));
}

TEST_F(SkinLibraryTest, save_current_never_overwrites_and_takes_the_next_free_number) {
  fs::create_directories(skins());
  write_text(skins() / "Steve-1.png", "one");
  write_text(skins() / "Steve-3.png", "three");
  WardrobeState state;
  // The result is nested: the inner value is nullopt when no skin bytes are held.
  EXPECT_EQ(*save_current_skin(state, save_current_name("Steve", 2)), std::nullopt) << "no skin bytes held";
  state.current_skin_png = png(64, 64);
  state.account_slim = true;
  state.skins_requested = true;
  // With Steve-1 and Steve-3 present the new file is Steve-4; the free Steve-2 is not used here,
  // and no existing file is overwritten.
  auto saved = save_current_skin(state, save_current_name("Steve", 2));
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ(**saved, skins() / "Steve-4.png");
  EXPECT_EQ(read_text(skins() / "Steve-3.png"), "three");
  EXPECT_EQ(read_text(skins() / "Steve-4.png"), *state.current_skin_png);
  // The saved skin gets the account's model in library.json, and skins_requested is cleared so the
  // list reloads.
  EXPECT_TRUE(load_skin_library().at("Steve-4.png"));
  EXPECT_FALSE(state.skins_requested);

  auto odd = save_current_skin(state, "a/b:c\\d");
  ASSERT_TRUE(odd && *odd);
  EXPECT_EQ(**odd, skins() / "a_b_c_d.png");
  // Without an account name the name defaults to skin-1.
  EXPECT_EQ(save_current_name(std::nullopt, 0), "skin-1");
}

} // namespace
} // namespace ke::test
