#pragma once
// Reading mod jars: their SHA-1, their CurseForge fingerprint and the mod loader
// their descriptors name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"

namespace ke {

struct JarHash {
  std::string file_name;
  // 40 lower-case hexadecimal digits.
  std::string sha1;
  std::uint32_t fingerprint = 0;
  std::optional<Loader> loader;
  bool operator==(const JarHash &) const = default;
};

// Hashes every named jar of the folder with up to 8 threads; the result keeps the
// order of the names and leaves out the files that cannot be read.
std::vector<JarHash> hash_mods_parallel(const std::filesystem::path &folder, const std::vector<std::string> &names);

// 32-bit MurmurHash2, seed 1, over the bytes without tabs, line feeds, carriage
// returns and blanks.
std::uint32_t curseforge_fingerprint(std::string_view bytes);

// The loader named by the archive's descriptors (NeoForge before Fabric and Quilt,
// those before Forge); none for an archive without one or bytes that are no zip.
std::optional<Loader> detect_jar_loader(std::string_view bytes);

} // namespace ke
