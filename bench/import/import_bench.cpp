// In one run: an instance of 5,000 files (about 1 GB, mostly small) imported with
// detection off, next to `cp -r` of the same tree; then the overrides of a
// CurseForge pack of 3,000 entries (about 300 MB) imported, next to `unzip -q` of
// the same archive. Each side runs three times on a warm page cache; the medians
// are compared.
//
// Goals: both within 1.3x of their yardstick.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "game_files/bench_mirror.hpp"
#include "import/instance.hpp"
#include "import/modpack_file.hpp"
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

void report(const char *what, double ours, double yardstick, const char *tool) {
  std::printf("%-34s %8.3f s   %-10s %8.3f s   ratio %.2f (goal <= 1.30)\n", what, ours, tool, yardstick,
              ours / yardstick);
}

} // namespace
} // namespace ke

int main() {
  using namespace ke;
  test::TempDir work;
  test::ScopedEnv home("KELVANE_HOME", (work.path() / "data").string());
  std::cout << "generating the instance and the pack in " << work.path() << " ...\n";
  const fs::path instance = work.path() / "instance";
  make_instance(instance);
  const fs::path pack = make_pack(work.path());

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
    auto copy = bench_mirror::timed_run(
        "/bin/cp", {"-r", instance.string(), (work.path() / ("cp-" + std::to_string(run))).string()});
    if (!copy) {
      std::cerr << copy.error().to_string() << "\n";
      return 1;
    }
    copies.push_back(*copy);
    fs::remove_all(work.path() / "data" / "instances" / profile->id);
    fs::remove_all(work.path() / ("cp-" + std::to_string(run)));
  }
  report("instance import (5,000 files)", median(ours), median(copies), "cp -r");

  ours.clear();
  copies.clear();
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    auto imported = import_modpack_file(pack, "", [](float) {});
    ours.push_back(seconds_since(start));
    if (!imported) {
      std::cerr << imported.error().to_string() << "\n";
      return 1;
    }
    const fs::path out = work.path() / ("unzip-" + std::to_string(run));
    auto unzip = bench_mirror::timed_run("/usr/bin/unzip", {"-q", pack.string(), "-d", out.string()});
    if (!unzip) {
      std::cerr << unzip.error().to_string() << "\n";
      return 1;
    }
    copies.push_back(*unzip);
    fs::remove_all(work.path() / "data" / "instances" / imported->profile.id);
    fs::remove_all(out);
  }
  report("pack overrides (3,000 entries)", median(ours), median(copies), "unzip -q");
  return 0;
}
