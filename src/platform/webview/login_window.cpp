/*
 * Runs the sign-in window: run_login_window starts the toolkit, builds a web view whose cookies
 * and cache live under the given folder, loads the address and enters the main loop. The
 * decide-policy handler tests each navigation against the redirect prefix; on a match it refuses
 * the navigation and queues report_redirect, which prints the address and ends the process.
 * Closing the window prints the cancel line and ends the process too. The handlers share one
 * WindowState through a pointer, and only a web process that ends on its own makes the loop
 * return, with failure 3.
 */
#include "platform/webview/login_window.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace ke::platform {

namespace {

struct WindowState {
  std::string prefix;
  // Stays 0 unless on_web_process_terminated runs; run_login_window returns it once the loop
  // quits.
  int failure = 0; // set when the web view fails after creation
};

// Writes one whole line, flushes, and ends the process without running the
// toolkit's teardown (the outcome is already decided).
[[noreturn]] void finish(const std::string &line, int code) {
  // The newline is appended before writing so the reader gets the line in one write, and the flush
  // is needed because _exit does not flush stdio buffers.
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  _exit(code);
}

// The user event: runs on the main loop after the filter refused the navigation.
gboolean report_redirect(gpointer data) {
  auto *address = static_cast<std::string *>(data);
  finish("KE_REDIRECT " + *address, 0);
}

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Other decision kinds, such as responses, get the view's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto *state = static_cast<WindowState *>(data);
  WebKitNavigationAction *action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null address or one outside the prefix loads normally.
  if (uri == nullptr || !is_redirect_address(uri, state->prefix)) return FALSE;
  // The redirect page itself is never requested; the address goes to the loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, report_redirect, new std::string(uri),
                  [](gpointer p) { delete static_cast<std::string *>(p); });
  // Ignoring the decision stops the load, and returning TRUE marks the decision as handled so the
  // default handler does not act on it.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Exit code 1 is chosen before the toolkit destroys the window.
gboolean on_delete(GtkWidget *, GdkEvent *, gpointer) { finish("KE_CANCELLED", 1); }

// A web process that cannot start (or dies) leaves an empty window the user can
// do nothing with; reporting it lets the launcher fall back to the device code.
void on_web_process_terminated(WebKitWebView *, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto *state = static_cast<WindowState *>(data);
  // A termination asked for through the API is deliberate and not a failure.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "webview: web process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
  state->failure = 3;
  // Quitting the loop makes run_login_window return the 3 set just above.
  gtk_main_quit();
}

} // namespace

bool is_redirect_address(std::string_view address, std::string_view prefix) {
  return address.size() >= prefix.size() && address.substr(0, prefix.size()) == prefix;
}

std::string login_window_title(std::string_view system_language) {
  // Only the exact string "de" gets the German title; "de_DE" or "" gets the English one.
  return system_language == "de" ? "Mit Microsoft anmelden" : "Sign in with Microsoft";
}

int run_login_window(const std::string &address, const std::string &prefix, const LoginWindowSetup &setup) {
  // Fails when no display can be opened, for instance with DISPLAY unset; the code 2 marks a
  // window failure.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char *display = g_getenv("DISPLAY");
    std::fprintf(stderr, "window: cannot open display %s\n", display ? display : "(unset)");
    return 2;
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) {
    std::fprintf(stderr, "window: cannot create the window\n");
    return 2;
  }
  gtk_window_set_title(GTK_WINDOW(window), setup.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 680);

  std::string data_dir = setup.webview_dir.string();
  // The cache goes in a "cache" subfolder and the cookies in "cookies.sqlite", both under the same
  // webview folder as the data.
  std::string cache_dir = (setup.webview_dir / "cache").string();
  std::string cookie_file = (setup.webview_dir / "cookies.sqlite").string();
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (context == nullptr) {
    std::fprintf(stderr, "webview: cannot create the web context\n");
    return 3;
  }
  // SQLite storage keeps the sign-in cookies between runs of the window process.
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  if (view == nullptr) {
    std::fprintf(stderr, "webview: cannot create the web view\n");
    return 3;
  }

  // Static so the address given to the signal handlers stays valid for the whole process, also
  // after this function returns.
  static WindowState state;
  state.prefix = prefix;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &state);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);

  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_widget_show_all(window);
  // Blocks until a handler either ends the process or quits the loop.
  gtk_main();
  return state.failure;
}

} // namespace ke::platform
