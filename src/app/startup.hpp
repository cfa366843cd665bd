#pragma once
// Process-wide facts of the program's start: the start instant, the start-up
// trace (KE_BOOT_TRACE) and which renderer draws the interface.

#include <optional>
#include <string_view>

#include "app/frame_pacing.hpp"

namespace ke {

// Records the start instant; only the first call counts.
void record_start_instant();

// Appends "<text>\t<ms>ms\n" (milliseconds since the start instant, one decimal)
// to the file named by KE_BOOT_TRACE. Does nothing without the variable; opening
// or writing errors are ignored.
void boot_trace(std::string_view text);

// Appends "<ms>\t<cause>\n" (milliseconds since the start instant, one decimal;
// "event" or "timed") to the file named by KE_FRAME_TRACE as each frame begins:
// the interface benchmark and the interface tests count the frames a window
// draws. Does nothing without the variable.
void frame_trace(FrameCause cause);

// KE_RENDERER's value selects OpenGL only when it is exactly "opengl" in any case.
bool renderer_choice_is_opengl(const char *value);

// Set once, just before the window opens: true when the Vulkan device draws.
void set_renderer_is_vulkan(bool vulkan);
// None until set.
std::optional<bool> renderer_is_vulkan();

} // namespace ke
