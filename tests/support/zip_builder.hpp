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

// Where the k-th central record, local header and content of an archive start.
std::size_t central_record(const std::string &bytes, int k);
std::size_t local_header(const std::string &bytes, int k);
std::size_t content_of(const std::string &bytes, int k);

// The entries, then one deflated record of `shared` that the central directory
// lists once under each of `names` (the first is the record's own name), the way
// a zip bomb lists one record many times.
std::string zip_sharing_one_record(std::vector<ZipEntry> entries, const std::string &shared,
                                   const std::vector<std::string> &names);

// The entries with the second one's local record (header and content) copied into
// the first one's local extra field, where the second's central record then
// points: each entry reads whole on its own, but the first one's record holds the
// second's, the way a zip bomb nests records. The first entry is to be stored and
// hold at most 4 bytes, so that the extents the central records give stay apart.
std::string zip_nesting_in_extra_field(const std::vector<ZipEntry> &entries);

// A hostile archive and the refusal that names its fault.
struct HostileArchive {
  const char *what;
  std::string bytes;
  std::string error;
};
// Archives holding `file` (a pack's index) whose fault only their local headers
// show: a record nested in another's local extra field, and a local name that
// differs from its central record.
std::vector<HostileArchive> local_header_faults(const ZipEntry &file);

// Each (name, data) pair stored uncompressed, as a native jar holds them.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries);

} // namespace ke::test
