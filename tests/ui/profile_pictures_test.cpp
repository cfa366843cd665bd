// Profile pictures in the interface: a picked file that cannot be shown is
// refused with a notice, and avatars keep textures no larger than they are drawn,
// in the display's pixels.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>

#include "core/files.hpp"
#include "fake_renderer.hpp"
#include "headless.hpp"
#include "i18n/i18n.hpp"
#include "profiles/pictures.hpp"
#include "support/eventually.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/editor.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

using ProfilePictures = HeadlessFrames;

TEST_F(ProfilePictures, a_picked_picture_is_taken_within_512_MiB_of_pixels_and_refused_past_it_with_a_notice) {
  struct Case {
    std::string name, bytes;
    // The suffix that the stored image path must end with.
    std::optional<std::string> stored_as; // none: refused with the notice
    // Set for pictures made by picture_declaring, which are refused from their declared size
    // alone, so their memory growth is checked too.
    bool refused_by_its_header = false;
  };
  // Counted at four bytes a pixel, 8000 x 6000 is about 183 MiB and the GIF's 68 frames of 500 x
  // 500 are about 65 MiB, both under 512 MiB. 12000 x 12000 is about 549 MiB and three 8192 x 8192
  // frames are 768 MiB, both over it.
  const Case cases[] = {
      {"photo.jpg", picture_of(PictureFormat::Jpeg, 8000, 6000), ".jpg"}, // a 48-megapixel phone photo
      {"screenshot.jpg", picture_of(PictureFormat::Jpeg, 3840, 2160), ".jpg"},
      {"panorama.png", picture_of(PictureFormat::Png, 9000, 16), ".png"},
      {"frames.gif", gif_of_tiny_frames(500, 500, 68), ".gif"}, // 68 MB of frames
      {"huge.png", picture_declaring(PictureFormat::Png, 12000, 12000), std::nullopt, true},
      {"frames past it.gif", gif_of_tiny_frames(8192, 8192, 3), std::nullopt, true},
      {"text.png", "not a picture", std::nullopt},
  };
  ui::App app = ui::App::create({});
  TempDir picked;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy of the first profile, so `before` is the image that this
    // case's refusal must leave in place.
    Profile profile = app.profiles.front();
    const std::optional<std::string> before = profile.image;
    // Cleared so that a notice from an earlier case cannot satisfy or fail this one.
    app.notice.reset();
    write_text(picked.path() / c.name, c.bytes);
    // The peak is measured from here, so only the pick itself is weighed.
    PeakMemory peak;
    ui::change_picture_to(app, profile, picked.path() / c.name);
    if (c.stored_as) {
      EXPECT_FALSE(app.notice);
      ASSERT_TRUE(profile.image);
      EXPECT_TRUE(profile.image->ends_with(*c.stored_as));
    } else {
      ASSERT_TRUE(app.notice);
      EXPECT_TRUE(app.notice->is_error);
      EXPECT_EQ(app.notice->text, tr("profiles.picture_invalid"));
      EXPECT_EQ(profile.image, before);
    }
    // text.png is refused too, but for not being a picture at all, so only header-refused cases
    // face the memory bound of 16u << 20, which is 16 MiB.
    if (kPeakMemoryMeaningful && c.refused_by_its_header) {
      EXPECT_LT(peak.growth(), 16u << 20);
    }
  }
}

TEST_F(ProfilePictures, avatars_keep_every_frame_at_no_more_pixels_than_the_banner_draws) {
  // The banner draws an avatar at 244 x 244 points and a still picture covers it;
  // the display has `scale` pixels per point.
  struct Case {
    PictureFormat format;
    std::string bytes;
    float scale;
    int texture_w, texture_h; // 0: no texture, the placeholder stays
    std::size_t frames = 1;
  };
  // A still picture covers the 244-point box scaled by `scale`. At 1.25, 244 becomes 305. 8000 x
  // 6000 at scale 1 is 244 high and 244 * 8000 / 6000 ≈ 325 wide, and at scale 2 it is 488 high
  // and about 651 wide. 4096 x 1024 is 244 high and 976 wide. A 200 x 100 picture is already
  // smaller than the box and is not enlarged. Each GIF frame gets its own texture.
  const Case cases[] = {
      {PictureFormat::Png, picture_of(PictureFormat::Png, 4096, 4096), 1, 244, 244},
      {PictureFormat::Png, picture_of(PictureFormat::Png, 4096, 4096), 1.25, 305, 305},
      {PictureFormat::Png, picture_of(PictureFormat::Png, 4096, 1024), 1, 976, 244},
      {PictureFormat::Png, picture_of(PictureFormat::Png, 200, 100), 1, 200, 100},
      {PictureFormat::Jpeg, picture_of(PictureFormat::Jpeg, 8000, 6000), 1, 325, 244},
      {PictureFormat::Jpeg, picture_of(PictureFormat::Jpeg, 8000, 6000), 2, 651, 488},
      {PictureFormat::Webp, picture_of(PictureFormat::Webp, 2000, 1500), 2, 651, 488},
      {PictureFormat::Gif, gif_of_tiny_frames(500, 500, 68), 1, 244, 244, 68},
      {PictureFormat::Png, picture_declaring(PictureFormat::Png, 12000, 12000), 1, 0, 0},
  };
  FakeRenderer renderer;
  ui::App app = ui::App::create({});
  app.ctx.renderer = &renderer;
  for (const Case &c : cases) {
    // The size is read from the bytes' header, so the trace names the declared size even for
    // pictures that are refused.
    auto size = declared_picture_size(c.bytes);
    ASSERT_TRUE(size);
    SCOPED_TRACE(format_name(c.format) + " " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                 " at scale " + std::to_string(c.scale));
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(c.scale, c.scale);
    Profile profile = Profile::create();
    std::string extension = format_name(c.format);
    // The lower-cased format name becomes the file extension for save_profile_image.
    std::ranges::transform(extension, extension.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    save_profile_image(profile, c.bytes, extension);
    // Textures left by the previous case are dropped, so the counts below belong to this picture
    // alone.
    renderer.textures.clear();
    auto draw = [&] {
      ImGui::NewFrame();
      ImGui::Begin("avatar");
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ui::profile_avatar(app, ImRect(at, ImVec2(at.x + 244, at.y + 244)), profile, 18, ui::Color{124, 92, 255, 255});
      ImGui::End();
      ImGui::EndFrame();
    };
    // Decoding runs as a job. The wait ends once a texture exists, or once no job is running,
    // which is the case when a picture is refused and the placeholder stays.
    ASSERT_TRUE(eventually([&] {
      draw();
      return !renderer.textures.empty() || app.jobs.owner()->running() == 0;
    }));
    // One more frame after the wait, so the textures are checked only after the avatar has drawn
    // with its finished result.
    draw();
    if (c.texture_w == 0) {
      EXPECT_TRUE(renderer.textures.empty());
      continue;
    }
    // An animated picture must give exactly one texture per frame, each of the same capped size.
    ASSERT_EQ(renderer.textures.size(), c.frames);
    for (const auto &texture : renderer.textures) {
      EXPECT_EQ(texture->width, c.texture_w);
      EXPECT_EQ(texture->height, c.texture_h);
    }
  }
  app.ctx.renderer = nullptr;
}

} // namespace
} // namespace ke::test
