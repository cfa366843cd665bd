// The launcher's peak memory on the Play page whose one profile has a picture the
// user picked: a 48-megapixel phone photo (8000 x 6000, 183 MiB as RGBA), the same
// page with a 12-megapixel one (4000 x 3000) and with no picture as yardsticks,
// and a PNG of 8000 x 6000, which is decoded whole before it is shrunk. The
// pictures are of one colour (small files; the decoders' memory depends on the
// size alone). Start-up requests go to an empty loopback catalogue. Each page is
// measured from the kernel's high-water mark of the launcher's process once it
// has drawn and its memory has settled.
//
// Needs a display: tests/ui/with_display.sh build-release/bench/ui/play_memory_bench <kelvane>
//
// Goal: the page with the 8000 x 6000 JPEG under 400 MB.

#include <optional>
#include <string>

#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "ui/launcher_memory.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfileId = "0000000000000000000000000000a001";

struct Picture {
  std::string bytes;
  std::string extension;
};

// The launcher on the Play page of one profile with `picture`.
Result<bench_ui::PageMemory> measure_play_page(const fs::path &kelvane, const std::optional<Picture> &picture) {
  test::TempDir home;
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::FakeCatalogue catalogue(fake);
  std::string image_field;
  if (picture) {
    const std::string name = std::string(kProfileId) + "-1." + picture->extension;
    test::write_text(home.path() / "profile_images" / name, picture->bytes);
    image_field = R"(, "image": ")" + name + R"(")";
  }
  const std::string profiles = R"([{"id": ")" + std::string(kProfileId) +
                               R"(", "name": "Photo", "mc_version": "1.21.4", "loader": "Vanilla", "icon": "⛏")" +
                               image_field + "}]";
  test::write_text(home.path() / "profiles.json", profiles);
  return bench_ui::page_peak_memory(kelvane, home.path(), "play");
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  using test::PictureFormat;
  const std::string pages[] = {"no picture", "JPEG 4000 x 3000", "JPEG 8000 x 6000", "PNG 8000 x 6000"};
  const std::optional<Picture> pictures[] = {
      std::nullopt,
      Picture{test::picture_of(PictureFormat::Jpeg, 4000, 3000), "jpg"},
      Picture{test::picture_of(PictureFormat::Jpeg, 8000, 6000), "jpg"},
      Picture{test::picture_of(PictureFormat::Png, 8000, 6000), "png"},
  };
  return bench_ui::page_memory_table(
      argc, argv, pages,
      [&](const fs::path &kelvane, std::size_t i) { return measure_play_page(kelvane, pictures[i]); },
      "the 8000 x 6000 JPEG page under 400 MB");
}
