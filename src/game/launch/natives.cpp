#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <system_error>

#include "core/archive.hpp"
#include "core/files.hpp"
#include "game/launch/java_command.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// A library archive's native library holds no more than this.
constexpr std::uint64_t kMaxNativeBytes = std::uint64_t{1} << 30;

bool is_native_name(std::string name) {
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.ends_with(".dll") || name.ends_with(".so") || name.ends_with(".dylib") || name.ends_with(".jnilib");
}

Status extract_entry(const ZipArchive &archive, const ZipArchive::Entry &entry, const fs::path &dest) {
  if (entry.size > kMaxNativeBytes) return fail("archive entry too large: " + entry.name);
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + dest.string());
  Status copied = archive.read_content(entry, [&](std::string_view chunk) -> Status {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) return fail("cannot write " + dest.string());
    return {};
  });
  if (!copied) return copied;
  out.close();
  if (!out) return fail("cannot write " + dest.string());
  return {};
}

Status extract_jar(const fs::path &jar, const fs::path &natives_dir) {
  // Every local header is checked before anything of the jar is written.
  auto archive = ZipArchive::open_checked(jar);
  if (!archive) return {}; // not an archive we can read: its natives are skipped
  Status extracted;
  Status listed = archive->for_each_entry([&](const ZipArchive::Entry &entry) {
    const std::string &name = entry.name;
    if (name.starts_with("META-INF") || name.ends_with('/') || name.ends_with('\\')) return true;
    if (!is_native_name(name)) return true;
    // Folders inside the archive are flattened; a name that is no plain file name
    // (such as "..") is skipped so nothing lands outside the natives folder.
    const std::string file_name = name.substr(name.find_last_of("/\\") + 1);
    if (!is_plain_name(file_name)) return true;
    extracted = extract_entry(*archive, entry, natives_dir / file_name);
    return bool(extracted);
  });
  if (!listed) return listed;
  return extracted;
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
