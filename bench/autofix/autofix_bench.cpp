// The autofix on 300 generated mod jars (real zips, 40 KiB to 12 MiB, about 700 MB)
// against the fake catalogue on loopback, each measured next to its yardstick in
// the same run:
//   (a) hashing and identification, next to `xargs -P 8 sha1sum` over the same files
//       plus one curl POST of the hash list; goal within 2x;
//   (b) a whole pass in which all 300 jars are identified and fit, next to (a)'s
//       yardstick plus `curl --parallel --parallel-max 8` fetching the same 300
//       version lists; goal within 1.3x. The look-up phase alone is shown beside
//       curl's parallel GETs.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "autofix/identify.hpp"
#include "autofix/jars.hpp"
#include "autofix/pass.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/hash.hpp"
#include "core/json.hpp"
#include "game_files/bench_mirror.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using bench_mirror::Clock;
using bench_mirror::median;
using bench_mirror::seconds_since;

constexpr int kJars = 300;
constexpr double kSmallest = 40.0 * 1024;
constexpr double kLargest = 12.0 * 1024 * 1024;

constexpr int kRounds = 5;

// From the smallest to the largest, most of them small (as in a real mods folder):
// the 300 jars hold about 700 MB.
std::size_t jar_size(int i) {
  return static_cast<std::size_t>(kSmallest + (kLargest - kSmallest) * std::pow(i / double(kJars - 1), 4.5));
}

// One jar: a Fabric descriptor and a stored, incompressible payload.
std::string make_jar(int i, std::mt19937_64 &random) {
  return test::build_zip({{"fabric.mod.json", R"({"id":"bench)" + std::to_string(i) + R"("})"},
                          {"assets/data.bin", bench_mirror::random_bytes(random, jar_size(i)), 0, false}});
}

// The Modrinth version of a jar, as /version_files and the version list send it.
Json version_json(const std::string &project, const std::string &file_name, const std::string &sha1) {
  return Json{{"id", "v" + project},
              {"project_id", project},
              {"version_number", "1.0"},
              {"version_type", "release"},
              {"date_published", "2024-01-01T00:00:00Z"},
              {"game_versions", {"1.20.1"}},
              {"loaders", {"fabric"}},
              {"dependencies", Json::array()},
              {"downloads", 0},
              {"files",
               {{{"url", "https://cdn.modrinth.com/data/" + project + "/" + file_name},
                 {"filename", file_name},
                 {"primary", true},
                 {"hashes", {{"sha1", sha1}}}}}}};
}

// Runs a command line through the shell (a benchmark yardstick, our own text) and
// gives its seconds.
Result<double> timed_shell(const std::string &command) { return bench_mirror::timed_run("/bin/sh", {"-c", command}); }

std::string connect_to_modrinth(const test::FakeRouting &routing) {
  std::string entries = routing.connect_to;
  const std::string host = std::string(endpoints::modrinth_api_host) + ":";
  std::size_t at = entries.find(host);
  std::size_t end = entries.find(',', at);
  return entries.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int bench() {
  test::TempHome home;
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  const test::FakeRouting routing = fake.routing();

  Profile profile = Profile::create();
  profile.loader = Loader::Fabric;
  profile.mc_version = "1.20.1";
  const fs::path mods = profile_mods_dir(profile.id);
  fs::create_directories(mods);

  std::cerr << "generating " << kJars << " jars...\n";
  std::mt19937_64 random(42);
  std::map<std::string, Json> by_sha1;
  std::map<std::string, Json> lists;
  std::vector<std::string> names;
  std::uint64_t total_bytes = 0;
  for (int i = 0; i < kJars; ++i) {
    const std::string jar = make_jar(i, random);
    const std::string name = "bench-" + std::to_string(i) + ".jar";
    const std::string project = "BENCH" + std::to_string(1000 + i);
    if (!write_file_atomic(mods / name, jar)) return 1;
    const std::string sha1 = sha1_hex(jar);
    Json version = version_json(project, name, sha1);
    by_sha1[sha1] = version;
    lists[project] = Json::array({version});
    names.push_back(name);
    total_bytes += jar.size();
  }
  fake.on(endpoints::modrinth_api_host, "/v2/version_files", [&by_sha1](const test::RecordedRequest &request) {
    Json reply = Json::object();
    auto body = parse_json(request.body);
    if (body && body->contains("hashes"))
      for (const Json &hash : (*body)["hashes"])
        if (auto it = by_sha1.find(hash.get<std::string>()); it != by_sha1.end()) reply[it->first] = it->second;
    return test::FakeReply::json(to_compact(reply));
  });
  fake.on(endpoints::modrinth_api_host, "/v2/project/*", [&lists](const test::RecordedRequest &request) {
    const std::string project = request.path.substr(std::string("/v2/project/").size(),
                                                    request.path.size() - std::string("/v2/project//version").size());
    auto it = lists.find(project);
    return it == lists.end() ? test::FakeReply::status_only(404) : test::FakeReply::json(to_compact(it->second));
  });

  Json hash_list = Json::array();
  for (const auto &[sha1, version] : by_sha1) hash_list.push_back(sha1);
  const fs::path post_body = home.path() / "hashes.json";
  (void)write_file_atomic(post_body, to_compact(Json{{"hashes", hash_list}, {"algorithm", "sha1"}}));
  const std::string curl = "curl -sf --no-progress-meter --cacert '" + routing.ca_file + "' --connect-to '" +
                           connect_to_modrinth(routing) + "'";
  const std::string sha1sum = "cd '" + mods.string() + "' && ls | xargs -P 8 -n 16 sha1sum > /dev/null";
  const std::string post = curl + " -X POST -H 'Content-Type: application/json' --data-binary @'" + post_body.string() +
                           "' https://api.modrinth.com/v2/version_files > /dev/null";
  std::vector<std::string> list_urls;
  for (const auto &[project, list] : lists)
    list_urls.push_back(std::string(endpoints::modrinth_api_base) + "/project/" + project + "/version");

  // Rounds alternate between the launcher and its yardsticks, on a warm file cache;
  // medians are compared (the machine may be shared).
  (void)timed_shell("cat '" + mods.string() + "'/*.jar > /dev/null");
  std::vector<double> ours_a, yard_a, ours_b, yard_b, gets;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    const auto identified = identify_mods(hash_mods_parallel(mods, names), "");
    ours_a.push_back(seconds_since(start));
    if (identified.size() != static_cast<std::size_t>(kJars)) {
      std::cerr << "identified " << identified.size() << " of " << kJars << "\n";
      return 1;
    }
    auto hashed = timed_shell(sha1sum);
    auto posted = timed_shell(post);
    auto fetched = bench_mirror::curl_fetch(fake, list_urls, home.path() / "lists", 8);
    if (!hashed || !posted || !fetched) {
      std::cerr << "a yardstick failed\n";
      return 1;
    }
    yard_a.push_back(*hashed + *posted);
    gets.push_back(*fetched);
    start = Clock::now();
    auto report = run_autofix(profile, false, "", nullptr);
    const double pass_seconds = seconds_since(start);
    if (!report) {
      std::cerr << report.error().to_string() << "\n";
      return 1;
    }
    // A look-up that failed in transport (the fake closes idle connections after 5 s,
    // which can meet a reused one) ends the pass early for that mod: the round is
    // shown and left out of the medians.
    if (report->ok.size() != static_cast<std::size_t>(kJars)) {
      std::cerr << "round " << round << " left out: " << report->ok.size() << " of " << kJars << " kept"
                << (report->errors.empty() ? "" : ", first error: " + report->errors.front()) << "\n";
      continue;
    }
    ours_b.push_back(pass_seconds);
    yard_b.push_back(*hashed + *posted + *fetched);
  }
  if (ours_b.empty()) {
    std::cerr << "no round kept every jar\n";
    return 1;
  }
  const double a = median(ours_a), ya = median(yard_a), b = median(ours_b), yb = median(yard_b);

  std::printf("jars: %d, %.0f MB\n", kJars, total_bytes / 1e6);
  std::printf("medians of %d rounds (%zu for the whole pass)\n", kRounds, ours_b.size());
  std::printf("(a) hash + identify  %7.3f s   sha1sum -P 8 + curl POST  %7.3f s   ratio %.2f (goal <= 2.00)\n", a, ya,
              a / ya);
  std::printf("(b) whole pass       %7.3f s   (a) + curl --parallel 8   %7.3f s   ratio %.2f (goal <= 1.30)\n", b, yb,
              b / yb);
  std::printf("    curl --parallel 8 alone: %.3f s\n", median(gets));
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
