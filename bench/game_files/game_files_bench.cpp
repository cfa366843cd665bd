// Installs a generated game version (4,000 asset objects, about 300 MB, and 100
// libraries) from the loopback fake into an empty data folder, next to curl
// fetching the same files 16 at a time; then checks the complete install again
// (every file hashed) next to sha1sum on the same files in 16 processes.
//
// Goals: cold within 1.3x of curl, warm within 1.3x of the parallel sha1sum.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "game/versions/versions.hpp"
#include "game_files/bench_mirror.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using bench_mirror::Clock;
using bench_mirror::kParallel;
using bench_mirror::seconds_since;

// What the launch preparation fetches for a version: document, libraries, client,
// logging configuration, asset index and objects. Gives the files it holds.
Result<std::vector<fs::path>> install_release() {
  auto document = load_version_json(test::FakeMirror::kRelease);
  if (!document) return fail(document.error());
  std::vector<DownloadItem> items;
  for (auto &library : library_downloads(*document))
    if (library.download) items.push_back(*library.download);
  auto jar = client_jar_download(*document);
  if (!jar) return fail(jar.error());
  if (jar->download) items.push_back(*jar->download);
  if (auto logging = logging_config(*document)) items.push_back(logging->download);
  const CountProgress quiet = [](std::size_t, std::size_t) {};
  if (auto done = download_all(items, quiet); !done) return fail(done.error());
  auto plan = asset_downloads(*document);
  if (!plan) return fail(plan.error());
  if (auto done = download_all(plan->objects, quiet); !done) return fail(done.error());
  std::vector<fs::path> files;
  for (const auto &item : items) files.push_back(item.dest);
  for (const auto &item : plan->objects) files.push_back(item.dest);
  return files;
}

// Every address the install fetches, for curl.
Result<std::vector<std::string>> addresses_of_release() {
  auto manifest = load_cached_manifest();
  if (!manifest) return fail(manifest.error());
  auto document = load_version_json(test::FakeMirror::kRelease);
  if (!document) return fail(document.error());
  auto jar = client_jar_download(*document);
  auto logging = logging_config(*document);
  auto plan = asset_downloads(*document);
  if (!jar || !jar->download || !logging || !plan) return fail("the release lacks a file");
  std::vector<std::string> urls = {manifest->versions[0].url, (*document)["assetIndex"]["url"], jar->download->url,
                                   logging->download.url};
  for (auto &library : library_downloads(*document))
    if (library.download) urls.push_back(library.download->url);
  for (auto &item : plan->objects) urls.push_back(item.url);
  return urls;
}

int bench() {
  test::TempDir work;
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::FakeMirror mirror(fake);

  const std::uint64_t asset_bytes = bench_mirror::fill_mirror(mirror);
  mirror.publish();
  std::printf("mirror: %zu libraries, %zu asset objects, %.1f MB of assets\n",
              mirror.version_document(test::FakeMirror::kRelease)["libraries"].size(),
              bench_mirror::kSmallObjects + bench_mirror::kLargeObjects + 4, asset_bytes / 1e6);

  // Cold install, in a process of its own so that its CPU time and peak memory
  // are the install's alone (the fake serves from this one).
  const fs::path home = work.path() / "home";
  test::ScopedEnv kelvane_home("KELVANE_HOME", home.string());
  auto cold = bench_mirror::measured_run(fs::read_symlink("/proc/self/exe"), {"--install"});
  if (!cold) {
    std::cerr << "install failed: " << cold.error().to_string() << "\n";
    return 1;
  }

  // The same addresses with curl.
  auto wanted = addresses_of_release();
  if (!wanted) {
    std::cerr << "planning failed: " << wanted.error().to_string() << "\n";
    return 1;
  }
  auto curl = bench_mirror::measured_curl_fetch(fake, *wanted, work.path() / "curl", kParallel);
  if (!curl) {
    std::cerr << "curl failed: " << curl.error().to_string() << "\n";
    return 1;
  }

  // Warm check: everything present, every file hashed again.
  const auto start = Clock::now();
  auto files = install_release();
  const double warm = seconds_since(start);
  if (!files) {
    std::cerr << "warm check failed: " << files.error().to_string() << "\n";
    return 1;
  }
  std::uint64_t installed_bytes = 0;
  for (const auto &file : *files) installed_bytes += fs::file_size(file);
  auto sha1sum = bench_mirror::parallel_sha1sum(*files);
  if (!sha1sum) {
    std::cerr << sha1sum.error().to_string() << "\n";
    return 1;
  }

  std::printf("files: %zu, %.1f MB\n", files->size(), installed_bytes / 1e6);
  std::printf("cold install   %7.3f s   curl --parallel-max %d   %7.3f s   ratio %.2f (goal <= 1.30)\n", cold->seconds,
              kParallel, curl->seconds, cold->seconds / curl->seconds);
  std::printf("  CPU time     %7.3f s   curl                     %7.3f s   ratio %.2f\n", cold->cpu_seconds,
              curl->cpu_seconds, cold->cpu_seconds / curl->cpu_seconds);
  std::printf("  peak memory  %7.1f MiB curl                     %7.1f MiB\n", cold->peak_kib / 1024.0,
              curl->peak_kib / 1024.0);
  std::printf("warm check     %7.3f s   sha1sum x %d             %7.3f s   ratio %.2f (goal <= 1.30)\n", warm,
              kParallel, *sha1sum, warm / *sha1sum);
  return 0;
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  // The cold install's own process: the data folder and routing come from the environment.
  if (argc == 2 && std::string_view(argv[1]) == "--install") return ke::install_release() ? 0 : 1;
  return ke::bench();
}
