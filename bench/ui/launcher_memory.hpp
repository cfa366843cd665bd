#pragma once
// The launcher's peak memory on one page: the real executable started on the
// caller's display (tests/ui/with_display.sh) with the OpenGL renderer, a prepared
// data folder and a start page, measured from the kernel's high-water mark of its
// process once it has drawn, the caller's condition holds and its resident memory
// has settled. Outside services are the caller's to route (test::ScopedFakeRouting
// reaches the launcher through its environment).

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke::bench_ui {

struct PageMemory {
  double peak_mib = 0;
  double seconds = 0;
  bool settled = false; // false: two minutes passed first, or the launcher ended
};

// Starts the launcher, waits until it has drawn a frame, `ready` holds and its
// resident memory has stayed within 1 MiB for two seconds (at most two minutes),
// then ends it.
Result<PageMemory> page_peak_memory(
    const std::filesystem::path &kelvane, const std::filesystem::path &home, std::string_view start_page,
    const std::function<bool()> &ready = [] { return true; });

// A benchmark's main: the launcher's path is its one argument and a display is
// needed; each page is measured in turn (`measure` gets the launcher and the
// page's index) and printed as a row of a table, then the goal. The exit code.
int page_memory_table(int argc, char **argv, std::span<const std::string> pages,
                      const std::function<Result<PageMemory>(const std::filesystem::path &, std::size_t)> &measure,
                      std::string_view goal);

} // namespace ke::bench_ui
