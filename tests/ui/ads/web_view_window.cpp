// The banner's web view in a real window on a private display (run by
// banner_gui.sh): the image slide of the ads folder shows over the rectangle,
// hides while a window covers the middle, and follows the rectangle.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "ui/ads/ads_view.hpp"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ke::test {
namespace {

using namespace std::chrono_literals;
using ui::BannerRect;

constexpr unsigned long kMagenta = 0xff00ff;

class BannerWebView : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    // One magenta picture: the only slide.
    std::vector<unsigned char> pixels(64 * 36 * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 255, pixels[i + 1] = 0, pixels[i + 2] = 255;
    std::filesystem::create_directories(home_.path() / "ads");
    ASSERT_TRUE(stbi_write_png((home_.path() / "ads" / "banner.png").c_str(), 64, 36, 3, pixels.data(), 64 * 3));
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("ads", 0, 0, 600, 420, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(window_) << SDL_GetError();
    // The window's surface comes first: making it may recreate the X window.
    ASSERT_TRUE(SDL_GetWindowSurface(window_)) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
    parent_ = info.info.x11.window;
    display_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(display_);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Frames of the interface until `done` holds or 20 seconds pass.
  bool frames_until(const std::optional<BannerRect> &rect, const std::function<bool()> &done) {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      SDL_PumpEvents();
      // The interface repaints its window every frame; so does this stand-in.
      if (SDL_Surface *surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 20, 20, 20));
        SDL_UpdateWindowSurface(window_);
      }
      view_.show(window_, 1.0f, rect, "key", builtin_, colors_, [] {});
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The colour on screen at a point of the main window.
  unsigned long screen_pixel(int x, int y) {
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(display_, parent_, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    XImage *image = XGetImage(display_, DefaultRootWindow(display_), root_x, root_y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
  }

  struct Child {
    int count = 0;
    XWindowAttributes attributes{};
  };
  Child child_window() {
    Child c;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &count);
    c.count = static_cast<int>(count);
    if (count > 0) XGetWindowAttributes(display_, children[0], &c.attributes);
    if (children) XFree(children);
    return c;
  }

  TempHome home_;
  SDL_Window *window_ = nullptr;
  Window parent_ = 0;
  Display *display_ = nullptr;
  ui::AdsView view_;
  std::array<std::string, 4> builtin_{"one", "two", "three", "four"};
  AdsPageColors colors_{Rgb{11, 11, 14}, Rgb{24, 24, 32}, Rgb{124, 92, 255}, Rgb{236, 236, 242}};
};

TEST_F(BannerWebView, shows_the_image_slide_hides_while_covered_and_follows_the_rectangle) {
  const BannerRect rect{14, 200, 222, 317};
  ASSERT_TRUE(frames_until(rect, [&] { return screen_pixel(118, 260) == kMagenta; }))
      << "the picture never showed; failed=" << view_.failed;
  Child child = child_window();
  EXPECT_EQ(child.count, 1);
  EXPECT_EQ(child.attributes.map_state, IsViewable);
  EXPECT_EQ(child.attributes.x, 14);
  EXPECT_EQ(child.attributes.y, 200);
  EXPECT_EQ(child.attributes.width, 208);
  EXPECT_EQ(child.attributes.height, 117);
  // The picture stays inside the rectangle.
  EXPECT_NE(screen_pixel(10, 260), kMagenta);
  EXPECT_NE(screen_pixel(118, 320), kMagenta);

  // A covering window: no rectangle comes, and the view hides (not destroyed).
  ASSERT_TRUE(frames_until(std::nullopt, [&] {
    return child_window().attributes.map_state == IsUnmapped && screen_pixel(118, 260) != kMagenta;
  }));
  EXPECT_FALSE(view_.shown);
  EXPECT_EQ(child_window().count, 1);

  // Closed again: the same page shows at the same place.
  ASSERT_TRUE(frames_until(rect, [&] { return screen_pixel(118, 260) == kMagenta; }));
  EXPECT_EQ(child_window().attributes.x, 14);

  // A new rectangle moves it.
  const BannerRect moved{30, 100, 238, 217};
  ASSERT_TRUE(frames_until(moved, [&] {
    Child c = child_window();
    return c.attributes.x == 30 && c.attributes.y == 100 && screen_pixel(134, 160) == kMagenta &&
           screen_pixel(20, 250) != kMagenta;
  }));
}

} // namespace
} // namespace ke::test
