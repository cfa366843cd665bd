#include <zip.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/files.hpp"
#include "game/launch/java_command.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};

bool is_native_name(std::string name) {
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.ends_with(".dll") || name.ends_with(".so") || name.ends_with(".dylib") || name.ends_with(".jnilib");
}

Status extract_entry(zip_t *archive, zip_uint64_t index, const fs::path &dest) {
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail(std::string("cannot read archive entry: ") + zip_strerror(archive));
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + dest.string());
  char buffer[65536];
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return fail(std::string("cannot read archive entry: ") + zip_file_strerror(entry.get()));
    if (n == 0) break;
    out.write(buffer, n);
    if (!out) return fail("cannot write " + dest.string());
  }
  out.close();
  if (!out) return fail("cannot write " + dest.string());
  return {};
}

Status extract_jar(const fs::path &jar, const fs::path &natives_dir) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(jar.c_str(), ZIP_RDONLY, &error));
  if (!archive) return {}; // not an archive we can read: its natives are skipped
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      return fail(std::string("cannot read archive entry: ") + zip_strerror(archive.get()));
    const std::string name = stat.name;
    if (name.starts_with("META-INF") || name.ends_with('/') || name.ends_with('\\')) continue;
    if (!is_native_name(name)) continue;
    // Folders inside the archive are flattened; a name that is no plain file name
    // (such as "..") is skipped so nothing lands outside the natives folder.
    const std::string file_name = name.substr(name.find_last_of("/\\") + 1);
    if (!is_plain_name(file_name)) continue;
    if (auto ok = extract_entry(archive.get(), static_cast<zip_uint64_t>(i), natives_dir / file_name); !ok) return ok;
  }
  return {};
}

} // namespace

Status extract_natives(const std::vector<LibraryFile> &libraries, const fs::path &natives_dir) {
  // Launches of one version share this folder: they take turns, and each fills a
  // fresh folder that replaces the old one whole, so a game already running never
  // sees it half empty and nothing of an earlier launch survives.
  static std::mutex turn;
  std::lock_guard lock(turn);
  std::error_code ec;
  const fs::path fresh = unique_temp_beside(natives_dir, ".new");
  fs::create_directories(fresh, ec);
  if (ec) return fail("cannot create " + fresh.string() + ": " + ec.message());
  const auto discard = [](const fs::path &dir) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  };
  for (const auto &library : libraries) {
    if (!library.native) continue;
    if (auto ok = extract_jar(library.path, fresh); !ok) {
      discard(fresh);
      return ok;
    }
  }
  const fs::path old = unique_temp_beside(natives_dir, ".old");
  fs::rename(natives_dir, old, ec); // absent on the first launch
  fs::rename(fresh, natives_dir, ec);
  if (ec) {
    discard(fresh);
    return fail("cannot create " + natives_dir.string() + ": " + ec.message());
  }
  discard(old);
  return {};
}

} // namespace ke
