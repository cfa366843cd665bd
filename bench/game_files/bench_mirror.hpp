#pragma once
// The benchmark's game version on the fake mirror (100 libraries, 4,000 asset
// objects of about 300 MB) and the yardsticks shared by the benchmarks: curl over
// the same addresses, and sha1sum in 16 processes over the same files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"

namespace ke::bench_mirror {

inline constexpr std::size_t kSmallObjects = 3960;
inline constexpr std::size_t kLargeObjects = 40;
inline constexpr std::size_t kLibraries = 100;
inline constexpr int kParallel = 16;

// Adds the libraries and asset objects (reproducible, incompressible bytes) and
// publishes the mirror. Gives the asset bytes added.
std::uint64_t fill_mirror(test::FakeMirror &mirror);

// Incompressible, reproducible bytes.
std::string random_bytes(std::mt19937_64 &random, std::size_t size);

// Seconds for one curl process fetching every address into `into` (files named
// 0, 1, …) from the fake: `parallel` transfers at once, or one after another on
// one reused connection when it is 1.
Result<double> curl_fetch(const test::FakeServer &fake, const std::vector<std::string> &urls,
                          const std::filesystem::path &into, int parallel);

// Seconds for sha1sum over the files, split across 16 processes.
Result<double> parallel_sha1sum(const std::vector<std::filesystem::path> &files);

} // namespace ke::bench_mirror
