/*
 * Walks the X window tree from the root looking for a window whose _NET_WM_NAME and _NET_WM_PID
 * match a given title and process, then sends it the WM_PROTOCOLS / WM_DELETE_WINDOW client
 * message a window manager would send. close_window_of opens its own display connection and
 * repeats find-then-send every 100 ms, for up to 600 attempts, until the caller's ended()
 * predicate reports true. A process-wide handler that ignores every X error is installed during
 * static initialisation, so windows that disappear during a walk do not abort the test.
 */
#include "x11_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace ke::test {

namespace {

using namespace std::chrono_literals;

// Asks for up to 1024 32-bit units of the property in the requested type. The string is filled
// only when the server returns 8-bit data, so a missing property or one of another type or format
// gives an empty string. data is freed whenever Xlib returned it.
std::string text_property(Display *display, Window window, Atom name, Atom type) {
  Atom actual;
  int format;
  unsigned long items, after;
  unsigned char *data = nullptr;
  std::string out;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actual, &format, &items, &after, &data) ==
          Success &&
      data) {
    if (format == 8) out.assign(reinterpret_cast<char *>(data), items);
    XFree(data);
  }
  return out;
}

// Returns the single CARDINAL of _NET_WM_PID, or -1 when the property is absent, is not 32-bit, or
// does not hold exactly one item. Xlib returns format-32 data as an array of long, which is why it
// is read as a long.
long pid_property(Display *display, Window window) {
  Atom actual;
  int format;
  unsigned long items, after;
  unsigned char *data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual,
                         &format, &items, &after, &data) == Success &&
      data) {
    if (format == 32 && items == 1) pid = *reinterpret_cast<long *>(data);
    XFree(data);
  }
  return pid;
}

// The window of `pid` titled `title` (its _NET_WM_NAME), or 0.
Window find_window(Display *display, Window parent, int pid, const std::string &title) {
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  // If XQueryTree fails, for example because the window has already gone, this subtree counts as
  // having no match.
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  // Depth-first search. Each child is tested itself and then its subtree is searched, and the loop
  // stops at the first match. Title and pid must both match, so a window with the same title that
  // belongs to another process is passed over.
  for (unsigned i = 0; i < count && !found; ++i) {
    if (text_property(display, children[i], net_name, utf8) == title && pid_property(display, children[i]) == pid)
      found = children[i];
    if (!found) found = find_window(display, children[i], pid, title);
  }
  if (children) XFree(children);
  return found;
}

// Sent straight to the client window with no event mask, so it goes to the client that created the
// window. Format 32 is needed to use data.l, and l[0] names the protocol being invoked.
void send_close(Display *display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // Flushed here because nothing else on this connection pushes the request out before the caller
  // sleeps.
  XFlush(display);
}

// Windows of other processes may vanish while the tree is walked; Xlib's default
// handler would end the test for that.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// Installed for the whole test process: an error can reach Xlib after the walk that
// caused it, when the default handler would still be in place.
const bool x_errors_ignored = [] {
  XSetErrorHandler(ignore_x_errors);
  return true;
}();

} // namespace

bool close_window_of(int pid, const std::string &title, const std::function<bool()> &ended) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool closed = false;
  // 600 attempts of at least 100 ms each bound the wait at roughly a minute. The close request is
  // sent again on every attempt that finds the window, so a window that appears late or ignores
  // the first request still receives one.
  for (int attempt = 0; attempt < 600 && !closed; ++attempt) {
    if (Window window = find_window(display, DefaultRootWindow(display), pid, title)) send_close(display, window);
    std::this_thread::sleep_for(100ms);
    closed = ended();
  }
  XCloseDisplay(display);
  return closed;
}

} // namespace ke::test
