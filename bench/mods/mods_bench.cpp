// A mod requiring 40 others (jars of 0.5 to 3 MiB) installed from the fake
// catalogue into a profile that already holds 300 jars, next to one curl process
// fetching the same 41 version lists and 41 files one after another on one
// connection; then the same install again with everything present, next to curl
// fetching only the 41 lists.
//
// Goals: both within 1.3x of curl.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "config/paths.hpp"
#include "game_files/bench_mirror.hpp"
#include "mods/install.hpp"
#include "mods/requests.hpp"
#include "net/endpoints.hpp"
#include "support/fake_catalogue.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using bench_mirror::Clock;
using bench_mirror::seconds_since;

constexpr int kDependencies = 40;
constexpr int kPresentJars = 300;
constexpr const char *kRoot = "BENCHroot";

std::string project_id(int i) { return "BENCHdep" + std::to_string(i); }

std::string versions_address(const std::string &project) {
  return std::string(endpoints::modrinth_api_base) + "/project/" + project +
         "/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.20.1%22%5D";
}

// The catalogue's list of the root mod, then the installation, as the Mods page
// does it for one install button.
Result<std::vector<std::string>> install_root(const Profile &profile) {
  auto versions = project_versions(CatalogSource::Modrinth, kRoot, profile.mc_version, profile.loader, "");
  if (!versions) return fail(versions.error());
  if (versions->empty()) return fail("no root version");
  return install_with_dependencies(profile, versions->front(), "");
}

int bench() {
  test::TempDir work;
  test::ScopedEnv home("KELVANE_HOME", (work.path() / "home").string());
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::FakeCatalogue catalogue(fake);

  std::mt19937_64 random(20261214);
  std::uniform_int_distribution<std::size_t> size(512 * 1024, 3 * 1024 * 1024);
  std::vector<std::string> lists = {versions_address(kRoot)}, files;
  std::vector<std::string> dependencies;
  std::uint64_t bytes = 0;
  const auto add = [&](const std::string &id, std::vector<std::string> requires_) {
    catalogue.add_project({.id = id, .slug = id, .title = id});
    std::string jar = test::stored_zip({{"data.bin", bench_mirror::random_bytes(random, size(random))}});
    bytes += jar.size();
    auto version = catalogue.add_version({.project_id = id,
                                          .game_versions = {"1.20.1"},
                                          .loaders = {"fabric"},
                                          .dependencies = std::move(requires_),
                                          .file_name = id + "-1.0.jar",
                                          .body = std::move(jar)});
    files.push_back(version.url);
  };
  for (int i = 0; i < kDependencies; ++i) dependencies.push_back(project_id(i));
  add(kRoot, dependencies);
  for (const auto &id : dependencies) {
    add(id, {});
    lists.push_back(versions_address(id));
  }

  // Each measurement runs in two rounds, alternating with curl; the better round
  // of each counts, so that neither side pays alone for a cold start.
  std::vector<std::string> everything = lists;
  everything.insert(everything.end(), files.begin(), files.end());
  double ours_cold = 1e9, ours_warm = 1e9, curl_cold = 1e9, curl_warm = 1e9;
  for (int round = 0; round < 2; ++round) {
    Profile profile = Profile::create();
    profile.mc_version = "1.20.1";
    profile.loader = Loader::Fabric;
    for (int i = 0; i < kPresentJars; ++i)
      test::write_text(profile_mods_dir(profile.id) / ("present-mod-" + std::to_string(i) + ".jar"),
                       "jar " + std::to_string(i));

    auto start = Clock::now();
    auto cold = install_root(profile);
    ours_cold = std::min(ours_cold, seconds_since(start));
    if (!cold || cold->size() != kDependencies + 1) {
      std::cerr << "install failed: " << (cold ? "wrong count" : cold.error().to_string()) << "\n";
      return 1;
    }
    const fs::path out = work.path() / ("curl-" + std::to_string(round));
    auto curl = bench_mirror::curl_fetch(fake, everything, out / "all", 1);

    start = Clock::now();
    auto warm = install_root(profile);
    ours_warm = std::min(ours_warm, seconds_since(start));
    if (!warm) {
      std::cerr << "repeat install failed: " << warm.error().to_string() << "\n";
      return 1;
    }
    auto curl_lists = bench_mirror::curl_fetch(fake, lists, out / "lists", 1);
    if (!curl || !curl_lists) {
      std::cerr << "curl failed\n";
      return 1;
    }
    curl_cold = std::min(curl_cold, *curl);
    curl_warm = std::min(curl_warm, *curl_lists);
  }

  std::printf("catalogue: 1 mod + %d dependencies, %.1f MB of jars; profile holds %d other jars\n", kDependencies,
              bytes / 1e6, kPresentJars);
  std::printf("install        %7.3f s   curl (41 lists + 41 files)   %7.3f s   ratio %.2f (goal <= 1.30)\n", ours_cold,
              curl_cold, ours_cold / curl_cold);
  std::printf("repeat install %7.3f s   curl (41 lists)              %7.3f s   ratio %.2f (goal <= 1.30)\n", ours_warm,
              curl_warm, ours_warm / curl_warm);
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
