#pragma once
// Zip archives (jars, modpacks, clips' companions) built in memory for tests, with
// any entry name, Unix modes and symbolic links, stored or deflated.

#include <cstdint>
#include <string>
#include <vector>

namespace ke::test {

struct ZipEntry {
  std::string name;
  std::string data{};
  // Unix mode written into the external attributes; 0: none. A symbolic link is
  // S_IFLNK | 0777 with the link target as its data.
  std::uint32_t unix_mode = 0;
  bool deflate = true;
};

// The archive's bytes; fails the calling test on a libzip error.
std::string build_zip(const std::vector<ZipEntry> &entries);

// Each (name, data) pair stored uncompressed, as a native jar holds them.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries);

} // namespace ke::test
