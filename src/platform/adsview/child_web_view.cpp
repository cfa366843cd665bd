/*
 * Embeds a WebKitGTK view in an undecorated GTK pop-up window that is reparented into a given X11
 * window. create starts the toolkit, builds an ephemeral web context whose custom scheme is
 * answered by setup.serve, routes navigation decisions to setup.decide, places the window from
 * logical bounds, then reparents it and loads the start address. The heap-allocated Parts holds
 * the setup and the GTK objects, and its address is the user data of every callback, so it must
 * not move while the view lives. Destruction removes the window, and the view with it, before the
 * context.
 */
#include "platform/adsview/child_web_view.hpp"

#include <cmath>

#include "platform/adsview/toolkit_loop.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's macro would shadow the launcher's Status type below.
#undef Status

namespace ke::platform {

struct ChildWebView::Parts {
  ChildWebViewSetup setup;
  GtkWidget *window = nullptr;
  WebKitWebView *view = nullptr;
  WebKitWebContext *context = nullptr;
  // Mirrors whether the window is shown, so set_visible can skip repeated calls.
  bool visible = true;
};

namespace {

struct PixelRect {
  int x, y, width, height;
};

// Logical bounds to the toolkit's units: physical pixels rounded, then divided by
// the toolkit's own integer scale.
PixelRect toolkit_rect(const ChildWebViewSetup &setup, const WebBounds &b, GtkWidget *window) {
  int scale = std::max(1, gtk_widget_get_scale_factor(window));
  // Integer division by the toolkit scale: with pixel_scale 2, toolkit scale 2 and x 10.3,
  // lround(20.6) is 21 and 21 / 2 gives 10.
  auto px = [&](double v) { return static_cast<int>(std::lround(v * setup.pixel_scale)) / scale; };
  // Width and height never drop below 1, even for empty bounds.
  return {px(b.x), px(b.y), std::max(1, px(b.width)), std::max(1, px(b.height))};
}

void apply_rect(ChildWebView::Parts &parts, const WebBounds &bounds) {
  PixelRect r = toolkit_rect(parts.setup, bounds, parts.window);
  gtk_widget_set_size_request(GTK_WIDGET(parts.view), r.width, r.height);
  gtk_window_resize(GTK_WINDOW(parts.window), r.width, r.height);
  gtk_window_move(GTK_WINDOW(parts.window), r.x, r.y);
}

void serve_scheme(WebKitURISchemeRequest *request, gpointer data) {
  auto *parts = static_cast<ChildWebView::Parts *>(data);
  // Answered synchronously on the interface thread; the body is copied into GBytes, so reply may
  // go out of scope afterwards.
  WebReply reply = parts->setup.serve(webkit_uri_scheme_request_get_uri(request));
  GBytes *bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  webkit_uri_scheme_response_set_status(response, reply.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  for (const auto &[name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's own references are dropped here, after the request has been finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct DeferredLoad {
  WebKitWebView *view;
  std::string address;
};

gboolean on_decide_policy(WebKitWebView *view, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Returning FALSE leaves other decision types, such as responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto *parts = static_cast<ChildWebView::Parts *>(data);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // A request without a URI is judged as the empty address.
  NavigationVerdict verdict = parts->setup.decide(uri ? uri : "", new_window);
  // A new-window request is never used even when allowed; at most its load_instead address opens
  // in this same view.
  if (verdict.allow && !new_window) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict.load_instead) {
    // Not from inside the decision: the view is still settling this navigation.
    g_object_ref(view);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto *load = static_cast<DeferredLoad *>(p);
          webkit_web_view_load_uri(load->view, load->address.c_str());
          return G_SOURCE_REMOVE;
        },
        new DeferredLoad{view, *verdict.load_instead},
        [](gpointer p) {
          auto *load = static_cast<DeferredLoad *>(p);
          g_object_unref(load->view);
          delete load;
        });
  }
  return TRUE;
}

gboolean paint_background(GtkWidget *, cairo_t *cairo, gpointer data) {
  const auto &c = static_cast<ChildWebView::Parts *>(data)->setup.background;
  // Only red, green and blue are used; SOURCE replaces whatever is there, so the window is opaque
  // in this colour.
  cairo_set_source_rgb(cairo, c[0], c[1], c[2]);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cairo);
  return FALSE; // the view draws over it
}

} // namespace

Result<std::unique_ptr<ChildWebView>> ChildWebView::create(ChildWebViewSetup setup) {
  // start_toolkit initialises GTK only once per run, and only the first call's wake is kept.
  if (auto toolkit = start_toolkit(setup.wake); !toolkit) return std::unexpected(std::move(toolkit.error()));
  GdkDisplay *display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return fail("the web view needs an X11 display");

  // Parts is allocated before any callback is registered, so the pointer given to them stays valid
  // after it moves into the ChildWebView.
  auto parts = std::make_unique<Parts>();
  parts->setup = std::move(setup);
  // Nothing of the banner needs to outlive the run: no cookies or cache on disk.
  parts->context = webkit_web_context_new_ephemeral();
  if (!parts->context) return fail("cannot create the web context");
  webkit_web_context_register_uri_scheme(parts->context, parts->setup.scheme.c_str(), serve_scheme, parts.get(),
                                         nullptr);
  parts->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(parts->context));
  if (!parts->view) {
    g_object_unref(parts->context);
    return fail("cannot create the web view");
  }
  GdkRGBA background{parts->setup.background[0], parts->setup.background[1], parts->setup.background[2],
                     parts->setup.background[3]};
  webkit_web_view_set_background_color(parts->view, &background);
  g_signal_connect(parts->view, "decide-policy", G_CALLBACK(on_decide_policy), parts.get());

  // A pop-up window: the window manager leaves it alone, so it stays where it is
  // put inside the main window, without a frame.
  parts->window = gtk_window_new(GTK_WINDOW_POPUP);
  // Until the page's first paint the window shows its own background: the view's
  // colour, never the toolkit theme's near-white.
  gtk_widget_set_app_paintable(parts->window, TRUE);
  g_signal_connect(parts->window, "draw", G_CALLBACK(paint_background), parts.get());
  gtk_window_set_decorated(GTK_WINDOW(parts->window), FALSE);
  gtk_container_add(GTK_CONTAINER(parts->window), GTK_WIDGET(parts->view));
  // The size and position are set before realizing, so the window exists with them when
  // reparented.
  apply_rect(*parts, parts->setup.bounds);
  // Realizing creates the GdkWindow, whose X11 id the reparent needs.
  gtk_widget_realize(parts->window);
  GdkWindow *own = gtk_widget_get_window(parts->window);
  PixelRect r = toolkit_rect(parts->setup, parts->setup.bounds, parts->window);
  int scale = std::max(1, gtk_widget_get_scale_factor(parts->window));
  // XReparentWindow works in physical pixels, so the toolkit rect is scaled back: r.x 10 at scale
  // 2 becomes 20.
  XReparentWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(own), parts->setup.parent_window,
                  r.x * scale, r.y * scale);
  // Flushing sends the reparent to the X server before the window is shown.
  gdk_display_flush(display);
  webkit_web_view_load_uri(parts->view, parts->setup.start_address.c_str());
  gtk_widget_show_all(parts->window);
  return std::unique_ptr<ChildWebView>(new ChildWebView(std::move(parts)));
}

ChildWebView::ChildWebView(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

ChildWebView::~ChildWebView() {
  // The window owns the view; the context goes after it.
  gtk_widget_destroy(parts_->window);
  // The context is released only after the view that uses it is gone.
  g_object_unref(parts_->context);
}

void ChildWebView::set_bounds(const WebBounds &bounds) { apply_rect(*parts_, bounds); }

void ChildWebView::set_visible(bool visible) {
  // Repeated calls with the same state do nothing.
  if (visible == parts_->visible) return;
  parts_->visible = visible;
  if (visible)
    gtk_widget_show_all(parts_->window);
  else
    gtk_widget_hide(parts_->window);
}

void ChildWebView::load(const std::string &address) { webkit_web_view_load_uri(parts_->view, address.c_str()); }

} // namespace ke::platform
