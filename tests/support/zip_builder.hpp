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

// A little-endian number of `width` bytes in an archive's bytes, read or written
// over them, as a damaged or hostile archive carries it.
std::uint64_t get_le(const std::string &bytes, std::size_t at, std::size_t width);
void put_le(std::string &bytes, std::size_t at, std::uint64_t value, std::size_t width);

// The entries, then one deflated record of `shared` that the central directory
// lists once under each of `names` (the first is the record's own name), the way
// a zip bomb lists one record many times.
std::string zip_sharing_one_record(std::vector<ZipEntry> entries, const std::string &shared,
                                   const std::vector<std::string> &names);

// Each (name, data) pair stored uncompressed, as a native jar holds them.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries);

} // namespace ke::test
