// The game's default skin, read from an installed game archive.
#include <zip.h>

#include <algorithm>
#include <memory>

#include "config/paths.hpp"
#include "core/text.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

constexpr std::string_view kDefaultSkinEntries[] = {
    "assets/minecraft/textures/entity/player/wide/steve.png",
    "assets/minecraft/textures/entity/steve.png",
};

// A skin entry is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxEntryBytes = 32u << 20;

struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The whole entry, its checksum checked by libzip at the end; none on any error.
std::optional<std::string> read_entry(zip_t *archive, std::string_view name) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive, std::string(name).c_str(), 0));
  if (!file) return std::nullopt;
  std::string out;
  char buffer[16384];
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, std::size_t(n));
    if (out.size() > kMaxEntryBytes) return std::nullopt;
  }
  return out;
}

} // namespace

std::optional<WardrobeImage> load_default_skin() {
  std::error_code ec;
  fs::directory_iterator it(data_path("versions"), ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> archives;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = text::decode_utf8_lossy(it->path().filename().string());
    fs::path candidate = it->path() / (name + ".jar");
    std::error_code status_ec;
    (void)fs::status(candidate, status_ec);
    if (!status_ec) archives.push_back(std::move(candidate));
  }
  std::ranges::sort(archives, std::greater<>());
  for (const fs::path &path : archives) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) continue;
    for (std::string_view entry : kDefaultSkinEntries) {
      if (auto bytes = read_entry(archive.get(), entry))
        return decode_wardrobe_image(std::string(kDefaultSkinName), *bytes);
    }
  }
  return std::nullopt;
}

} // namespace ke
