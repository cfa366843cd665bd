#pragma once
// The GTK main loop run from the interface thread: started once, pumped once per
// frame, and watched by a thread that wakes the interface when the loop has work.

#include <functional>

#include "core/error.hpp"

namespace ke::platform {

// Starts GTK once per run; `wake` is kept from the first call.
Status start_toolkit(std::function<void()> wake);

} // namespace ke::platform
