#pragma once
// A web view that lies as a child window over a part of the main window: a
// borderless GTK window holding a WebKitGTK view, reparented into the main
// window's X11 window. It serves one custom scheme through a callback and asks a
// callback before every navigation.
//
// Everything here runs on the interface thread; pump_web_views() runs the
// toolkit's pending work once per frame.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace ke::platform {

// In the main window's logical coordinates.
struct WebBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct WebReply {
  int status = 200;
  std::string content_type;
  std::string body;
  // Extra response headers, in order.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct NavigationVerdict {
  bool allow = false;
  // When set (and not allowed), this address is loaded instead.
  std::optional<std::string> load_instead;
};

struct ChildWebViewSetup {
  // The X11 window to lie in.
  unsigned long parent_window = 0;
  // Physical pixels per logical unit of the parent window.
  double pixel_scale = 1.0;
  WebBounds bounds;
  std::string start_address;
  std::string scheme;
  // Answers a request for the scheme (called on the interface thread).
  std::function<WebReply(const std::string &address)> serve;
  // Asked before each navigation; `new_window` for requests to open a window,
  // which are always refused after asking.
  std::function<NavigationVerdict(const std::string &address, bool new_window)> decide;
  // Red, green, blue, alpha from 0 to 1, shown where the page draws nothing; the
  // window shows its colour (opaque) until the page's first paint.
  std::array<double, 4> background{0, 0, 0, 0};
  // Called from another thread when the toolkit has work waiting, so that the
  // interface runs a frame (and pump_web_views) without other input.
  std::function<void()> wake;
};

class ChildWebView {
public:
  // Fails without an X display or when the toolkit cannot start. The view shows
  // at once.
  static Result<std::unique_ptr<ChildWebView>> create(ChildWebViewSetup setup);
  ~ChildWebView();
  ChildWebView(const ChildWebView &) = delete;
  ChildWebView &operator=(const ChildWebView &) = delete;

  void set_bounds(const WebBounds &bounds);
  void set_visible(bool visible);
  void load(const std::string &address);

  struct Parts;

private:
  explicit ChildWebView(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// Runs the toolkit's pending work without blocking (bounded), then arms the
// wake-up for what comes next. Does nothing before the first view exists.
void pump_web_views();

} // namespace ke::platform
