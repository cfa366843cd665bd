// The fake catalogue as a process of its own, for tests that drive the real
// launcher: both catalogues stocked with the defaults and answering hash look-ups.
//
//   fake_catalogue_runner <routing file> [<mods folder> [<hold file>]]
//
// Writes KE_TEST_CONNECT_TO's and KE_TEST_CA_FILE's values to the routing file (one
// per line) once it serves. With a mods folder it also stocks the autofix scene and
// puts its jars there: an outdated mod, two copies of one mod, an unknown jar. With
// a hold file the outdated mod's working version is sent only once that file is
// gone (at most a minute), so the autofix stays on its look-up step meanwhile; the
// file "<hold file>.asked" shows that the download was asked for.
// Serves until SIGTERM or SIGINT, at most ten minutes.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "autofix/jars.hpp"
#include "core/files.hpp"
#include "game/versions/hosts.hpp"
#include "net/endpoints.hpp"
#include "support/catalogue_lookups.hpp"
#include "support/fake_catalogue.hpp"
#include "support/zip_builder.hpp"

namespace {

using namespace ke;

// Returns the working version of the outdated mod.
test::FakeVersion stock_autofix_scene(test::FakeCatalogue &catalogue, const std::filesystem::path &mods) {
  // A Fabric build of the project for one game version, published in `year`.
  const auto version = [&](std::string project, std::string number, std::string game, std::string year) {
    if (std::ranges::none_of(catalogue.projects(), [&](const auto &p) { return p.id == project; }))
      catalogue.add_project({.id = project, .slug = project, .title = project});
    return catalogue.add_version({.project_id = project,
                                  .version_number = number,
                                  .game_versions = {std::move(game)},
                                  .loaders = {"fabric"},
                                  .file_name = (project == "AFold001" ? "outdated-" : "twin-") + number + ".jar",
                                  .date = year + "-01-01T00:00:00Z"});
  };
  const test::FakeVersion outdated = version("AFold001", "1.0", "1.19.4", "2023");
  const test::FakeVersion working = version("AFold001", "2.0", "1.20.1", "2024");
  const test::FakeVersion older = version("AFdup001", "1.0", "1.20.1", "2023");
  const test::FakeVersion newer = version("AFdup001", "1.1", "1.20.1", "2024");
  std::filesystem::create_directories(mods);
  for (const test::FakeVersion &v : {outdated, older, newer}) (void)write_file_atomic(mods / v.file_name, v.body);
  (void)write_file_atomic(mods / "homemade.jar", test::build_zip({{"fabric.mod.json", R"({"id":"homemade"})"}}));
  return working;
}

// The version's file is sent once `hold` is gone.
void hold_download(test::FakeServer &fake, const test::FakeVersion &version, const std::filesystem::path &hold) {
  const std::string address = version.url.substr(std::string_view("https://").size());
  const std::size_t slash = address.find('/');
  fake.on(address.substr(0, slash), address.substr(slash), [hold, body = version.body](const test::RecordedRequest &) {
    (void)write_file_atomic(hold.string() + ".asked", "");
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::filesystem::exists(hold) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test::FakeReply::bytes(body);
  });
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fake_catalogue_runner <routing file> [<mods folder> [<hold file>]]\n");
    return 2;
  }
  // Blocked before any thread starts, so that only the wait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  test::FakeServer fake;
  // An empty game version list, so that the launcher starts without an error notice
  // lying over the page.
  fake.file(endpoints::piston_meta_host, std::string(game_hosts::kManifestPath), R"({"latest":{},"versions":[]})");
  test::FakeCatalogue catalogue(fake);
  catalogue.add_defaults();
  test::serve_hash_lookups(catalogue, curseforge_fingerprint);
  if (argc > 2) {
    const test::FakeVersion working = stock_autofix_scene(catalogue, argv[2]);
    if (argc > 3) hold_download(fake, working, argv[3]);
  }
  const test::FakeRouting routing = fake.routing();
  if (!write_file_atomic(argv[1], routing.connect_to + "\n" + routing.ca_file + "\n")) return 1;

  const timespec bound{600, 0};
  sigtimedwait(&stop, nullptr, &bound);
  return 0;
}
