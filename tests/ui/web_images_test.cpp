// The interface's image loaders against pictures on the fake catalogue's CDN:
// which pictures are shown and which refused, what loading them costs, and how
// many load at once.
#include "ui/shell/web_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/job_owner.hpp"
#include "fake_renderer.hpp"
#include "gpu/gpu.hpp"
#include "support/eventually.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/peak_memory.hpp"
#include "support/test_pictures.hpp"

namespace ke::test {
namespace {

using ui::WebImages;

constexpr std::string_view kCdn = "cdn.modrinth.com";

struct WebPictures : ::testing::Test {
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  std::shared_ptr<JobOwner> owner = std::make_shared<JobOwner>();
  JobLink link{make_channel<AppMsg>().first, {}, 0, 0, owner};
  WebImages images;

  void TearDown() override { owner->shutdown(); }

  // The view of every address once none is loading any more; bounded.
  std::vector<WebImages::View> settled(const std::vector<std::string> &urls) {
    std::vector<WebImages::View> views;
    EXPECT_TRUE(eventually([&] {
      views.clear();
      for (const auto &url : urls) views.push_back(images.view(url, link, nullptr, 1));
      return std::ranges::none_of(views, [](const auto &v) { return v.state == WebImages::State::Loading; });
    }));
    return views;
  }
};

TEST_F(WebPictures, pictures_past_8192_on_a_side_are_refused_before_their_pixels_cost_anything) {
  struct Case {
    int w, h;
    bool shown;
    bool hostile; // one pixel of data under the declared size
  };
  const Case cases[] = {
      {8192, 1, true, false},
      {1, 8192, true, false},
      {8193, 1, false, false},
      {1, 8193, false, false},
      // Within the 512 MiB that bound every picture, far past any real icon.
      {16383, 8191, false, true},
  };
  std::vector<std::string> urls;
  std::vector<std::pair<PictureFormat, Case>> served;
  for (PictureFormat format : kPictureFormats) {
    for (const Case &c : cases) {
      const std::string path = "/data/pictures/" + format_name(format) + "-" + std::to_string(c.w) + "x" +
                               std::to_string(c.h) + (c.hostile ? "-hostile" : "");
      catalogue.serve_file(kCdn, path, c.hostile ? picture_declaring(format, c.w, c.h) : picture_of(format, c.w, c.h));
      urls.push_back(FakeServer::url(kCdn, path));
      served.emplace_back(format, c);
    }
  }
  PeakMemory peak;
  const auto views = settled(urls);
  ASSERT_EQ(views.size(), served.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto &[format, c] = served[i];
    SCOPED_TRACE(format_name(format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    if (c.shown) {
      EXPECT_EQ(views[i].state, WebImages::State::Ready);
      EXPECT_EQ(views[i].width, c.w);
      EXPECT_EQ(views[i].height, c.h);
    } else {
      EXPECT_EQ(views[i].state, WebImages::State::Failed);
    }
  }
  // Four hostile pictures of 512 MiB each, had they been decoded.
  if (kPeakMemoryMeaningful) {
    EXPECT_LT(peak.growth(), 64u << 20);
  }
}

TEST_F(WebPictures, textures_are_no_larger_than_a_page_draws_them_in_pixels) {
  // A page draws a web picture at most 700 points on a side.
  struct Case {
    std::string what, bytes;
    float scale;              // the display's pixels per point
    int w, h;                 // the picture's own size
    int texture_w, texture_h; // 0: refused, the placeholder shows
  };
  const Case cases[] = {
      {"a 4K screenshot", picture_of(PictureFormat::Png, 3840, 2160), 1, 3840, 2160, 700, 394},
      {"a 4K screenshot on a display of twice the pixels", picture_of(PictureFormat::Png, 3840, 2160), 2, 3840, 2160,
       1400, 788},
      {"a 4K photo on a display of twice the pixels", picture_of(PictureFormat::Jpeg, 3840, 2160), 2, 3840, 2160, 1400,
       788},
      {"a WebP on a display of one and a half", picture_of(PictureFormat::Webp, 2100, 1400), 1.5, 2100, 1400, 1050,
       700},
      {"an ordinary picture", picture_of(PictureFormat::Png, 512, 512), 1, 512, 512, 512, 512},
      {"a GIF screen at the pixel budget", gif_of_tiny_frames(4096, 4096, 1), 1, 4096, 4096, 700, 700},
      {"a GIF screen past it", gif_of_tiny_frames(8192, 8192, 1), 1, 8192, 8192, 0, 0},
      {"a WebP declaring past it", picture_declaring(PictureFormat::Webp, 8192, 8192), 1, 8192, 8192, 0, 0},
      {"a PNG declaring one column past it", picture_declaring(PictureFormat::Png, 4097, 4096), 1, 4097, 4096, 0, 0},
  };
  FakeRenderer renderer;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = "/data/drawn/" + std::to_string(i);
    catalogue.serve_file(kCdn, path, c.bytes);
    const std::string url = FakeServer::url(kCdn, path);
    WebImages::View view;
    ASSERT_TRUE(eventually([&] {
      view = images.view(url, link, &renderer, c.scale);
      return view.state != WebImages::State::Loading;
    }));
    if (c.texture_w == 0) {
      EXPECT_EQ(view.state, WebImages::State::Failed);
      continue;
    }
    ASSERT_EQ(view.state, WebImages::State::Ready);
    EXPECT_EQ(view.width, c.w);
    EXPECT_EQ(view.height, c.h);
    ASSERT_TRUE(view.texture);
    EXPECT_EQ(view.texture->width, c.texture_w);
    EXPECT_EQ(view.texture->height, c.texture_h);
  }
}

TEST_F(WebPictures, a_page_of_many_pictures_loads_two_at_a_time) {
  // Every picture's reply waits until the test lets one go.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int in_flight = 0, most = 0, released = 0, served = 0;
  };
  auto gate = std::make_shared<Gate>();
  const std::string png = picture_of(PictureFormat::Png, 4, 4);
  fake.on(kCdn, "/gallery/*", [gate, png](const RecordedRequest &) {
    std::unique_lock lock(gate->mutex);
    gate->most = std::max(gate->most, ++gate->in_flight);
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->released > gate->served; });
    ++gate->served;
    --gate->in_flight;
    gate->changed.notify_all();
    return FakeReply::bytes(png);
  });
  std::vector<std::string> urls;
  for (int i = 0; i < 8; ++i) urls.push_back(FakeServer::url(kCdn, "/gallery/" + std::to_string(i) + ".png"));
  for (const auto &url : urls) images.request(url, link, 1);
  // No more jobs than that were started for them.
  EXPECT_LE(owner->running(), ui::kWebImageWorkers);
  for (int i = 0; i < int(urls.size()); ++i) {
    // Two are asked for while the others wait in the queue; one is let go at a time.
    std::unique_lock lock(gate->mutex);
    const int asked = std::min<int>(int(urls.size()) - i, int(ui::kWebImageWorkers));
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return gate->served == i && gate->in_flight == asked; }))
        << "served " << gate->served << ", in flight " << gate->in_flight;
    ++gate->released;
    gate->changed.notify_all();
  }
  const auto views = settled(urls);
  EXPECT_TRUE(std::ranges::all_of(views, [](const auto &v) { return v.state == WebImages::State::Ready; }));
  std::lock_guard lock(gate->mutex);
  EXPECT_EQ(gate->most, int(ui::kWebImageWorkers)) << "most";
  fprintf(stderr, "most=%d\n", gate->most);
  EXPECT_EQ(gate->served, int(urls.size()));
}

} // namespace
} // namespace ke::test
