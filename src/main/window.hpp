#pragma once

namespace ke {

// Chooses the renderer (KE_RENDERER, else a Vulkan probe with OpenGL as the
// fallback), opens the main window and runs its event loop until it closes.
// Returns the process exit code: 0, or 1 after "Error: ..." on standard error.
int run_main_window();

} // namespace ke
