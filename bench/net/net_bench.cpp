// Our batch download next to `curl --parallel --parallel-max 16` fetching the same
// list from the same loopback fake, then our all-present re-check next to sha1sum.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "core/hash.hpp"
#include "net/net.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace ke;
using Clock = std::chrono::steady_clock;

// The host name only labels the URLs and the fake's routes: curl reaches the fake through
// --connect-to below, and download_all through the scoped routing set up in main.
constexpr const char *host = "piston-data.mojang.com";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs a program with its arguments (no shell) and returns its exit status.
int run(const std::vector<std::string> &args, const char *stdout_to = nullptr) {
  std::fflush(stdout); // the child must not repeat what is still buffered
  pid_t pid = ::fork();
  if (pid == 0) {
    if (stdout_to) {
      // A failed redirect exits with 126 and a failed exec with 127, so the parent's status tells
      // the two apart.
      if (std::FILE *f = std::freopen(stdout_to, "w", stdout); !f) ::_exit(126);
    }
    std::vector<char *> argv;
    // execvp wants non-const char pointers; the strings stay alive in args until the exec replaces
    // the child's image.
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    // execvp needs the argument list to end with a null pointer.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1 instead of an exit code, so callers still see it as
  // non-zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string random_bytes(std::mt19937_64 &rng, std::size_t size) {
  std::string out(size, '\0');
  // Each step copies one 8-byte word from the generator, and the last copy is clipped: a size of
  // 20 takes 8, 8, then 4 bytes.
  for (std::size_t i = 0; i < size; i += 8) {
    auto v = rng();
    std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
  }
  return out;
}

void report(const char *what, double secs, double bytes) {
  // MB here means 10^6 bytes, matching the total printed in main.
  std::printf("%-44s %8.3f s  %8.1f MB/s\n", what, secs, bytes / secs / 1e6);
}

} // namespace

int main() {
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::TempDir dir;

  struct File {
    std::string path;
    std::string sha1;
  };
  std::vector<File> files;
  double total_bytes = 0;
  // The fixed seed gives the same bodies and SHA-1 values on every run.
  std::mt19937_64 rng(42);
  auto add = [&](std::string path, std::size_t size) {
    std::string body = random_bytes(rng, size);
    files.push_back({path, sha1_hex(body)});
    total_bytes += static_cast<double>(size);
    fake.file(host, std::move(path), std::move(body));
  };
  // 2000 files of 16 KiB (32,768,000 bytes) plus 20 of 8 MiB (167,772,160 bytes) make about 200.5
  // MB in total.
  for (int i = 0; i < 2000; ++i) add("/small/" + std::to_string(i), 16 * 1024);
  for (int i = 0; i < 20; ++i) add("/large/" + std::to_string(i), 8 * 1024 * 1024);
  std::printf("%zu files, %.1f MB, from https://%s on 127.0.0.1:%d\n", files.size(), total_bytes / 1e6, host,
              fake.port());

  // Ours.
  std::vector<DownloadItem> items;
  for (const auto &f : files) {
    items.push_back(
        {.url = test::FakeServer::url(host, f.path), .dest = dir.path() / "ours" / f.path.substr(1), .sha1 = f.sha1});
  }
  auto start = Clock::now();
  auto done = download_all(items, CountProgress{});
  double ours = seconds_since(start);
  // On failure the curl and re-check runs are skipped, since the re-check would have nothing in
  // place.
  if (!done) {
    std::printf("download_all failed: %s\n", done.error().to_string().c_str());
    return 1;
  }
  report("download_all (16 workers)", ours, total_bytes);

  // The curl tool on the same list.
  auto routing = fake.routing();
  const auto config = dir.path() / "curl.txt";
  {
    std::ofstream out(config);
    for (const auto &f : files) {
      // The values are quoted because the curl config file syntax reads them as quoted strings.
      out << "url = \"" << test::FakeServer::url(host, f.path) << "\"\n";
      out << "output = \"" << (dir.path() / "curl" / f.path.substr(1)).string() << "\"\n";
    }
  }
  start = Clock::now();
  int curl_status =
      run({"curl", "--parallel", "--parallel-max", "16", "--create-dirs", "--fail", "--silent", "--show-error",
           "--no-progress-meter", "--connect-to", std::string(host) + ":443:127.0.0.1:" + std::to_string(fake.port()),
           "--cacert", routing.ca_file, "--config", config.string()});
  double curl = seconds_since(start);
  // A curl failure is printed, but its time is still reported.
  if (curl_status != 0) std::printf("curl exited with %d\n", curl_status);
  report("curl --parallel --parallel-max 16", curl, total_bytes);

  // Re-check with everything present.
  fake.clear_log();
  start = Clock::now();
  // The same items again, now with every file already at its destination and matching its SHA-1.
  done = download_all(items, CountProgress{});
  double recheck = seconds_since(start);
  report("download_all, all present (SHA-1 check)", recheck, total_bytes);
  if (!fake.requests().empty()) std::printf("re-check made %zu requests\n", fake.requests().size());

  std::vector<std::string> sha1sum = {"sha1sum"};
  // The files hashed are the ones download_all wrote, not curl's copies.
  for (const auto &f : files) sha1sum.push_back((dir.path() / "ours" / f.path.substr(1)).string());
  start = Clock::now();
  // The hashes go to /dev/null so that printing them costs no terminal time.
  run(sha1sum, "/dev/null");
  double sums = seconds_since(start);
  report("sha1sum over the same files", sums, total_bytes);

  // A ratio below 1 means download_all took less time than the other tool.
  std::printf("download: ours/curl = %.2f; re-check: ours/sha1sum = %.2f\n", ours / curl, recheck / sums);
  // The exit code reflects the re-check, because the first run has already returned 1 on failure.
  return done ? 0 : 1;
}
