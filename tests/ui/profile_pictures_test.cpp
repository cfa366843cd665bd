// Profile pictures in the interface: a picked file that cannot be shown is
// refused with a notice, and avatars keep textures no larger than they are drawn.
#include <imgui.h>
#include <imgui_internal.h>

#include "core/files.hpp"
#include "fake_renderer.hpp"
#include "headless.hpp"
#include "i18n/i18n.hpp"
#include "profiles/pictures.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/editor.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

using ProfilePictures = HeadlessFrames;

TEST_F(ProfilePictures, a_picked_picture_past_the_bounds_of_outside_pictures_is_refused_with_a_notice) {
  struct Case {
    std::string name, bytes;
    bool taken;
  };
  const Case cases[] = {
      {"canvas.webp", picture_declaring(PictureFormat::Webp, 8192, 8192), false},
      {"screen.gif", gif_of_tiny_frames(8192, 8192, 1), false},
      {"over.png", picture_declaring(PictureFormat::Png, 4097, 4096), false},
      {"screenshot.jpg", picture_of(PictureFormat::Jpeg, 3840, 2160), true},
  };
  ui::App app = ui::App::create({});
  TempDir picked;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile = app.profiles.front();
    const std::optional<std::string> before = profile.image;
    app.notice.reset();
    write_text(picked.path() / c.name, c.bytes);
    ui::change_picture_to(app, profile, picked.path() / c.name);
    if (c.taken) {
      EXPECT_FALSE(app.notice);
      ASSERT_TRUE(profile.image);
      EXPECT_TRUE(profile.image->ends_with(".jpg"));
    } else {
      ASSERT_TRUE(app.notice);
      EXPECT_TRUE(app.notice->is_error);
      EXPECT_EQ(app.notice->text, tr("profiles.picture_invalid"));
      EXPECT_EQ(profile.image, before);
    }
  }
}

TEST_F(ProfilePictures, avatars_keep_textures_no_larger_than_the_banner_draws_them) {
  // The banner draws an avatar at 244 x 244 and a still picture covers it.
  struct Case {
    PictureFormat format;
    int w, h;
    int texture_w, texture_h; // 0: no texture, the placeholder stays
  };
  const Case cases[] = {
      {PictureFormat::Png, 4096, 4096, 244, 244},
      {PictureFormat::Png, 4096, 1024, 976, 244},
      {PictureFormat::Png, 200, 100, 200, 100},
      {PictureFormat::Webp, 4097, 4096, 0, 0},
  };
  FakeRenderer renderer;
  ui::App app = ui::App::create({});
  app.ctx.renderer = &renderer;
  for (const Case &c : cases) {
    SCOPED_TRACE(format_name(c.format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    Profile profile = Profile::create();
    save_profile_image(profile, c.w > 4096 ? picture_declaring(c.format, c.w, c.h) : picture_of(c.format, c.w, c.h),
                       "png");
    renderer.textures.clear();
    auto draw = [&] {
      ImGui::NewFrame();
      ImGui::Begin("avatar");
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ui::profile_avatar(app, ImRect(at, ImVec2(at.x + 244, at.y + 244)), profile, 18, ui::Color{124, 92, 255, 255});
      ImGui::End();
      ImGui::EndFrame();
    };
    ASSERT_TRUE(eventually([&] {
      draw();
      return !renderer.textures.empty() || app.jobs.owner()->running() == 0;
    }));
    draw();
    if (c.texture_w == 0) {
      EXPECT_TRUE(renderer.textures.empty());
      continue;
    }
    ASSERT_EQ(renderer.textures.size(), 1u);
    EXPECT_EQ(renderer.textures[0]->width, c.texture_w);
    EXPECT_EQ(renderer.textures[0]->height, c.texture_h);
  }
  app.ctx.renderer = nullptr;
}

} // namespace
} // namespace ke::test
