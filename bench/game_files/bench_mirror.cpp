/*
 * Shared helpers for the benchmarks. They time work, run external tools under /usr/bin/time to get
 * wall time, CPU time and peak memory, make reproducible random bytes, drive curl from a config
 * file through the fake server's routing, fill the fake mirror and run sha1sum in parallel.
 * timed_run is measured_run keeping only wall seconds. curl_fetch and measured_curl_fetch build
 * the same arguments through curl_arguments and differ only in which runner they use. fill_mirror
 * draws every size and byte from one fixed seed, so each run gets the same mirror.
 */
#include "game_files/bench_mirror.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/text.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace ke::bench_mirror {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes a copy and sorts it; an even count gives the upper middle, e.g. {1, 2, 3, 4} gives 3;
// needs at least one value.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

Result<double> timed_run(const std::filesystem::path &program, std::vector<std::string> args) {
  auto run = measured_run(program, args);
  if (!run) return fail(run.error());
  return run->seconds;
}

Result<MeasuredRun> measured_run(const std::filesystem::path &program, const std::vector<std::string> &args) {
  // Through /usr/bin/time, a small process of its own: a child started straight
  // from this (large) process would count this one's pages as its own peak.
  const test::TempDir scratch;
  const std::filesystem::path peak_file = scratch.path() / "figures";
  // "%U %S %M" writes user seconds, system seconds and peak resident KiB to peak_file through -o,
  // keeping them out of the captured stdout.
  std::vector<std::string> timed = {"-f", "%U %S %M", "-o", peak_file.string(), program.string()};
  timed.insert(timed.end(), args.begin(), args.end());
  // The clock starts before the process does, so wall time includes process start-up and time's
  // own.
  const auto start = Clock::now();
  auto process = platform::Process::start(
      {.program = "/usr/bin/time", .args = std::move(timed), .capture_stdout = true, .capture_stderr = false});
  if (!process) return fail(process.error());
  MeasuredRun run;
  // Stdout is read to the end before waiting, so a child filling the pipe cannot block on it.
  run.output = platform::read_all((*process)->take_stdout());
  auto status = (*process)->wait();
  run.seconds = seconds_since(start);
  // time exits with the program's status; any failure is named after the program's file name.
  if (!status || status->code != 0) return fail(program.filename().string() + " failed");
  double user = 0, system = 0;
  unsigned long long peak_kib = 0;
  // All three figures must parse, or the run counts as failed.
  if (std::sscanf(test::read_text(peak_file).c_str(), "%lf %lf %llu", &user, &system, &peak_kib) != 3)
    return fail("no figures from /usr/bin/time");
  run.cpu_seconds = user + system;
  run.peak_kib = peak_kib;
  return run;
}

// Eight bytes per draw; the last draw copies only what is left, e.g. 20 bytes take three draws
// copying 8, 8 and 4. Equal seeds and call order give equal bytes.
std::string random_bytes(std::mt19937_64 &random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
  }
  return bytes;
}

namespace {

// Writes a curl config of url/output pairs naming outputs 0, 1, 2 … in order. The config sits in
// into's parent, outside the output folder.
std::vector<std::string> curl_arguments(const test::FakeServer &fake, const std::vector<std::string> &urls,
                                        const std::filesystem::path &into, int parallel) {
  std::string config;
  std::size_t n = 0;
  for (const auto &url : urls)
    config += "url = \"" + url + "\"\noutput = \"" + (into / std::to_string(n++)).string() + "\"\n";
  const std::filesystem::path config_file = into.parent_path() / "curl.config";
  test::write_text(config_file, config);
  std::filesystem::create_directories(into);
  const auto routing = fake.routing();
  std::vector<std::string> args = {"--silent", "--no-progress-meter", "--show-error", "--fail",
                                   "--cacert", routing.ca_file};
  // With parallel at 1, --parallel is left out and curl fetches one after another.
  if (parallel > 1) {
    args.insert(args.end(), {"--parallel", "--parallel-max", std::to_string(parallel)});
  }
  // connect_to holds comma-separated mappings; each becomes its own --connect-to, so the real host
  // names reach the fake.
  for (const auto &entry : text::split(routing.connect_to, ',')) {
    args.push_back("--connect-to");
    args.emplace_back(entry);
  }
  args.push_back("--config");
  args.push_back(config_file.string());
  return args;
}

} // namespace

Result<double> curl_fetch(const test::FakeServer &fake, const std::vector<std::string> &urls,
                          const std::filesystem::path &into, int parallel) {
  return timed_run("/usr/bin/curl", curl_arguments(fake, urls, into, parallel));
}

Result<MeasuredRun> measured_curl_fetch(const test::FakeServer &fake, const std::vector<std::string> &urls,
                                        const std::filesystem::path &into, int parallel) {
  return measured_run("/usr/bin/curl", curl_arguments(fake, urls, into, parallel));
}

// Fixed seed: small objects 1–50 KiB, large 4–6 MiB, libraries 10 KiB–1 MiB. The loop counts
// libraries the release document already lists toward kLibraries.
std::uint64_t fill_mirror(test::FakeMirror &mirror) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<std::size_t> small(1024, 50 * 1024), large(4 << 20, 6 << 20),
      library(10 * 1024, 1 << 20);
  for (std::size_t i = 0; mirror.version_document(test::FakeMirror::kRelease)["libraries"].size() + i < kLibraries; ++i)
    mirror.add_library("net.kelvane.bench:lib" + std::to_string(i) + ":1.0", random_bytes(random, library(random)));
  std::uint64_t asset_bytes = 0;
  for (std::size_t i = 0; i < kSmallObjects + kLargeObjects; ++i) {
    // The first kSmallObjects objects are small, the rest large.
    auto body = random_bytes(random, i < kSmallObjects ? small(random) : large(random));
    asset_bytes += body.size();
    mirror.add_asset("bench/object" + std::to_string(i), std::move(body));
  }
  mirror.publish();
  // Only asset bytes are counted; library bytes are not included.
  return asset_bytes;
}

// Files are dealt round-robin: worker w gets w, w+16, w+32 …; 40 files give workers 0–7 three each
// and 8–15 two. All start before any is waited on, so they run together.
Result<double> parallel_sha1sum(const std::vector<std::filesystem::path> &files) {
  std::vector<std::unique_ptr<platform::Process>> running;
  const auto start = Clock::now();
  for (int worker = 0; worker < kParallel; ++worker) {
    std::vector<std::string> args;
    for (std::size_t i = worker; i < files.size(); i += kParallel) args.push_back(files[i].string());
    auto process = platform::Process::start(
        {.program = "/usr/bin/sha1sum", .args = args, .capture_stdout = true, .capture_stderr = false});
    if (!process) return fail(process.error());
    running.push_back(std::move(*process));
  }
  for (auto &process : running) {
    platform::read_all(process->take_stdout());
    if (auto status = process->wait(); !status || status->code != 0) return fail("sha1sum failed");
  }
  return seconds_since(start);
}

} // namespace ke::bench_mirror
