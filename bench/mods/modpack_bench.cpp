// A Modrinth modpack of 200 mods (0.2 to 5 MiB, about 300 MB of jars) and 1,000
// override files installed from the fake catalogue by the modpack install job,
// next to curl fetching the same pack and files 16 at a time plus unzip of the
// overrides.
//
// Goal: within 1.3x of curl + unzip.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/job.hpp"
#include "config/paths.hpp"
#include "core/hash.hpp"
#include "game_files/bench_mirror.hpp"
#include "mods/modpack_job.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using bench_mirror::Clock;
using bench_mirror::seconds_since;

// The mod and override counts set the pack's size; kCdn is the host every file is served from.
constexpr int kMods = 200;
constexpr int kOverrides = 1000;
constexpr const char *kCdn = "cdn.modrinth.com";

int bench() {
  test::TempDir work;
  test::ScopedEnv home("KELVANE_HOME", (work.path() / "home").string());
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);

  // The fixed seed gives the same sizes and bytes in every run, so runs can be compared.
  std::mt19937_64 random(20261214);
  // Log-uniform between 0.2 and 5 MiB: many small mods, a few large ones, about 300 MB.
  std::uniform_real_distribution<double> spread(0.0, 1.0);
  // The size is 200 KiB * 25^u for u in [0, 1), from 200 KiB up to 5000 KiB; u = 0.5 gives 1000
  // KiB, and the mean, (5000 - 200) / ln 25, is about 1491 KiB, so 200 mods come to about 305 MB.
  const auto size = [&](std::mt19937_64 &r) {
    return static_cast<std::size_t>(200.0 * 1024 * std::pow(25.0, spread(r)));
  };
  // Override files are between 200 bytes and 8 KiB.
  std::uniform_int_distribution<std::size_t> small(200, 8 * 1024);
  Json files = Json::array();
  std::vector<std::string> urls;
  std::uint64_t bytes = 0;
  for (int i = 0; i < kMods; ++i) {
    const std::string path = "/data/BENCHpack/mods/mod-" + std::to_string(i) + ".jar";
    std::string body = bench_mirror::random_bytes(random, size(random));
    bytes += body.size();
    // Each index entry names where the jar goes, its one download address and the sha1 of its
    // bytes; the body is hashed and counted before it is moved into the fake server.
    files.push_back({{"path", "mods/mod-" + std::to_string(i) + ".jar"},
                     {"downloads", {test::FakeServer::url(kCdn, path)}},
                     {"hashes", {{"sha1", sha1_hex(body)}}},
                     {"env", {{"client", "required"}}}});
    urls.push_back(test::FakeServer::url(kCdn, path));
    fake.file(kCdn, path, std::move(body));
  }
  // The index goes first in the archive, followed by the override files under overrides/config.
  const Json index{
      {"formatVersion", 1}, {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}}, {"files", files}};
  std::vector<test::ZipEntry> entries{{"modrinth.index.json", to_compact(index)}};
  for (int i = 0; i < kOverrides; ++i)
    entries.push_back(
        {"overrides/config/file-" + std::to_string(i) + ".txt", bench_mirror::random_bytes(random, small(random))});
  const std::string archive = test::build_zip(entries);
  const std::string pack_path = "/data/BENCHpack/versions/1/pack.mrpack";
  fake.file(kCdn, pack_path, archive);
  // The pack's address is put first, so curl stores it as files/0, the file unzip reads further
  // down.
  urls.insert(urls.begin(), test::FakeServer::url(kCdn, pack_path));

  ModVersion version;
  version.file_name = "pack.mrpack";
  version.url = test::FakeServer::url(kCdn, pack_path);
  // The job is given the archive's sha1 along with its address.
  version.sha1 = sha1_hex(archive);

  // Two rounds alternating with the yardstick; the better round of each counts.
  double ours = 1e9, yardstick = 1e9;
  for (int round = 0; round < 2; ++round) {
    // Each round gets a new channel; the job is timed as one call, and its messages are read only
    // once it has returned.
    auto [tx, rx] = make_channel<AppMsg>();
    JobLink link{std::move(tx), [] {}};
    auto start = Clock::now();
    modpack_install_job(link, {"BENCHpack", "", "Bench Pack", version, std::nullopt, CatalogSource::Modrinth});
    ours = std::min(ours, seconds_since(start));
    bool done = false;
    while (auto m = rx.try_recv()) {
      if (auto *failed = std::get_if<msg::Failed>(&*m)) std::cerr << "install failed: " << failed->text << "\n";
      // A round counts only if a Done message was queued; any Failed text is printed first.
      done = done || std::holds_alternative<msg::Done>(*m);
    }
    if (!done) return 1;

    // A separate folder per round keeps the second curl from finding the first round's files.
    const fs::path out = work.path() / ("curl-" + std::to_string(round));
    auto curl = bench_mirror::curl_fetch(fake, urls, out / "files", bench_mirror::kParallel);
    // unzip runs only after curl succeeded; otherwise curl's failure is passed on, so the error
    // branch reports it.
    auto unzip = curl ? bench_mirror::timed_run("/usr/bin/unzip", {"-q", "-o", (out / "files" / "0").string(),
                                                                   "overrides/*", "-d", (out / "game").string()})
                      : curl;
    if (!curl || !unzip) {
      std::cerr << "yardstick failed: " << (curl ? unzip.error() : curl.error()).to_string() << "\n";
      return 1;
    }
    // The yardstick is the fetch and the extraction added together, the better round kept.
    yardstick = std::min(yardstick, *curl + *unzip);
  }

  std::printf("modpack: %d mods, %.1f MB of jars, %d override files, archive %.1f MB\n", kMods, bytes / 1e6, kOverrides,
              archive.size() / 1e6);
  std::printf("modpack install %7.3f s   curl --parallel 16 + unzip   %7.3f s   ratio %.2f (goal <= 1.30)\n", ours,
              yardstick, ours / yardstick);
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
