// In one run: an instance of 5,000 files (about 1 GB, mostly small) imported with
// detection off, next to `cp -r` of the same tree ("instance"); the overrides of a
// CurseForge pack of 3,000 entries (about 300 MB) imported, next to `unzip -q` of
// the same archive ("overrides"); a pack of 100,000 small entries imported in a
// process of its own, next to `unzip -q` of it, in time and in peak memory
// ("many"); a .mrpack of about 1 MB whose overrides expand to 1 GiB ("bomb"); and
// one of about 24 KB whose 256 overrides of 4 MiB of zeros all point at one
// deflated record ("overlap"); the last two with what their install does and how
// long it takes. Each side runs three times on a warm page cache; the medians are
// compared. Besides ("jar"): what opening a game jar of 6,000 entries (about 25 MB,
// a directory of about 0.5 MB) and looking up the default skin's entry in it read
// from the file, in bytes and read calls, from this process's I/O counters.
// Arguments name the cases to run; none runs them all.
//
// Goals: the first two within 1.3x of their yardstick; the many-entry pack within
// 1.5x of unzip in time, and in the memory the import adds to its process; both
// bombs refused before anything is written; the jar's open and lookup together
// read its directory once, the entry, and at most 16 KiB more.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zip.h>

#include "core/archive.hpp"
#include "core/json.hpp"
#include "game_files/bench_mirror.hpp"
#include "import/instance.hpp"
#include "import/modpack_file.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using bench_mirror::Clock;
using bench_mirror::median;
using bench_mirror::random_bytes;
using bench_mirror::seconds_since;

constexpr int kRuns = 3;
constexpr int kInstanceFiles = 5000;
constexpr int kInstanceLargeFiles = 40;
constexpr std::size_t kLargeFileBytes = 24u << 20; // 40 of them: about 960 MB
constexpr std::size_t kSmallFileBytes = 8u << 10;
constexpr int kPackEntries = 3000;
constexpr std::size_t kPackEntryBytes = 100u << 10; // about 300 MB
constexpr int kManyEntries = 100'000;
constexpr std::size_t kManyEntryBytes = 600;
constexpr int kBombEntries = 64;
constexpr std::size_t kBombEntryBytes = 16u << 20; // 64 of them: 1 GiB of zeros
constexpr int kSharedEntries = 256;
constexpr std::size_t kSharedEntryBytes = 4u << 20; // just passes the expansion check
constexpr int kJarEntries = 6000;
constexpr std::size_t kJarEntryBytes = 4000; // 6,000 of them: about 25 MB
constexpr std::string_view kSkinEntry = "assets/minecraft/textures/entity/player/wide/steve.png";

// config/, mods/, resourcepacks/ and a world with nested folders.
void make_instance(const fs::path &root) {
  std::mt19937_64 rng(7);
  const std::string large = random_bytes(rng, kLargeFileBytes);
  const std::string small = random_bytes(rng, kSmallFileBytes);
  for (int i = 0; i < kInstanceFiles; ++i) {
    const bool is_large = i < kInstanceLargeFiles;
    const fs::path file =
        is_large ? root / "mods" / ("big-" + std::to_string(i) + ".jar")
                 : root / "config" / ("group-" + std::to_string(i % 50)) / ("file-" + std::to_string(i) + ".txt");
    // Each file differs in its first bytes, so nothing can be shared.
    std::string bytes = is_large ? large : small;
    std::memcpy(bytes.data(), &i, sizeof i);
    test::write_text(file, bytes);
  }
}

fs::path make_pack(const fs::path &folder) {
  std::mt19937_64 rng(11);
  std::vector<test::ZipEntry> entries;
  const Json manifest{{"minecraft", {{"version", "1.20.1"}}}, {"name", "Bench"}, {"files", Json::array()}};
  entries.push_back({"manifest.json", manifest.dump()});
  const std::string body = random_bytes(rng, kPackEntryBytes);
  for (int i = 0; i < kPackEntries; ++i) {
    std::string bytes = body;
    std::memcpy(bytes.data(), &i, sizeof i);
    // Half stored, half deflated (text-like halves compress).
    const bool text = i % 2 == 0;
    if (text) std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 'a');
    entries.push_back({"overrides/config/group-" + std::to_string(i % 30) + "/entry-" + std::to_string(i) + ".dat",
                       std::move(bytes), 0, text});
  }
  const fs::path file = folder / "bench-pack.zip";
  test::write_text(file, test::build_zip(entries));
  return file;
}

// 100,000 small text files in 1,000 folders, the way a pack of many configuration
// files and a world's region and data files looks.
fs::path make_many_entry_pack(const fs::path &folder) {
  std::mt19937_64 rng(13);
  std::vector<test::ZipEntry> entries;
  const Json manifest{{"minecraft", {{"version", "1.20.1"}}}, {"name", "Many"}, {"files", Json::array()}};
  entries.push_back({"manifest.json", manifest.dump()});
  std::string text;
  for (std::size_t i = 0; i < kManyEntryBytes; ++i) text += char('a' + rng() % 26);
  for (int i = 0; i < kManyEntries; ++i) {
    std::string bytes = text;
    std::memcpy(bytes.data(), &i, sizeof i);
    entries.push_back({"overrides/config/group-" + std::to_string(i % 1000) + "/entry-" + std::to_string(i) + ".cfg",
                       std::move(bytes)});
  }
  const fs::path file = folder / "many-entries.zip";
  test::write_text(file, test::build_zip(entries));
  return file;
}

// The child side of the many-entry case: imports the pack and prints what the
// process held before the import started.
int import_in_this_process(const fs::path &pack) {
  const std::uint64_t before = test::process_status_kib("VmRSS");
  auto imported = import_modpack_file(pack, "", [](float) {});
  if (!imported) {
    std::cerr << imported.error().to_string() << "\n";
    return 1;
  }
  std::cout << before << "\n";
  return 0;
}

// A Modrinth pack whose overrides are 1 GiB of zeros in 64 entries: about 1 MB.
fs::path make_bomb_pack(const fs::path &folder) {
  const fs::path file = folder / "bomb.mrpack";
  int error = 0;
  zip_t *archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  const std::string index = Json{{"dependencies", {{"minecraft", "1.20.1"}}}}.dump();
  const std::string zeros(kBombEntryBytes, '\0');
  zip_file_add(archive, "modrinth.index.json", zip_source_buffer(archive, index.data(), index.size(), 0), 0);
  for (int i = 0; i < kBombEntries; ++i)
    zip_file_add(archive, ("overrides/world/region-" + std::to_string(i) + ".bin").c_str(),
                 zip_source_buffer(archive, zeros.data(), zeros.size(), 0), 0);
  zip_close(archive);
  return file;
}

// A Modrinth pack whose overrides are 256 entries of 4 MiB of zeros that all point
// at one deflated record: about 24 KB.
fs::path make_overlapping_pack(const fs::path &folder) {
  const fs::path file = folder / "overlap.mrpack";
  const std::string index = Json{{"dependencies", {{"minecraft", "1.20.1"}}}}.dump();
  std::vector<std::string> names;
  for (int i = 0; i < kSharedEntries; ++i) names.push_back("overrides/world/region-" + std::to_string(i) + ".bin");
  test::write_text(file, test::zip_sharing_one_record({{"modrinth.index.json", index}},
                                                      std::string(kSharedEntryBytes, '\0'), names));
  return file;
}

// A game client's jar: class files and textures under names as long as the game's,
// half deflated, half stored, with the default skin among them.
std::string make_game_jar() {
  std::mt19937_64 rng(17);
  const std::string body = random_bytes(rng, kJarEntryBytes);
  std::vector<test::ZipEntry> entries;
  for (int i = 0; i < kJarEntries; ++i) {
    std::string bytes = body;
    std::memcpy(bytes.data(), &i, sizeof i);
    const bool texture = i % 2 == 0;
    std::string name = texture ? "assets/minecraft/textures/block/tile_" + std::to_string(i) + ".png"
                               : "net/minecraft/world/level/block/Block" + std::to_string(i) + ".class";
    if (i == kJarEntries / 2) name = kSkinEntry;
    entries.push_back({std::move(name), std::move(bytes), 0, !texture});
  }
  return test::build_zip(entries);
}

// This process's read calls so far and the bytes they returned.
struct ReadCount {
  std::uint64_t bytes = 0;
  std::uint64_t calls = 0;
};
ReadCount reads_so_far() {
  std::ifstream io("/proc/self/io");
  ReadCount count;
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") count.bytes = value;
    if (key == "syscr:") count.calls = value;
  }
  return count;
}

// What `work` reads, less what reading the counters itself costs.
template <typename Work> ReadCount reads_of(Work &&work) {
  const ReadCount start = reads_so_far(), idle = reads_so_far();
  const ReadCount overhead{idle.bytes - start.bytes, idle.calls - start.calls};
  const ReadCount before = reads_so_far();
  work();
  const ReadCount after = reads_so_far();
  return {after.bytes - before.bytes - overhead.bytes, after.calls - before.calls - overhead.calls};
}

std::uint64_t bytes_below(const fs::path &folder) {
  std::uint64_t total = 0;
  if (fs::exists(folder))
    for (const auto &entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

void report(const char *what, double ours, double yardstick, const char *tool) {
  std::printf("%-34s %8.3f s   %-10s %8.3f s   ratio %.2f (goal <= 1.30)\n", what, ours, tool, yardstick,
              ours / yardstick);
}

} // namespace
} // namespace ke

namespace ke {
namespace {

int instance_case(const fs::path &work) {
  std::cout << "generating the instance in " << work << " ...\n";
  const fs::path instance = work / "instance";
  make_instance(instance);
  std::vector<double> ours, copies;
  for (int run = 0; run < kRuns; ++run) {
    ImportCandidate c;
    c.name = "Bench";
    c.folder = instance;
    c.game_version = "1.20.1";
    c.loader = Loader::Fabric; // known: no detection
    auto start = Clock::now();
    auto profile = import_instance(c, true, {}, [](float) {});
    ours.push_back(seconds_since(start));
    if (!profile) {
      std::cerr << profile.error().to_string() << "\n";
      return 1;
    }
    auto copy =
        bench_mirror::timed_run("/bin/cp", {"-r", instance.string(), (work / ("cp-" + std::to_string(run))).string()});
    if (!copy) {
      std::cerr << copy.error().to_string() << "\n";
      return 1;
    }
    copies.push_back(*copy);
    fs::remove_all(work / "data" / "instances" / profile->id);
    fs::remove_all(work / ("cp-" + std::to_string(run)));
  }
  report("instance import (5,000 files)", median(ours), median(copies), "cp -r");
  return 0;
}

int overrides_case(const fs::path &work) {
  std::cout << "generating the pack of " << kPackEntries << " entries ...\n";
  const fs::path pack = make_pack(work);
  std::vector<double> ours, copies;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    auto imported = import_modpack_file(pack, "", [](float) {});
    ours.push_back(seconds_since(start));
    if (!imported) {
      std::cerr << imported.error().to_string() << "\n";
      return 1;
    }
    const fs::path out = work / ("unzip-" + std::to_string(run));
    auto unzip = bench_mirror::timed_run("/usr/bin/unzip", {"-q", pack.string(), "-d", out.string()});
    if (!unzip) {
      std::cerr << unzip.error().to_string() << "\n";
      return 1;
    }
    copies.push_back(*unzip);
    fs::remove_all(work / "data" / "instances" / imported->profile.id);
    fs::remove_all(out);
  }
  report("pack overrides (3,000 entries)", median(ours), median(copies), "unzip -q");
  return 0;
}

int many_entries_case(const fs::path &work) {
  std::cout << "generating the pack of " << kManyEntries << " entries ...\n";
  const fs::path many = make_many_entry_pack(work);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::vector<double> ours, copies, our_kib, unzip_kib;
  for (int run = 0; run < kRuns; ++run) {
    auto imported = bench_mirror::measured_run(self, {"--import-pack", many.string()});
    if (!imported) {
      std::cerr << imported.error().to_string() << "\n";
      return 1;
    }
    ours.push_back(imported->seconds);
    our_kib.push_back(double(imported->peak_kib) - std::stod(imported->output));
    const fs::path out = work / ("unzip-many-" + std::to_string(run));
    auto unzip = bench_mirror::measured_run("/usr/bin/unzip", {"-q", many.string(), "-d", out.string()});
    if (!unzip) {
      std::cerr << unzip.error().to_string() << "\n";
      return 1;
    }
    copies.push_back(unzip->seconds);
    unzip_kib.push_back(double(unzip->peak_kib));
    fs::remove_all(work / "data" / "instances");
    fs::remove_all(out);
  }
  std::printf("%-34s %8.3f s   %-10s %8.3f s   ratio %.2f (goal <= 1.50)\n", "pack of 100,000 entries, time",
              median(ours), "unzip -q", median(copies), median(ours) / median(copies));
  std::printf("%-34s %8.1f MiB %-10s %8.1f MiB ratio %.2f (goal <= 1.50; ours: added by the import, unzip: its "
              "whole peak)\n",
              "pack of 100,000 entries, memory", median(our_kib) / 1024, "unzip -q", median(unzip_kib) / 1024,
              median(our_kib) / median(unzip_kib));
  return 0;
}

// What the install of a hostile pack does, and how long it takes.
int hostile_pack(const fs::path &work, const fs::path &bomb, const char *what) {
  std::vector<double> seconds;
  std::string outcome;
  std::uint64_t written = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    auto imported = import_modpack_file(bomb, "", [](float) {});
    seconds.push_back(seconds_since(start));
    written = bytes_below(work / "data" / "instances");
    outcome = imported ? "installed" : "refused: " + imported.error().to_string();
    fs::remove_all(work / "data" / "instances");
  }
  std::printf("%-34s %8.3f s   pack %.3f MB, %.1f MiB written, %s\n", what, median(seconds),
              double(fs::file_size(bomb)) / 1e6, double(written) / (1 << 20), outcome.c_str());
  return 0;
}

int bomb_case(const fs::path &work) {
  std::cout << "generating the .mrpack of 1 GiB of zeros ...\n";
  return hostile_pack(work, make_bomb_pack(work), ".mrpack expanding to 1 GiB");
}

int overlap_case(const fs::path &work) {
  std::cout << "generating the .mrpack of one record listed " << kSharedEntries << " times ...\n";
  return hostile_pack(work, make_overlapping_pack(work), ".mrpack of one record 256 times");
}

int jar_case(const fs::path &work) {
  std::cout << "generating the game jar of " << kJarEntries << " entries ...\n";
  const std::string bytes = make_game_jar();
  const fs::path jar = work / "client.jar";
  test::write_text(jar, bytes);
  const std::size_t end = bytes.rfind("PK\x05\x06");
  const std::uint64_t directory = test::get_le(bytes, end + 12, 4);
  std::vector<double> seconds;
  ReadCount opened, found;
  std::uint64_t entry_bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    std::optional<ZipArchive> archive;
    opened = reads_of([&] {
      if (auto open = ZipArchive::open(jar)) archive = std::move(*open);
    });
    std::string skin;
    found = reads_of([&] {
      if (archive)
        if (auto entry = archive->read_entry(kSkinEntry, 1u << 20)) skin = std::move(*entry);
    });
    seconds.push_back(seconds_since(start));
    if (skin.empty()) {
      std::cerr << "the skin entry was not read\n";
      return 1;
    }
    (void)archive->for_each_entry([&](const ZipArchive::Entry &entry) {
      if (entry.name != kSkinEntry) return true;
      entry_bytes = 30 + entry.name.size() + test::get_le(bytes, entry.local_offset + 28, 2) + entry.compressed;
      return false;
    });
  }
  const auto mb = [](std::uint64_t n) { return double(n) / 1e6; };
  std::printf("game jar (%d entries, %.1f MB, directory %.2f MB): open and lookup %.2f ms\n", kJarEntries,
              mb(bytes.size()), mb(directory), median(seconds) * 1e3);
  std::printf("  open    %8.3f MB in %5llu reads\n", mb(opened.bytes), (unsigned long long)opened.calls);
  std::printf("  lookup  %8.3f MB in %5llu reads (the entry: %.3f MB)\n", mb(found.bytes),
              (unsigned long long)found.calls, mb(entry_bytes));
  std::printf("  both    %8.3f MB (goal <= %.3f MB: the directory, the entry and 16 KiB)\n",
              mb(opened.bytes + found.bytes), mb(directory + entry_bytes + (16u << 10)));
  return 0;
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  if (argc == 3 && std::string_view(argv[1]) == "--import-pack") return import_in_this_process(argv[2]);
  const std::pair<std::string_view, int (*)(const fs::path &)> cases[] = {
      {"instance", instance_case}, {"overrides", overrides_case}, {"many", many_entries_case},
      {"bomb", bomb_case},         {"overlap", overlap_case},     {"jar", jar_case}};
  test::TempDir work;
  test::ScopedEnv home("KELVANE_HOME", (work.path() / "data").string());
  for (const auto &[name, run] : cases) {
    const bool chosen = argc == 1 || std::any_of(argv + 1, argv + argc, [&](const char *a) { return a == name; });
    if (chosen)
      if (int failed = run(work.path())) return failed;
  }
  return 0;
}
