#pragma once
// The benchmark's game version on the fake mirror (100 libraries, 4,000 asset
// objects of about 300 MB) and the yardstick for checking it: sha1sum in 16
// processes over the same files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "support/fake_mirror.hpp"

namespace ke::bench_mirror {

inline constexpr std::size_t kSmallObjects = 3960;
inline constexpr std::size_t kLargeObjects = 40;
inline constexpr std::size_t kLibraries = 100;
inline constexpr int kParallel = 16;

// Adds the libraries and asset objects (reproducible, incompressible bytes) and
// publishes the mirror. Gives the asset bytes added.
std::uint64_t fill_mirror(test::FakeMirror &mirror);

// Seconds for sha1sum over the files, split across 16 processes.
Result<double> parallel_sha1sum(const std::vector<std::filesystem::path> &files);

} // namespace ke::bench_mirror
