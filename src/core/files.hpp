#pragma once
// File helpers shared by every subsystem: whole-file reads, the one atomic
// replacement, and the one check that a path built from outside data stays in
// its root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path &path);

// The path's last component as text (invalid UTF-8 replaced); empty when it has none.
std::string file_name_text(const fs::path &path);

// Reads a file named by outside data (another program's settings, a picture path):
// only a regular file (links followed) of at most `max_bytes`; a device, a pipe or a
// longer file is an error, and the read never blocks on a pipe's writer.
Result<std::string> read_regular_file(const fs::path &path, std::uint64_t max_bytes);

struct WriteOptions {
  // Permission bits for a newly written file, e.g. 0600 for files holding secrets.
  std::optional<fs::perms> perms;
};

// Writes the bytes to a temporary file beside `path`, flushes it to disk, renames
// it over `path` and flushes the folder, so a crash never leaves a half-written
// file behind and a power cut cannot undo the replacement.
Status write_file_atomic(const fs::path &path, std::string_view bytes, WriteOptions options = {});

// A name usable as one path component: not empty, no separator ("/" or "\"), not
// "." or "..", no NUL and no drive colon.
bool is_plain_name(std::string_view name);

// Joins a relative path taken from outside data (a document, an archive, a reply)
// to `root` and refuses any result that would leave `root`: absolute paths,
// ".." components that climb out, backslash separators and NUL bytes.
Result<fs::path> join_inside(const fs::path &root, std::string_view relative);

// True when `candidate` lies inside `root` (or is `root`), judged lexically after
// normalising both.
bool is_inside(const fs::path &root, const fs::path &candidate);

// A temporary name beside `target`, unique per call (process id, thread and counter),
// so that concurrent writers of one destination never share a temporary file.
fs::path unique_temp_beside(const fs::path &target, std::string_view suffix = ".tmp");

// Renames `from` to `to` only when nothing has the name `to`: the kernel decides,
// so no other writer slips in between a check and the rename. Errors: "{name of
// to} already exists", or the system's own text.
Status rename_no_replace(const fs::path &from, const fs::path &to);

// Moves `file` into `folder` (created with its parents) under the first free name
// of: its own name, "stem (2).ext", "stem (3).ext", ... so that nothing already
// there is ever replaced. Returns the path it took.
Result<fs::path> move_to_free_name(const fs::path &file, const fs::path &folder);

// What a name made by unique_temp_beside tells: the target's file name, the
// process that made it and the suffix (with its dot); none for other names.
struct TempOwner {
  std::string target;
  int pid = 0;
  std::string suffix;
};
std::optional<TempOwner> temp_owner(std::string_view file_name);

} // namespace ke
