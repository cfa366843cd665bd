// Custom cape files: built-ins, listing, active.txt, deployment, deletion, adding.
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

using CapeFiles = WardrobeTest;

// Returns file names in the order load_capes lists them, which the checks below show is sorted by
// name.
std::vector<std::string> listed() {
  std::vector<std::string> out;
  for (const LoadedCape &c : load_capes()) out.push_back(c.path.filename().string());
  return out;
}

// The five built-ins in name order, the order a listing shows them in.
const std::vector<std::string> kBuiltinsSorted = {"diamant.gif", "ender.gif", "flamme.gif", "ozean.gif",
                                                  "regenbogen.gif"};

TEST_F(CapeFiles, built_ins_are_installed_once_and_stay_deleted) {
  EXPECT_EQ(listed(), kBuiltinsSorted);
  // builtin.txt records the built-ins in install order, one per line with no trailing newline; a
  // built-in named there is never installed again.
  EXPECT_EQ(read_text(capes() / "builtin.txt"), "flamme.gif\nregenbogen.gif\nender.gif\nozean.gif\ndiamant.gif");

  fs::remove(capes() / "flamme.gif");
  // flamme.gif is still named in builtin.txt, so the listing does not reinstall it.
  EXPECT_EQ(listed().size(), 4u) << "a deleted built-in does not come back";

  write_text(capes() / "ender.gif", png(64, 32));
  // Without builtin.txt every missing built-in is written again, but one whose file already exists
  // keeps that file.
  fs::remove(capes() / "builtin.txt");
  // ender.gif now holds PNG bytes, and it is still listed because those bytes are a valid 64 × 32
  // cape.
  EXPECT_EQ(listed(), kBuiltinsSorted) << "without builtin.txt the missing ones return";
  EXPECT_EQ(read_text(capes() / "ender.gif"), png(64, 32)) << "an existing file is not overwritten";
}

TEST_F(CapeFiles, built_ins_are_animated_64_by_32_with_their_frame_counts_and_delays) {
  struct Case {
    std::string name;
    std::size_t frames;
    double delay;
  };
  // The delay is in seconds and is checked as the end time of the first frame.
  const Case cases[] = {{"flamme.gif", 8, 0.11},
                        {"regenbogen.gif", 12, 0.09},
                        {"ender.gif", 16, 0.12},
                        {"ozean.gif", 10, 0.12},
                        {"diamant.gif", 12, 0.14}};
  for (const Case &c : cases) {
    auto builtin = std::ranges::find(builtin_capes(), c.name, &BuiltinCape::name);
    ASSERT_NE(builtin, builtin_capes().end());
    auto image = decode_wardrobe_image(c.name, builtin->bytes);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 32u);
    ASSERT_EQ(image->frames.size(), c.frames) << c.name;
    EXPECT_NEAR(image->frames[0].end_time, c.delay, 1e-9) << c.name;
    // Each built-in is already a full texture, so loading returns its bytes unchanged.
    EXPECT_EQ(load_cape_image(builtin->bytes), std::string(builtin->bytes)) << "a full cape texture";
  }
}

TEST_F(CapeFiles, listing_takes_png_and_gif_of_any_case_and_converts_fronts_in_place) {
  fs::create_directories(capes());
  // Writing builtin.txt first keeps the built-ins from being installed, so only the files written
  // here are listed.
  write_text(capes() / "builtin.txt", "flamme.gif\nregenbogen.gif\nender.gif\nozean.gif\ndiamant.gif");
  write_text(capes() / "Cape.GIF", gif(64, 32, 2, 100));
  write_text(capes() / "front.png", png(50, 100));
  write_text(capes() / "cape.jpg", png(64, 32));
  // For std::filesystem ".gif" is a stem with no extension, so it is not listed; cape.jpg has an
  // extension other than png or gif.
  write_text(capes() / ".gif", png(64, 32));
  write_text(capes() / "Z.png", png(64, 32));
  // Byte order puts uppercase before lowercase: 'C' (67) < 'Z' (90) < 'f' (102).
  EXPECT_EQ(listed(), (std::vector<std::string>{"Cape.GIF", "Z.png", "front.png"}));
  // Listing rewrites the front file in place as a converted texture, 384 wide for a 50 × 100
  // front.
  auto converted = decode_image(read_text(capes() / "front.png"));
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->width, 384);
}

TEST_F(CapeFiles, a_damaged_front_gif_in_the_folder_stays_as_it_was) {
  fs::create_directories(capes());
  write_text(capes() / "builtin.txt", "flamme.gif\nregenbogen.gif\nender.gif\nozean.gif\ndiamant.gif");
  const std::vector<DamagedGif> damaged = damaged_front_gifs();
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const std::string name = "front" + std::to_string(i) + ".gif";
    write_text(capes() / name, damaged[i].bytes);
    // Only damaged GIFs whose first frame still reads are expected in the listing.
    if (damaged[i].first_frame_reads) shown.push_back(name);
  }
  const std::vector<LoadedCape> loaded = load_capes();
  std::vector<std::string> listed;
  for (const LoadedCape &cape : loaded) {
    listed.push_back(cape.path.filename().string());
    // A listed damaged front is shown as one still frame rather than converted.
    EXPECT_EQ(cape.image.frames.size(), 1u) << "shown still, as its first frame";
  }
  EXPECT_EQ(listed, shown);
  // Listing leaves each damaged file on disk byte for byte.
  for (std::size_t i = 0; i < damaged.size(); ++i)
    EXPECT_EQ(read_text(capes() / ("front" + std::to_string(i) + ".gif")), damaged[i].bytes) << damaged[i].what;
}

TEST_F(CapeFiles, active_txt_names_only_a_cape_file_inside_the_capes_folder) {
  fs::create_directories(capes());
  write_text(capes() / "my cape.png", png(64, 32));
  write_text(home_.path() / "outside.png", png(64, 32));
  struct Case {
    std::optional<std::string> content;
    std::optional<std::string> active;
  };
  // A CR LF ending and surrounding spaces are trimmed; a path outside the capes folder, a ../
  // escape, blank content, a missing file, builtin.txt and a missing active.txt all give no active
  // cape.
  const Case cases[] = {
      {"my cape.png\r\n", "my cape.png"},
      {"  my cape.png ", "my cape.png"},
      {(home_.path() / "outside.png").string(), std::nullopt},
      {"../outside.png", std::nullopt},
      {"", std::nullopt},
      {"  \n", std::nullopt},
      {"missing.png", std::nullopt},
      {"builtin.txt", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    // Saving no choice removes active.txt, so each case starts without one.
    ASSERT_TRUE(save_active_cape(std::nullopt));
    if (c.content) write_text(capes() / "active.txt", *c.content);
    auto active = load_active_cape();
    if (c.active)
      EXPECT_EQ(active, capes() / *c.active) << *c.content;
    else
      EXPECT_EQ(active, std::nullopt) << c.content.value_or("(missing)");
  }
}

// Deployment copies the active cape into the game folder's kelvane/cape.gif or kelvane/cape.png,
// chosen by the extension in any case, and removes the other name.
TEST_F(CapeFiles, deployment_follows_the_active_cape_between_png_gif_and_none) {
  fs::create_directories(capes());
  write_text(capes() / "Wings.Gif", gif(64, 32, 2, 100));
  write_text(capes() / "wings.png", png(64, 32));
  const fs::path game = home_.path() / "instances" / "p1";
  const fs::path kelvane = game / "kelvane";

  ASSERT_TRUE(save_active_cape(capes() / "Wings.Gif"));
  // active.txt holds only the file name, not the full path.
  EXPECT_EQ(read_text(capes() / "active.txt"), "Wings.Gif");
  ASSERT_TRUE(deploy_active_cape(game));
  EXPECT_EQ(read_text(kelvane / "cape.gif"), read_text(capes() / "Wings.Gif"));
  EXPECT_FALSE(fs::exists(kelvane / "cape.png"));

  ASSERT_TRUE(save_active_cape(capes() / "wings.png"));
  ASSERT_TRUE(deploy_active_cape(game));
  EXPECT_EQ(read_text(kelvane / "cape.png"), png(64, 32));
  EXPECT_FALSE(fs::exists(kelvane / "cape.gif"));

  // Saving no choice removes active.txt, and the next deployment then removes both cape files.
  ASSERT_TRUE(save_active_cape(std::nullopt));
  EXPECT_FALSE(fs::exists(capes() / "active.txt"));
  ASSERT_TRUE(deploy_active_cape(game));
  EXPECT_FALSE(fs::exists(kelvane / "cape.png"));
  EXPECT_FALSE(fs::exists(kelvane / "cape.gif"));
}

TEST_F(CapeFiles, deleting_the_active_cape_clears_it_and_a_failed_delete_changes_nothing) {
  fs::create_directories(capes());
  write_text(capes() / "a.png", png(64, 32));
  write_text(capes() / "b.png", png(64, 32));
  // A non-empty folder named like a cape cannot be removed as a file, so deleting it must fail.
  fs::create_directories(capes() / "stuck.png" / "inside");
  WardrobeState state;
  state.custom_capes = {{capes() / "a.png", {}}, {capes() / "b.png", {}}, {capes() / "stuck.png", {}}};
  state.selected_cape = cape_choice::Custom{capes() / "a.png"};
  ASSERT_TRUE(save_active_cape(capes() / "a.png"));

  // b is not the active cape: the result is false and active.txt stays, although b still leaves
  // the list, since only stuck.png remains at the end.
  EXPECT_EQ(delete_custom_cape(state, capes() / "b.png"), false);
  EXPECT_TRUE(fs::exists(capes() / "active.txt"));
  // Deleting the active cape also removes active.txt and clears the selection.
  EXPECT_EQ(delete_custom_cape(state, capes() / "a.png"), true);
  EXPECT_FALSE(fs::exists(capes() / "active.txt"));
  EXPECT_FALSE(state.selected_cape);

  EXPECT_FALSE(delete_custom_cape(state, capes() / "stuck.png"));
  // A failed delete leaves its entry in the list.
  ASSERT_EQ(state.custom_capes.size(), 1u);
  EXPECT_EQ(state.custom_capes[0].path, capes() / "stuck.png");
}

TEST_F(CapeFiles, apply_saves_the_choice_and_deploys_to_companion_profiles_only) {
  fs::create_directories(capes());
  write_text(capes() / "w.png", png(64, 32));
  Profile companion, plain;
  // Only a profile marked tamsor, or client_mods as in the next test, gets the custom cape
  // deployed.
  companion.id = "comp", companion.name = "Companion", companion.tamsor = true;
  plain.id = "plain", plain.name = "Plain";
  const fs::path comp_cape = home_.path() / "instances" / "comp" / "kelvane" / "cape.png";
  const fs::path plain_cape = home_.path() / "instances" / "plain" / "kelvane" / "cape.png";

  // The last argument tells whether the account is signed in; when it is false no official cape
  // request is made.
  CapeApplied custom = apply_cape_choice(cape_choice::Custom{capes() / "w.png"}, {companion, plain}, false);
  EXPECT_TRUE(custom.saved);
  EXPECT_TRUE(custom.custom);
  EXPECT_FALSE(custom.official_request) << "signed out: no request";
  EXPECT_TRUE(fs::exists(comp_cape));
  EXPECT_FALSE(fs::exists(plain_cape));

  CapeApplied official = apply_cape_choice(cape_choice::Official{"c1"}, {companion, plain}, true);
  // The outer optional says whether the account should be asked at all and the inner one which
  // cape to show; choosing an official cape also removes the deployed custom cape and active.txt.
  EXPECT_EQ(official.official_request, std::optional<std::optional<std::string>>(std::string("c1")));
  EXPECT_FALSE(fs::exists(comp_cape));
  EXPECT_FALSE(fs::exists(capes() / "active.txt"));
  CapeApplied hidden = apply_cape_choice(cape_choice::NoCape{}, {}, true);
  // Hiding the cape while signed in asks for no official cape, a request holding nullopt.
  EXPECT_EQ(hidden.official_request, std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
  EXPECT_FALSE(apply_cape_choice(cape_choice::NoCape{}, {}, false).official_request);
}

TEST_F(CapeFiles, a_failed_active_cape_save_and_failed_deployments_are_reported) {
  // A non-empty folder named active.txt makes saving the choice fail, which is reported as saved =
  // false.
  fs::create_directories(capes() / "active.txt" / "blocked");
  write_text(capes() / "w.png", png(64, 32));
  Profile companion;
  companion.id = "comp", companion.name = "Companion", companion.client_mods = true;
  fs::create_directories(home_.path() / "instances" / "comp");
  // A file where the kelvane folder belongs makes deployment fail, and the profile is then
  // reported by its display name.
  write_text(home_.path() / "instances" / "comp" / "kelvane", "a file where the folder belongs");
  CapeApplied applied = apply_cape_choice(cape_choice::Custom{capes() / "w.png"}, {companion}, false);
  EXPECT_FALSE(applied.saved);
  fs::remove_all(capes() / "active.txt");
  applied = apply_cape_choice(cape_choice::Custom{capes() / "w.png"}, {companion}, false);
  EXPECT_TRUE(applied.saved);
  EXPECT_EQ(applied.failed_profiles, std::vector<std::string>{"Companion"});
}

TEST_F(CapeFiles, added_capes_keep_cape_names_only) {
  TempDir picked;
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> stored_as;
  };
  // A front is converted and kept under its name, a square is not a cape, active.txt and
  // builtin.txt are reserved names, and a byte that is not UTF-8 becomes U+FFFD (EF BF BD in
  // UTF-8).
  const Case cases[] = {
      {"front.png", png(50, 100), "front.png"},      {"square.png", png(100, 100), std::nullopt},
      {"active.txt", png(64, 32), std::nullopt},     {"builtin.txt", png(64, 32), std::nullopt},
      {"Anim.GIF", gif(64, 32, 2, 100), "Anim.GIF"}, {"c\xFE.png", png(64, 32), "c\xEF\xBF\xBD.png"},
  };
  for (const Case &c : cases) {
    write_text(picked.path() / c.name, c.bytes);
    WardrobeState state;
    state.capes_requested = true;
    auto stored = add_custom_cape_file(state, picked.path() / c.name);
    ASSERT_EQ(bool(stored), bool(c.stored_as)) << c.name;
    if (!stored) {
      // Every refusal here has kNotACape as its root error.
      EXPECT_EQ(stored.error().root(), kNotACape);
      continue;
    }
    EXPECT_EQ(*stored, capes() / *c.stored_as);
    // A successful add clears capes_requested, which makes the next pump start a fresh load of the
    // list.
    EXPECT_FALSE(state.capes_requested);
  }
  EXPECT_EQ(decode_image(read_text(capes() / "front.png"))->width, 384);
  // The replaced name is usable as an active cape too.
  ASSERT_TRUE(save_active_cape(capes() / "c\xEF\xBF\xBD.png"));
  EXPECT_EQ(load_active_cape(), capes() / "c\xEF\xBF\xBD.png") << "active.txt can name it";
}

} // namespace
} // namespace ke::test
