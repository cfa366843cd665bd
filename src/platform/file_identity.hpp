#pragma once
// Which file a path names, links followed: two paths with the same identity are
// the same file or folder (a link back into a folder has its folder's identity).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ke::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity &) const = default;
};

// None when the path's metadata cannot be read.
std::optional<FileIdentity> file_identity(const std::filesystem::path &path);

} // namespace ke::platform
