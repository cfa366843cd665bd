// Wardrobe pictures, their textures, frame timing, and the loaders' pump.
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

TEST(WardrobeImages, gif_delays_under_20_ms_play_as_100_ms_and_frames_get_numbered_names) {
  // Delays of 10, 0 and 10 ms as stored: all three play 100 ms.
  std::vector<Rgba> pictures = {solid(4, 2, {1, 2, 3, 255}), solid(4, 2, {4, 5, 6, 255}), solid(4, 2, {7, 8, 9, 255})};
  // Three frames whose stored delays, as the comment above says, are all under 20 ms.
  auto bytes = encode_gif({{&pictures[0], 100}, {&pictures[1], 0}, {&pictures[2], 10}});
  ASSERT_TRUE(bytes);
  auto image = decode_wardrobe_image("cape-x", *bytes);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->frames.size(), 3u);
  // end_time is cumulative in seconds: 0.1, 0.2, 0.3 for three frames of 100 ms.
  EXPECT_NEAR(image->frames[0].end_time, 0.1, 1e-9);
  EXPECT_NEAR(image->frames[1].end_time, 0.2, 1e-9);
  EXPECT_NEAR(image->frames[2].end_time, 0.3, 1e-9);

  FakeTextures textures;
  // Each frame is uploaded under the image name followed by # and its index, and the main texture
  // is the first frame's.
  WardrobeTexture texture = upload_wardrobe_texture(textures.context(), std::move(*image));
  EXPECT_EQ(textures.names, (std::vector<std::string>{"cape-x#0", "cape-x#1", "cape-x#2"}));
  EXPECT_EQ(texture.texture, texture.frames[0].first);
}

TEST(WardrobeImages, one_frame_gif_and_jpeg_decode_still) {
  for (const std::string &bytes : {gif(4, 2, 1, 100), png(3, 3)}) {
    auto image = decode_wardrobe_image("n", bytes);
    ASSERT_TRUE(image);
    // A single frame has an end time of zero and uploads with an empty frame list, so it shows
    // still.
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_EQ(image->frames[0].end_time, 0.0);
    FakeTextures textures;
    EXPECT_TRUE(upload_wardrobe_texture(textures.context(), std::move(*image)).frames.empty());
  }
  // A picture that does not decode yields no image.
  EXPECT_FALSE(decode_wardrobe_image("n", "no picture"));
}

TEST(WardrobeImages, a_gif_the_frame_decoder_refuses_shows_its_first_frame) {
  // 70 frames of 2048 × 1024 fail the frame decoder as a whole, yet the first frame alone can be
  // shown.
  const std::string bytes = gif_of_tiny_frames(2048, 1024, 70);
  ASSERT_FALSE(decode_gif_frames(bytes));
  auto image = decode_wardrobe_image("n", bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2048u);
  EXPECT_EQ(image->height, 1024u);
  ASSERT_EQ(image->frames.size(), 1u);
  const auto &pixels = image->frames[0].rgba;
  // The first pixel holds the colour the fixture draws.
  EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4),
            (std::vector<std::uint8_t>{200, 100, 51, 255}));
}

TEST(WardrobeImages, a_damaged_gif_shows_its_first_frame_still_when_that_reads) {
  for (const DamagedGif &c : damaged_front_gifs()) {
    SCOPED_TRACE(c.what);
    auto image = decode_wardrobe_image("n", c.bytes);
    // A damaged GIF decodes exactly when its first frame reads, and then only as one still frame.
    EXPECT_EQ(bool(image), c.first_frame_reads);
    if (image && c.first_frame_reads) {
      EXPECT_EQ(image->frames.size(), 1u);
      EXPECT_EQ(image->frames[0].end_time, 0.0);
      EXPECT_EQ(image->width, 20u);
    }
  }
}

TEST(WardrobeImages, texture_at_time_picks_the_frame_due_and_loops) {
  // Handles are numbers cast to pointers with a deleter that does nothing, so no texture is ever
  // freed.
  auto handle = [](std::uintptr_t n) {
    return TextureHandle(reinterpret_cast<gpu::Texture *>(n), [](gpu::Texture *) {});
  };
  // Frames end at 0.1, 0.2 and 0.3 s, so the loop is 0.3 s long.
  WardrobeTexture t{handle(1), {{handle(1), 0.1}, {handle(2), 0.2}, {handle(3), 0.3}}, 64, 32};
  struct Case {
    double t;
    std::uintptr_t frame;
  };
  // An end time is exclusive, so 0.1 already picks frame 2; 0.65 wraps to 0.65 − 2 · 0.3 = 0.05
  // and picks frame 1.
  for (Case c : {Case{0.05, 1}, Case{0.1, 2}, Case{0.65, 1}, Case{0.25, 3}})
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(texture_at_time(t, c.t).get()), c.frame) << c.t;
  WardrobeTexture zero{handle(7), {{handle(8), 0.0}, {handle(9), 0.0}}, 64, 32};
  // When every frame ends at zero the loop has no length and the main texture is returned.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(texture_at_time(zero, 5.0).get()), 7u);
}

TEST(WardrobeImages, account_pictures_replace_only_when_they_decode) {
  FakeTextures textures;
  WardrobeState state;
  load_current_skin_texture(state, textures.context(), png(64, 64));
  ASSERT_TRUE(state.current_skin);
  EXPECT_EQ(*state.current_skin_png, png(64, 64));
  // A skin that does not decode leaves the current skin and its bytes untouched.
  load_current_skin_texture(state, textures.context(), "broken");
  EXPECT_EQ(*state.current_skin_png, png(64, 64));

  load_cape_texture(state, textures.context(), "c1", png(64, 32));
  // A later picture for the same cape id replaces the earlier one, under the texture name cape-c1.
  load_cape_texture(state, textures.context(), "c1", png(128, 64));
  EXPECT_EQ(state.textures.at("c1").width, 128u);
  EXPECT_EQ(textures.names.back(), "cape-c1");
  // Official capes are looked up by id; an unknown id and no cape both give no texture.
  EXPECT_TRUE(wardrobe_texture(state, cape_choice::Official{"c1"}, 0));
  EXPECT_FALSE(wardrobe_texture(state, cape_choice::Official{"c2"}, 0));
  EXPECT_FALSE(wardrobe_texture(state, cape_choice::NoCape{}, 0));
}

using WardrobePump = WardrobeTest;

// Starts the loads that are due, waits for every load, and takes the results in.
void settle(WardrobeState &state, FakeTextures &textures) {
  // The first pump starts whatever loads are due, and the second takes in their results once the
  // wait has let them finish.
  wardrobe_pump(state, textures.context());
  wait_for_wardrobe_loaders();
  wardrobe_pump(state, textures.context());
}

TEST_F(WardrobePump, start_up_loads_are_adopted_as_generation_one) {
  fs::create_directories(skins());
  write_text(skins() / "a.png", png(64, 64));
  start_wardrobe_loaders();
  FakeTextures textures;
  WardrobeState state;
  // A pump after start_wardrobe_loaders takes over its loads as generation 1 of both lists rather
  // than starting new ones.
  wardrobe_pump(state, textures.context());
  EXPECT_EQ(state.skins_generation, 1u);
  EXPECT_EQ(state.capes_generation, 1u);
  settle(state, textures);
  ASSERT_EQ(state.library_skins.size(), 1u);
  // The five built-ins are installed into an empty capes folder.
  EXPECT_EQ(state.custom_capes.size(), 5u) << "the built-ins";
  EXPECT_FALSE(state.default_skin) << "no game installed";
}

TEST_F(WardrobePump, a_reload_replaces_the_list_only_with_the_newest_generation) {
  FakeTextures textures;
  WardrobeState state;
  wardrobe_pump(state, textures.context());
  EXPECT_EQ(state.skins_generation, 1u) << "without start-up the first pump starts generation 1";
  settle(state, textures);
  EXPECT_TRUE(state.library_skins.empty());

  fs::create_directories(skins());
  write_text(skins() / "a.png", png(64, 64));
  write_text(skins() / "b.png", png(64, 64));
  // Clearing the requested flags makes the next pump start a new generation of both loads.
  state.skins_requested = false;
  state.capes_requested = false;
  settle(state, textures); // generation 2 of both lists
  EXPECT_EQ(state.skins_generation, 2u);
  ASSERT_EQ(state.library_skins.size(), 2u);

  // A result of an older load that arrives late is dropped whole.
  LoadedSkin stale{skins() / "old.png", false, *decode_wardrobe_image("lib-old.png", png(64, 64))};
  std::vector<LoadedSkin> stale_list;
  stale_list.push_back(std::move(stale));
  // These results carry generation 1, older than the current generation 2, so the pump must drop
  // them.
  wardrobe_sender().send(wardrobe_msg::LibrarySkins{1, std::move(stale_list)});
  wardrobe_sender().send(wardrobe_msg::CustomCapes{1, {}});
  const std::size_t made = textures.names.size();
  wardrobe_pump(state, textures.context());
  EXPECT_EQ(state.library_skins.size(), 2u);
  EXPECT_EQ(state.custom_capes.size(), 5u);
  // A dropped result must not upload any texture.
  EXPECT_EQ(textures.names.size(), made) << "no texture made for a dropped result";

  // An empty result of the newest load empties the list.
  wardrobe_sender().send(wardrobe_msg::LibrarySkins{2, {}});
  // A result of the current generation replaces the list even when it is empty.
  wardrobe_pump(state, textures.context());
  EXPECT_TRUE(state.library_skins.empty());
}

} // namespace
} // namespace ke::test
