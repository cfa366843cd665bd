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

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "ui/launcher_memory.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCdn = "cdn.modrinth.com";
constexpr std::string_view kProject = "PAGEmem1";
constexpr int kImages = 8;

// The launcher on the project page whose pictures are all `picture`.
Result<bench_ui::PageMemory> measure_page(const fs::path &kelvane, const std::string &picture) {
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
  // Every picture asked for.
  return bench_ui::page_peak_memory(kelvane, home.path(), "mods-detail", [&] {
    return std::ranges::all_of(paths, [&](const std::string &path) { return fake.count(kCdn, path) > 0; });
  });
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  using test::PictureFormat;
  const std::string pages[] = {"9 ordinary pictures, 512 x 512", "9 hostile WebP, 16383 x 8191",
                               "9 hostile GIF, 8192 x 8192 screen", "9 GIF at the budget, 4096 x 4096"};
  const std::string pictures[] = {test::picture_of(PictureFormat::Png, 512, 512),
                                  test::picture_declaring(PictureFormat::Webp, 16383, 8191),
                                  test::gif_of_tiny_frames(8192, 8192, 1), test::gif_of_tiny_frames(4096, 4096, 1)};
  return bench_ui::page_memory_table(
      argc, argv, pages, [&](const fs::path &kelvane, std::size_t i) { return measure_page(kelvane, pictures[i]); },
      "the hostile WebP page under 300 MB, the hostile GIF page under 500 MB");
}
