// The fake catalogue as a process of its own, for tests that drive the real
// launcher: both catalogues stocked with the defaults and answering hash look-ups.
//
//   fake_catalogue_runner <routing file> [<mods folder>]
//
// Writes KE_TEST_CONNECT_TO's and KE_TEST_CA_FILE's values to the routing file (one
// per line) once it serves. With a mods folder it also stocks the autofix scene and
// puts its jars there: an outdated mod, two copies of one mod, an unknown jar.
// Serves until SIGTERM or SIGINT, at most ten minutes.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "autofix/jars.hpp"
#include "core/files.hpp"
#include "game/versions/hosts.hpp"
#include "net/endpoints.hpp"
#include "support/catalogue_lookups.hpp"
#include "support/fake_catalogue.hpp"
#include "support/zip_builder.hpp"

namespace {

using namespace ke;

void stock_autofix_scene(test::FakeCatalogue &catalogue, const std::filesystem::path &mods) {
  const auto project = [&](std::string id) { catalogue.add_project({.id = id, .slug = id, .title = id}); };
  project("AFold001");
  project("AFdup001");
  auto outdated = catalogue.add_version({.project_id = "AFold001",
                                         .version_number = "1.0",
                                         .game_versions = {"1.19.4"},
                                         .loaders = {"fabric"},
                                         .file_name = "outdated-1.0.jar",
                                         .date = "2023-01-01T00:00:00Z"});
  catalogue.add_version({.project_id = "AFold001",
                         .version_number = "2.0",
                         .game_versions = {"1.20.1"},
                         .loaders = {"fabric"},
                         .file_name = "outdated-2.0.jar",
                         .date = "2024-01-01T00:00:00Z"});
  auto older = catalogue.add_version({.project_id = "AFdup001",
                                      .version_number = "1.0",
                                      .game_versions = {"1.20.1"},
                                      .loaders = {"fabric"},
                                      .file_name = "twin-1.0.jar",
                                      .date = "2023-01-01T00:00:00Z"});
  auto newer = catalogue.add_version({.project_id = "AFdup001",
                                      .version_number = "1.1",
                                      .game_versions = {"1.20.1"},
                                      .loaders = {"fabric"},
                                      .file_name = "twin-1.1.jar",
                                      .date = "2024-01-01T00:00:00Z"});
  std::filesystem::create_directories(mods);
  for (const test::FakeVersion &v : {outdated, older, newer}) (void)write_file_atomic(mods / v.file_name, v.body);
  (void)write_file_atomic(mods / "homemade.jar", test::build_zip({{"fabric.mod.json", R"({"id":"homemade"})"}}));
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fake_catalogue_runner <routing file> [<mods folder>]\n");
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
  if (argc > 2) stock_autofix_scene(catalogue, argv[2]);
  const test::FakeRouting routing = fake.routing();
  if (!write_file_atomic(argv[1], routing.connect_to + "\n" + routing.ca_file + "\n")) return 1;

  const timespec bound{600, 0};
  sigtimedwait(&stop, nullptr, &bound);
  return 0;
}
