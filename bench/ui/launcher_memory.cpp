/*
 * Starts the launcher executable with a prepared home folder, a start page, the OpenGL renderer
 * and a frame-trace file, then polls it every 100 ms. It stops the launcher once it has drawn, the
 * caller's condition holds and its resident size has settled. A non-zero size of the trace file is
 * taken as the sign that the first frame has begun. The peak comes from the kernel's VmHWM for the
 * process, read on each poll. page_memory_table runs one such measurement per page and prints a
 * row for each.
 */
#include "ui/launcher_memory.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/peak_memory.hpp"

namespace ke::bench_ui {

using namespace std::chrono_literals;

Result<PageMemory> page_peak_memory(const std::filesystem::path &kelvane, const std::filesystem::path &home,
                                    std::string_view start_page, const std::function<bool()> &ready) {
  // Its first frame has begun once the frame trace holds a line.
  const std::filesystem::path frames = home / "frames.txt";
  const auto start = std::chrono::steady_clock::now();
  auto launcher = platform::Process::start({.program = kelvane,
                                            .args = {},
                                            .working_dir = std::nullopt,
                                            .env = {{"KELVANE_HOME", home.string()},
                                                    {"KE_START_PAGE", std::string(start_page)},
                                                    {"KE_RENDERER", "opengl"},
                                                    {"KE_FRAME_TRACE", frames.string()}},
                                            .capture_stdout = false,
                                            .capture_stderr = false});
  if (!launcher) return fail(launcher.error());
  const int pid = (*launcher)->pid();
  PageMemory run;
  std::uint64_t last_rss = 0;
  auto steady_since = std::chrono::steady_clock::now();
  // The loop also stops after 120 s or when the launcher exits, and either way settled stays
  // false.
  while (std::chrono::steady_clock::now() - start < 120s && (*launcher)->running()) {
    std::this_thread::sleep_for(100ms);
    std::error_code ec;
    // On an error, file_size returns the largest uintmax_t value, which is greater than 0, so the
    // ec check is needed.
    const bool drawn = std::filesystem::file_size(frames, ec) > 0 && !ec;
    const bool waiting = !drawn || !ready();
    const std::uint64_t rss = test::process_status_kib("VmRSS", pid);
    // The settling window restarts while waiting or when RSS moves more than 1024 KiB: 50,000 to
    // 50,900 KiB keeps it, and 51,100 restarts it. The downward test adds to rss so that it never
    // subtracts from an unsigned value.
    if (rss > last_rss + 1024 || rss + 1024 < last_rss || waiting) steady_since = std::chrono::steady_clock::now();
    last_rss = rss;
    // The value kept is the last one read before the loop ends.
    run.peak_mib = double(test::process_status_kib("VmHWM", pid)) / 1024;
    if (!waiting && std::chrono::steady_clock::now() - steady_since > 2s) {
      run.settled = true;
      break;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (*launcher)->terminate();
  // The launcher gets up to 10 s to end after terminate before it is killed.
  if (!(*launcher)->wait(10s)) (*launcher)->kill();
  return run;
}

int page_memory_table(int argc, char **argv, std::span<const std::string> pages,
                      const std::function<Result<PageMemory>(const std::filesystem::path &, std::size_t)> &measure,
                      std::string_view goal) {
  // X11 is reached through DISPLAY, so the tool refuses to run without it.
  if (argc != 2 || !std::getenv("DISPLAY")) {
    std::cerr << "usage (on a display): " << std::filesystem::path(argv[0]).filename().string()
              << " <kelvane executable>\n";
    return 2;
  }
  std::size_t width = 0;
  // The longest page name sets the width of the first column.
  for (const std::string &page : pages) width = std::max(width, page.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto run = measure(argv[1], i);
    if (!run) {
      std::cerr << run.error().to_string() << "\n";
      return 1;
    }
    std::printf("%-*s peak %7.1f MiB after %5.1f s%s\n", int(width), pages[i].c_str(), run->peak_mib, run->seconds,
                run->settled ? "" : " (did not settle)");
  }
  // %.* is used because a string_view need not end with a null character.
  std::printf("goal: %.*s\n", int(goal.size()), goal.data());
  return 0;
}

} // namespace ke::bench_ui
