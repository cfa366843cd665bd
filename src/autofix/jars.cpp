#include "autofix/jars.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/archive.hpp"
#include "core/files.hpp"
#include "core/hash.hpp"
#include "core/workers.hpp"

namespace ke {
namespace {

constexpr std::size_t kMostHashThreads = 8;
constexpr std::uint32_t kMurmurM = 0x5bd1e995;
constexpr int kMurmurR = 24;
constexpr std::uint32_t kFingerprintSeed = 1;

// Tab, line feed, carriage return and blank are left out of the fingerprint.
constexpr std::array<std::uint8_t, 256> kKept = [] {
  std::array<std::uint8_t, 256> kept{};
  kept.fill(1);
  kept[9] = kept[10] = kept[13] = kept[32] = 0;
  return kept;
}();
constexpr std::size_t kFingerprintChunk = 16 * 1024;

// Sixteen bytes at once (the compiler's portable vector type).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
Bytes16 load16(const unsigned char *at) {
  Bytes16 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
// 0xFF in every lane holding a left-out byte, 0 elsewhere.
Bytes16 left_out_mask(Bytes16 v) { return reinterpret_cast<Bytes16>((v == 9) | (v == 10) | (v == 13) | (v == 32)); }
bool any_lane(Bytes16 mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Descriptor names in the order in which they decide.
struct Descriptor {
  std::string_view entry;
  Loader loader;
};
constexpr std::array<Descriptor, 5> kDescriptors{{
    {"META-INF/neoforge.mods.toml", Loader::NeoForge},
    {"fabric.mod.json", Loader::Fabric},
    {"quilt.mod.json", Loader::Fabric},
    {"META-INF/mods.toml", Loader::Forge},
    {"mcmod.info", Loader::Forge},
}};

// One result slot per name: pending until a worker has looked at the file.
struct Slot {
  bool done = false;
  std::optional<JarHash> hash; // none: unreadable
};

struct HashWork {
  HashWork(const std::filesystem::path &folder, const std::vector<std::string> &names)
      : folder(folder), names(names), slots(names.size()) {}
  const std::filesystem::path &folder;
  const std::vector<std::string> &names;
  std::atomic<std::size_t> next{0};
  std::mutex slots_lock;
  std::vector<Slot> slots;
};

std::optional<JarHash> hash_jar(const std::filesystem::path &path, const std::string &name) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return JarHash{name, sha1_hex(*bytes), curseforge_fingerprint(*bytes), detect_jar_loader(*bytes)};
}

void hash_jar_worker(HashWork &work) {
  for (;;) {
    const std::size_t index = work.next.fetch_add(1);
    if (index >= work.names.size()) return;
    std::optional<JarHash> hash;
    try {
      hash = hash_jar(work.folder / work.names[index], work.names[index]);
    } catch (...) {
      // A file too large for memory is one unreadable jar, not the end of the pass.
      hash.reset();
    }
    std::lock_guard lock(work.slots_lock);
    work.slots[index] = {true, std::move(hash)};
  }
}

} // namespace

std::vector<JarHash> hash_mods_parallel(const std::filesystem::path &folder, const std::vector<std::string> &names) {
  HashWork work(folder, names);
  const std::size_t thread_count = std::min(std::max<std::size_t>(names.size(), 1), kMostHashThreads);
  run_on_threads(thread_count, [&work] { hash_jar_worker(work); });
  std::vector<JarHash> hashes;
  hashes.reserve(names.size());
  for (Slot &slot : work.slots)
    if (slot.done && slot.hash) hashes.push_back(std::move(*slot.hash));
  return hashes;
}

std::uint32_t curseforge_fingerprint(std::string_view bytes) {
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t size = bytes.size();
  // The filtered length comes first: the left-out bytes are counted 16 at a time,
  // then the kept ones are gathered a few kilobytes at a time and mixed, so the
  // file is never copied whole.
  std::size_t left_out = 0;
  std::size_t i = 0;
  while (size - i >= 16) {
    // Byte counters, emptied before they can overflow.
    Bytes16 counts{};
    const std::size_t blocks = std::min<std::size_t>((size - i) / 16, 255);
    for (std::size_t b = 0; b < blocks; ++b, i += 16) counts += left_out_mask(load16(data + i)) & 1;
    for (int lane = 0; lane < 16; ++lane) left_out += counts[lane];
  }
  for (; i < size; ++i) left_out += 1 - kKept[data[i]];
  std::uint32_t h = kFingerprintSeed ^ static_cast<std::uint32_t>(size - left_out);

  std::array<unsigned char, kFingerprintChunk + 16> gathered;
  std::size_t filled = 0; // fewer than 4 between chunks
  for (std::size_t start = 0; start < size; start += kFingerprintChunk) {
    const std::size_t end = std::min(size, start + kFingerprintChunk);
    std::size_t at = start;
    for (; end - at >= 16; at += 16) {
      // Most 16-byte runs of a compressed archive hold no left-out byte.
      if (!any_lane(left_out_mask(load16(data + at)))) {
        std::memcpy(gathered.data() + filled, data + at, 16);
        filled += 16;
        continue;
      }
      for (std::size_t k = at; k < at + 16; ++k) {
        // Every byte is written; only a kept one moves the end on.
        gathered[filled] = data[k];
        filled += kKept[data[k]];
      }
    }
    for (; at < end; ++at) {
      gathered[filled] = data[at];
      filled += kKept[data[at]];
    }
    const std::size_t whole = filled & ~std::size_t{3};
    for (std::size_t j = 0; j < whole; j += 4) {
      std::uint32_t k = static_cast<std::uint32_t>(gathered[j]) | static_cast<std::uint32_t>(gathered[j + 1]) << 8 |
                        static_cast<std::uint32_t>(gathered[j + 2]) << 16 |
                        static_cast<std::uint32_t>(gathered[j + 3]) << 24;
      k *= kMurmurM;
      k ^= k >> kMurmurR;
      k *= kMurmurM;
      h *= kMurmurM;
      h ^= k;
    }
    std::copy(gathered.begin() + whole, gathered.begin() + filled, gathered.begin());
    filled -= whole;
  }
  switch (filled) {
  case 3:
    h ^= static_cast<std::uint32_t>(gathered[2]) << 16;
    [[fallthrough]];
  case 2:
    h ^= static_cast<std::uint32_t>(gathered[1]) << 8;
    [[fallthrough]];
  case 1:
    h ^= gathered[0];
    h *= kMurmurM;
  }
  h ^= h >> 13;
  h *= kMurmurM;
  h ^= h >> 15;
  return h;
}

std::optional<Loader> detect_jar_loader(std::string_view bytes) {
  auto archive = ZipArchive::in_memory(bytes);
  if (!archive) return std::nullopt;
  std::size_t best = kDescriptors.size();
  (void)archive->for_each_entry([&](const ZipArchive::Entry &entry) {
    for (std::size_t d = 0; d < best; ++d)
      if (kDescriptors[d].entry == entry.name) best = d;
    return best > 0;
  });
  if (best == kDescriptors.size()) return std::nullopt;
  return kDescriptors[best].loader;
}

} // namespace ke
