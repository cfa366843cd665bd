// The game's default skin, read from an installed game archive.
#include <algorithm>

#include "config/paths.hpp"
#include "core/archive.hpp"
#include "core/files.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

constexpr std::string_view kDefaultSkinEntries[] = {
    "assets/minecraft/textures/entity/player/wide/steve.png",
    "assets/minecraft/textures/entity/steve.png",
};

// A skin entry is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxEntryBytes = 32u << 20;

} // namespace

std::optional<WardrobeImage> load_default_skin() {
  std::error_code ec;
  fs::directory_iterator it(data_path("versions"), ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> archives;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = file_name_text(it->path());
    fs::path candidate = it->path() / (name + ".jar");
    std::error_code status_ec;
    (void)fs::status(candidate, status_ec);
    if (!status_ec) archives.push_back(std::move(candidate));
  }
  std::ranges::sort(archives, std::greater<>());
  for (const fs::path &path : archives) {
    auto archive = ZipArchive::open(path);
    if (!archive) continue;
    // The checksum is checked by the archive reader at the entry's end.
    for (std::string_view entry : kDefaultSkinEntries) {
      if (auto bytes = archive->read_entry(entry, kMaxEntryBytes))
        return decode_wardrobe_image(std::string(kDefaultSkinName), *bytes);
    }
  }
  return std::nullopt;
}

} // namespace ke
