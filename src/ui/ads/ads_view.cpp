/*
 * Embeds the ads banner as a child web view of the SDL main window, which must be an X11 window,
 * and keeps it in step with the rectangle the frame gives. create_view builds the view's setup:
 * pages are served through the ads scheme from the shared page text and the ads folder, addresses
 * that leave the banner go to the browser, and the background takes the page's first colour.
 * AdsView::show runs once per frame and rebuilds the page text whenever the key changes. It
 * creates the view on the first rectangle, then only shows it, moves it or reloads it when that
 * changed. A failed creation sets `failed` and ends all later work.
 */
#include "ui/ads/ads_view.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "platform/adsview/child_web_view.hpp"
#include "platform/opener.hpp"

namespace ke::ui {

namespace {

// Fails for a null window, for a failed window-manager query or when the window does not belong to
// X11. SDL_VERSION must fill `info.version` before the query.
Result<unsigned long> x11_window_of(SDL_Window *window) {
  if (!window) return fail("no main window");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return fail(SDL_GetError());
  if (info.subsystem != SDL_SYSWM_X11) return fail("the main window is not an X11 window");
  return static_cast<unsigned long>(info.info.x11.window);
}

// New-window requests and addresses that are not internal both get the empty verdict. Internal
// ones get false with their scheme form when one exists, else true with no address.
platform::NavigationVerdict decide_navigation(const std::string &address, bool new_window) {
  // Leaving the banner: the address goes to the browser (a failure to open it is
  // of no consequence) and the banner keeps its page.
  if (new_window || !is_internal_url(address)) {
    (void)platform::open_browser_address(address);
    return {};
  }
  // The web view reaches its own pages through the scheme.
  if (auto scheme_form = ads_scheme_address(address)) return {false, std::move(scheme_form)};
  return {true, std::nullopt};
}

Result<std::unique_ptr<platform::ChildWebView>> create_view(SDL_Window *parent, const platform::WebBounds &bounds,
                                                            std::shared_ptr<AdsPageText> page,
                                                            const AdsPageColors &colors, const RepaintHandle &wake) {
  auto parent_window = x11_window_of(parent);
  if (!parent_window) return std::unexpected(std::move(parent_window.error()));
  platform::ChildWebViewSetup setup;
  setup.parent_window = *parent_window;
  setup.bounds = bounds;
  setup.start_address = *ads_scheme_address(kAdsStartAddress);
  setup.scheme = std::string(kAdsScheme);
  // The handler holds its own reference to the page text and fixes the folder at creation, so text
  // replaced later in show is what the next request reads.
  setup.serve = [page = std::move(page), dir = ads_dir()](const std::string &address) {
    AdsResponse response = ads_protocol_handler(*page, dir, address);
    return platform::WebReply{response.status,
                              std::move(response.content_type),
                              std::move(response.body),
                              {{"Access-Control-Allow-Origin", "*"}}};
  };
  setup.decide = decide_navigation;
  // The page's own background from the first paint on: no flash of another colour.
  const Rgb &page_background = colors[0];
  // Each 0–255 channel becomes a fraction, e.g. 255 -> 1.0, 128 -> about 0.502.
  setup.background = {page_background[0] / 255.0, page_background[1] / 255.0, page_background[2] / 255.0, 1.0};
  setup.wake = wake;
  return platform::ChildWebView::create(std::move(setup));
}

} // namespace

AdsView::AdsView() = default;
AdsView::~AdsView() = default;
AdsView::AdsView(AdsView &&) noexcept = default;
AdsView &AdsView::operator=(AdsView &&) noexcept = default;

// Converts min/max corners into origin and size, e.g. {10, 20, 110, 70} at zoom 2 -> x 20, y 40,
// width 200, height 100.
platform::WebBounds ads_view_bounds(const BannerRect &rect, float zoom) {
  return {rect[0] * zoom, rect[1] * zoom, (rect[2] - rect[0]) * zoom, (rect[3] - rect[1]) * zoom};
}

void AdsView::show(SDL_Window *parent, float zoom, const std::optional<BannerRect> &rect, const std::string &key,
                   std::span<const std::string> builtin, const AdsPageColors &colors, const RepaintHandle &wake) {
  if (failed) return;
  // No rectangle hides the view, but the web views are still pumped so they keep making progress.
  if (!rect) {
    if (shown && view) view->set_visible(false);
    shown = false;
    platform::pump_web_views();
    return;
  }
  platform::WebBounds bounds = ads_view_bounds(*rect, zoom);
  // The text is replaced before creation, so the view's first request already gets the new page;
  // the lock guards it against the request handler that shares it.
  if (key != page_key) {
    std::string html = build_ads_page(load_ad_items(ads_dir(), builtin), colors);
    std::lock_guard lock(page_html->mutex);
    page_html->html = std::move(html);
  }
  // page_key and last_rect are recorded only once creation succeeds.
  if (!view) {
    auto created = create_view(parent, bounds, page_html, colors, wake);
    if (!created) {
      std::fprintf(stderr, "ad view unavailable: %s\n", created.error().to_string().c_str());
      failed = true;
      return;
    }
    view = std::move(*created);
    shown = true;
    last_rect = rect;
    page_key = key;
  } else {
    if (!shown) {
      view->set_visible(true);
      shown = true;
    }
    // Bounds are sent only when the rectangle differs from the last one applied.
    if (rect != last_rect) {
      view->set_bounds(bounds);
      last_rect = rect;
    }
    if (key != page_key) {
      page_key = key;
      // Reloading the start address makes the handler serve the rebuilt text.
      view->load(*ads_scheme_address(kAdsStartAddress));
    }
  }
  platform::pump_web_views();
}

} // namespace ke::ui
