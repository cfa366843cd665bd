#pragma once
// Finding a process's window by its title and asking it to close the way a
// window manager does (WM_DELETE_WINDOW); kept apart because Xlib's macros clash
// with other headers.

#include <functional>
#include <string>

namespace ke::test {

// Waits (bounded) for a window of process `pid` with this title, then sends the
// close request until `ended()` says the process is gone. False when no such
// window appeared or the process never ended.
bool close_window_of(int pid, const std::string &title, const std::function<bool()> &ended);

} // namespace ke::test
