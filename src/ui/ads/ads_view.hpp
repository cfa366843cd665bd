#pragma once
// The ads banner's web view inside the application state: created the first time
// the banner has a place, then shown, hidden, moved and reloaded only when
// something changed.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ads/ads.hpp"
#include "app/job.hpp"
#include "platform/adsview/child_web_view.hpp"

struct SDL_Window;

namespace ke::ui {

// Minimum x, minimum y, maximum x, maximum y, in interface points.
using BannerRect = std::array<float, 4>;

struct AdsView {
  AdsView();
  ~AdsView();
  AdsView(AdsView &&) noexcept;
  AdsView &operator=(AdsView &&) noexcept;

  // The key of the page last built; empty until the first showing.
  std::string page_key;
  std::unique_ptr<platform::ChildWebView> view;
  // Shared with the web view's request handler.
  std::shared_ptr<AdsPageText> page_html = std::make_shared<AdsPageText>();
  std::optional<BannerRect> last_rect;
  // Creating the web view failed; stays set for the rest of the run.
  bool failed = false;
  bool shown = false;

  // Once per frame, after the side panel: places the web view over `rect`, or
  // hides it when there is none. `wake` asks the interface for a frame from any
  // thread (the web view needs frames to make progress).
  void show(SDL_Window *parent, float zoom, const std::optional<BannerRect> &rect, const std::string &key,
            std::span<const std::string> builtin, const AdsPageColors &colors, const RepaintHandle &wake);
};

// The web view's bounds in the window's logical coordinates: the rectangle times
// the zoom factor.
platform::WebBounds ads_view_bounds(const BannerRect &rect, float zoom);

} // namespace ke::ui
