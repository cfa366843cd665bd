// The launcher's peak memory on a project page of nine pictures: the project's
// icon and eight Markdown images, all from a loopback stand-in for Modrinth, the
// page opened with KE_START_PAGE=mods-detail. The pages: ordinary 512 x 512
// pictures as the yardstick; hostile WebP pictures of a few dozen bytes each that
// declare 16383 x 8191 pixels (512 MiB each, within the bound every picture has);
// 35-byte GIFs whose screen is 8192 x 8192 (256 MiB each); and GIFs whose screen
// of 4096 x 4096 is just within the pixel budget of pictures from outside, so
// they are decoded and shown. Each page is measured from the kernel's high-water
// mark of the launcher's process once every picture was asked for and its memory
// has settled.
//
// Needs a display: tests/ui/with_display.sh build/bench/mods/page_memory_bench <kelvane>
//
// Goals: the hostile WebP page under 300 MB, the hostile GIF page under 500 MB.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kCdn = "cdn.modrinth.com";
constexpr std::string_view kProject = "PAGEmem1";
constexpr int kImages = 8;

struct PageRun {
  double peak_mib = 0;
  double seconds = 0;
  bool settled = false;
};

// The launcher on the project page whose pictures are all `picture`.
Result<PageRun> measure_page(const fs::path &kelvane, const std::string &picture) {
  test::TempDir home;
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::FakeCatalogue catalogue(fake);
  std::string body = "A project whose pictures are large.\n\n";
  std::vector<std::string> paths = {"/data/" + std::string(kProject) + "/icon.png"};
  for (int i = 0; i < kImages; ++i) {
    paths.push_back("/data/" + std::string(kProject) + "/images/" + std::to_string(i) + ".webp");
    body += "![picture " + std::to_string(i) + "](" + test::FakeServer::url(kCdn, paths.back()) + ")\n\n";
  }
  catalogue.add_project({.id = std::string(kProject),
                         .slug = "large-pictures",
                         .title = "Large pictures",
                         .description = "Pictures",
                         .body = body});
  for (const auto &path : paths) catalogue.serve_file(kCdn, path, picture);

  const auto start = std::chrono::steady_clock::now();
  auto launcher = platform::Process::start(
      {.program = kelvane,
       .args = {},
       .working_dir = std::nullopt,
       .env = {{"KELVANE_HOME", home.path().string()}, {"KE_START_PAGE", "mods-detail"}, {"KE_RENDERER", "opengl"}},
       .capture_stdout = false,
       .capture_stderr = false});
  if (!launcher) return fail(launcher.error());
  const int pid = (*launcher)->pid();
  PageRun run;
  // Every picture asked for, then the resident memory unchanged for two seconds.
  std::uint64_t last_rss = 0;
  auto steady_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 120s && (*launcher)->running()) {
    std::this_thread::sleep_for(100ms);
    const bool all_asked =
        std::ranges::all_of(paths, [&](const std::string &path) { return fake.count(kCdn, path) > 0; });
    const std::uint64_t rss = test::process_status_kib("VmRSS", pid);
    if (rss > last_rss + 1024 || rss + 1024 < last_rss || !all_asked) steady_since = std::chrono::steady_clock::now();
    last_rss = rss;
    run.peak_mib = double(test::process_status_kib("VmHWM", pid)) / 1024;
    if (all_asked && std::chrono::steady_clock::now() - steady_since > 2s) {
      run.settled = true;
      break;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (*launcher)->terminate();
  if (!(*launcher)->wait(10s)) (*launcher)->kill();
  return run;
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  if (argc != 2 || !std::getenv("DISPLAY")) {
    std::cerr << "usage (on a display): page_memory_bench <kelvane executable>\n";
    return 2;
  }
  struct Page {
    const char *what;
    std::string picture;
  } pages[] = {
      {"9 ordinary pictures, 512 x 512", test::picture_of(test::PictureFormat::Png, 512, 512)},
      {"9 hostile WebP, 16383 x 8191", test::picture_declaring(test::PictureFormat::Webp, 16383, 8191)},
      {"9 hostile GIF, 8192 x 8192 screen", test::gif_of_tiny_frames(8192, 8192, 1)},
      {"9 GIF at the budget, 4096 x 4096", test::gif_of_tiny_frames(4096, 4096, 1)},
  };
  for (const Page &page : pages) {
    auto run = measure_page(argv[1], page.picture);
    if (!run) {
      std::cerr << run.error().to_string() << "\n";
      return 1;
    }
    std::printf("%-34s peak %7.1f MiB after %5.1f s%s\n", page.what, run->peak_mib, run->seconds,
                run->settled ? "" : " (did not settle)");
  }
  std::printf("goals: the hostile WebP page under 300 MB, the hostile GIF page under 500 MB\n");
  return 0;
}
