/*
 * Process-wide start-up state kept in once-only globals: the start instant, set by the first
 * record_start_instant call, and the renderer choice, set by the first set_renderer_is_vulkan
 * call. The boot and frame traces share one appender that reads a path from an environment
 * variable on each call and writes the elapsed milliseconds since the start instant.
 */
#include "app/startup.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace ke {
namespace {

using Clock = std::chrono::steady_clock;
std::once_flag start_once;
Clock::time_point start_instant;
// The flag lets other threads see whether start_instant has been written before they read it.
std::atomic<bool> start_set{false};

std::once_flag renderer_once;
// -1 means not yet set; 0 is OpenGL and 1 is Vulkan.
std::atomic<int> renderer_state{-1};

} // namespace

void record_start_instant() {
  std::call_once(start_once, [] {
    start_instant = Clock::now();
    start_set = true;
  });
}

namespace {

// Appends the text, the milliseconds since the start and the ending to the file
// named by the variable; opening or writing errors are ignored.
void trace_to(const char *variable, std::string_view text, const char *number_format, std::string_view ending) {
  const char *path = std::getenv(variable);
  if (!path) return;
  double elapsed = 0.0;
  // Before record_start_instant has run, the elapsed time is written as 0.0.
  if (start_set) elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start_instant).count();
  char number[64];
  std::snprintf(number, sizeof number, number_format, elapsed);
  std::string line = std::string(text) + number + std::string(ending);
  if (std::FILE *file = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

} // namespace

void boot_trace(std::string_view text) { trace_to("KE_BOOT_TRACE", text, "\t%.1fms\n", ""); }

void frame_trace(FrameCause cause) {
  trace_to("KE_FRAME_TRACE", "", "%.1f\t", cause == FrameCause::Event ? "event\n" : "timed\n");
}

bool renderer_choice_is_opengl(const char *value) {
  if (!value) return false;
  std::string_view v(value);
  constexpr std::string_view kOpenGl = "opengl";
  if (v.size() != kOpenGl.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Only ASCII capitals are folded, so "OpenGL" and "OPENGL" match, but a value of a different
    // length never does.
    char c = v[i] >= 'A' && v[i] <= 'Z' ? static_cast<char>(v[i] + 32) : v[i];
    if (c != kOpenGl[i]) return false;
  }
  return true;
}

void set_renderer_is_vulkan(bool vulkan) {
  std::call_once(renderer_once, [vulkan] { renderer_state = vulkan ? 1 : 0; });
}

std::optional<bool> renderer_is_vulkan() {
  int state = renderer_state;
  if (state < 0) return std::nullopt;
  return state == 1;
}

} // namespace ke
