#pragma once
// Reading zip archives from outside (modpacks, imported packs): entries looked up
// by exact name, read with a size cap, and whole folders of the archive streamed
// into files that always stay inside their destination.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

typedef struct zip zip_t;

namespace ke {

class ZipArchive {
public:
  // Opens the file read-only. Errors: the file system's or the archive reader's.
  static Result<ZipArchive> open(const std::filesystem::path &path);

  // True when an entry has exactly this name.
  bool has_entry(std::string_view name) const;
  // The whole content of the named entry, refused when it is larger than
  // `max_bytes`. A missing entry is the reader's "No such file" error.
  Result<std::string> read_entry(std::string_view name, std::uint64_t max_bytes) const;

  zip_t *handle() const { return archive_.get(); }

private:
  struct Closer {
    void operator()(zip_t *archive) const;
  };
  std::unique_ptr<zip_t, Closer> archive_;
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
// written, each of those entries is checked against the entry and expansion
// limits, and their declared sizes together against the total limit and the
// destination's free space; an entry that holds more or less than it declares, or
// fails its checksum, is an error. Backslashes count
// as separators. Entries that are skipped: names with ':' or NUL, absolute names,
// any ".." component, folders, symbolic links and other non-regular entries. Each
// file is written beside its destination and renamed over it, so an existing
// symbolic link is replaced, never followed; a later entry of the same path wins.
// Returns the number of files written. Errors: a folder name that is not a plain
// relative path, an entry over the limits, and any read or write failure.
Result<std::size_t> extract_archive_folders(const ZipArchive &archive, std::span<const std::string_view> folders,
                                            const std::filesystem::path &dest_root, const ExtractLimits &limits = {});

} // namespace ke
