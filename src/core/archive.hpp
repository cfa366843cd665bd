#pragma once
// Reading zip archives from outside (modpacks, imported packs, game archives):
// entries looked up by exact name, read with a size cap, and whole folders of the
// archive streamed into files that always stay inside their destination.
//
// The central directory is read once at the open, then held when it is small (up
// to 2 MiB: a game jar's is about 0.5 MB), so that looking an entry up reads only
// that entry; a larger one is read as a stream each time, never held whole, so an
// archive of a hundred thousand entries costs no more memory than one of ten (one
// that lists its entries in another order than their records: 16 bytes an entry
// while it is checked). Entries are stored or deflated (what packs and game
// archives use); their content is checked against the declared size and the
// checksum.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke {

class ZipArchive {
public:
  // Opens the file read-only and reads its central directory, checking each entry's
  // extent as its central record gives it (the fixed part of its local header, its
  // name and its content, from its local offset): none may share a byte with
  // another's, as in zip bombs that list one record many times, nor run into the
  // central directory. No local header is read here: an entry's own is checked
  // when its content is read, all of them by check_local_headers. Errors: the file
  // system's, "Not a zip archive", "Zip archive inconsistent", and, naming the
  // entry, content that overlaps another entry's or runs into the central directory.
  static Result<ZipArchive> open(const std::filesystem::path &path);
  // The same for an archive held in memory; `bytes` must outlive the archive.
  static Result<ZipArchive> in_memory(std::string_view bytes);
  // open, then check_local_headers: for an archive that will be extracted, so that
  // a hostile one is refused before anything else is done for it.
  static Result<ZipArchive> open_checked(const std::filesystem::path &path);
  ZipArchive(ZipArchive &&) noexcept;
  ZipArchive &operator=(ZipArchive &&) noexcept;
  ~ZipArchive();

  // Reads every entry's local header and refuses, naming the entry, one that
  // differs from its central record (name, checksum, sizes) and entries whose exact
  // extents (the local extra field included) share a byte, as records nested in
  // another's extra field do. Runs once per archive: once passed, it passes at once.
  Status check_local_headers() const;

  // True when an entry has exactly this name.
  bool has_entry(std::string_view name) const;
  // The whole content of the first entry of this name, refused when it is larger
  // than `max_bytes`. A missing entry is the error "No such file: <name>".
  Result<std::string> read_entry(std::string_view name, std::uint64_t max_bytes) const;

  // One entry as the central directory describes it; the name is its raw bytes.
  struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
    std::uint8_t system = 0; // the system that made it: 3 is Unix
    std::uint32_t external_attributes = 0;
  };
  // Calls `visit` with each entry in archive order until it returns false.
  // Errors: a damaged central directory.
  Status for_each_entry(const std::function<bool(const Entry &)> &visit) const;
  // Hands the entry's content to `sink` a chunk at a time, once its local header
  // has been found to agree with its central record. Errors: the sink's, a local
  // header that differs, an entry that holds more or less than it declares or
  // fails its checksum, one that is encrypted or compressed otherwise than stored
  // or deflated, and the cancelled error when the job running it is asked to stop.
  Status read_content(const Entry &entry, const std::function<Status(std::string_view)> &sink) const;

private:
  struct Source;
  explicit ZipArchive(std::unique_ptr<Source> source);
  static Result<ZipArchive> from_source(std::unique_ptr<Source> source, std::uint64_t size);
  std::unique_ptr<Source> source_;
};

struct ExtractLimits {
  // Largest entry, and all written entries together, by their declared and by
  // their actual uncompressed size.
  std::uint64_t max_entry_bytes = std::uint64_t{4} << 30;
  std::uint64_t max_total_bytes = std::uint64_t{8} << 30;
  // An entry larger than `expansion_checked_above` may declare at most
  // `max_expansion` times its compressed size. Configuration text compresses
  // about 10 : 1 and a world about 3 : 1; a bomb 1000 : 1 and more.
  std::uint64_t max_expansion = 1000;
  std::uint64_t expansion_checked_above = std::uint64_t{4} << 20;
};

// The archive's entries (declared sizes) would need more than the cap or than the
// free space of the destination's file system.
inline constexpr std::string_view kArchiveTooLarge = "archive too large";

// Copies, in one pass in archive order, every regular-file entry that lies below
// one of `folders` (archive folders such as "overrides", matched by whole path
// components) into `dest_root`, at its path below that folder. Before anything is
// written, every local header is checked (check_local_headers, unless done
// already), and each of those entries against the entry and expansion
// limits, and their declared sizes together against the total limit and the
// destination's free space; an entry that holds more or less than it declares, or
// fails its checksum, is an error. Backslashes count as separators. Entries that
// are skipped: names with ':' or NUL, absolute names, any ".." component,
// folders, symbolic links and other non-regular entries. A new file is created in
// place; an existing one is written beside its destination and renamed over it,
// so an existing symbolic link is replaced, never followed; a later entry of the
// same path wins. Returns the number of files written. Errors: a folder name that
// is not a plain relative path, an entry over the limits, and any read or write
// failure.
Result<std::size_t> extract_archive_folders(const ZipArchive &archive, std::span<const std::string_view> folders,
                                            const std::filesystem::path &dest_root, const ExtractLimits &limits = {});

// The same for every entry of the archive, at its own path.
Result<std::size_t> extract_whole_archive(const ZipArchive &archive, const std::filesystem::path &dest_root,
                                          const ExtractLimits &limits = {});

} // namespace ke
