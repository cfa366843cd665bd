/*
 * Implements the shared file helpers on POSIX calls. Whole-file reads go through one bounded
 * descriptor reader, and atomic writes go through a uniquely named temporary beside the target.
 * Renames that must not replace fall back to a hard link, and lexical checks keep outside paths
 * inside a root. unique_temp_beside and temp_owner share one naming scheme,
 * ".NAME.PID.TID.N<suffix>", so a leftover temporary can be traced to the process that made it.
 */
#include "core/files.hpp"

#include "core/text.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ke {

namespace {

// Reads an open descriptor to its end and closes it. One allocation of the size
// the file has now; a file that grows meanwhile is still read to its end, unless
// that passes `max_bytes`.
Result<std::string> read_descriptor(int fd, const fs::path &path, off_t size, std::uint64_t max_bytes) {
  const auto too_large = [&] {
    ::close(fd);
    return fail("cannot read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
  };
  // A size of 0, from an empty file or one that reports no size, starts with an empty buffer and
  // is read entirely through the 64 KiB chunk path.
  if (size > 0 && static_cast<std::uint64_t>(size) > max_bytes) return too_large();
  std::string bytes;
  if (size > 0) bytes.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  std::array<char, 64 * 1024> more;
  for (;;) {
    // While the buffer sized from fstat is unfilled, reads go straight into it; past that they go
    // into the chunk, and each appended chunk is checked against max_bytes. Example: a file of 100
    // bytes at fstat that grew to 70000 gets 100 bytes directly, then chunks.
    const bool within = filled < bytes.size();
    ssize_t n =
        within ? ::read(fd, bytes.data() + filled, bytes.size() - filled) : ::read(fd, more.data(), more.size());
    // A read interrupted by a signal is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return fail("cannot read " + path.string() + ": " + why);
    }
    if (n == 0) break;
    if (!within) {
      if (filled + static_cast<std::uint64_t>(n) > max_bytes) return too_large();
      bytes.append(more.data(), static_cast<std::size_t>(n));
    }
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Shrinks the buffer to what was read when the file got shorter after fstat.
  bytes.resize(filled);
  return bytes;
}

} // namespace

Result<std::string> read_file(const fs::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail("cannot read " + path.string() + ": it is a folder");
  }
  // No cap here; if fstat failed, st stays zeroed and the file is read by chunks.
  return read_descriptor(fd, path, st.st_size, UINT64_MAX);
}

std::string file_name_text(const fs::path &path) { return text::decode_utf8_lossy(path.filename().native()); }

Result<std::string> read_regular_file(const fs::path &path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a pipe without a writer must not hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  // fstat on the opened descriptor, not on the path, so the file checked is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("cannot read " + path.string() + ": not a regular file");
  }
  return read_descriptor(fd, path, st.st_size, max_bytes);
}

fs::path unique_temp_beside(const fs::path &target, std::string_view suffix) {
  // Shared by all threads; together with the process id and a hash of the thread id, it keeps
  // names distinct across processes and threads.
  static std::atomic<unsigned long> counter{0};
  std::ostringstream name;
  name << "." << target.filename().string() << "." << ::getpid() << "."
       << std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000 << "." << counter.fetch_add(1) << suffix;
  return target.parent_path() / name.str();
}

Status write_file_atomic(const fs::path &path, std::string_view bytes, WriteOptions options) {
  const fs::path temp = unique_temp_beside(path);
  const mode_t mode = options.perms ? static_cast<mode_t>(*options.perms) : 0644;
  // O_EXCL with O_CREAT refuses a name that already exists, rather than writing into an existing
  // file or following a link of that name.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail("cannot create " + temp.string() + ": " + std::strerror(errno));
  const char *data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("cannot write " + path.string() + ": " + why);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (options.perms) ::fchmod(fd, mode); // the umask may have narrowed or widened it
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail("cannot replace " + path.string() + ": " + why);
  }
  // The rename lives in the folder: until the folder is on disk, a power cut can
  // still lose it. The file is in place either way, so a folder that cannot be
  // synced (some file systems refuse) does not make the write a failure.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

namespace {

// 0, or the errno of a failed no-replace rename (EEXIST when the name is taken).
int rename_no_replace_errno(const fs::path &from, const fs::path &to) {
  // RENAME_NOREPLACE fails with EEXIST when `to` exists. Only EINVAL or ENOSYS, meaning the flag
  // is unsupported, fall back to linking.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the no-replace rename: a hard link fails just the same
  // when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

} // namespace

Status rename_no_replace(const fs::path &from, const fs::path &to) {
  const int err = rename_no_replace_errno(from, to);
  if (err == 0) return {};
  if (err == EEXIST) return fail(to.filename().string() + " already exists");
  return fail(std::strerror(err));
}

Result<fs::path> move_to_free_name(const fs::path &file, const fs::path &folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::msg(ec.message()).context("cannot create " + folder.string()));
  const fs::path name = file.filename();
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  // Bounded: a folder holding this many copies of one name is not worth a longer search.
  constexpr int kMostCopies = 10000;
  // Example: for "pack.zip" it tries pack.zip, then pack (2).zip, pack (3).zip and on up to copy
  // 10000. Any error other than a taken name stops the search.
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    const fs::path target = copy == 1 ? folder / name : folder / (stem + " (" + std::to_string(copy) + ")" + extension);
    const int err = rename_no_replace_errno(file, target);
    if (err == 0) return target;
    if (err != EEXIST) return fail(Error::msg(std::strerror(err)).context("cannot move " + file.string()));
  }
  return fail("no free name for " + name.string() + " in " + folder.string());
}

std::optional<TempOwner> temp_owner(std::string_view file_name) {
  // ".NAME.PID.TID.N<suffix>": the three numbers before the suffix.
  if (file_name.size() < 2 || file_name.front() != '.') return std::nullopt;
  // The last dot starts the suffix, so the suffix holds no further dot. Example:
  // ".a.zip.12.3.7.tmp" gives suffix ".tmp", numbers 12, 3 and 7, and target "a.zip".
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view rest = file_name.substr(0, dot);
  std::uint64_t numbers[3] = {};
  for (int i = 2; i >= 0; --i) {
    auto cut = rest.rfind('.');
    if (cut == std::string_view::npos || cut == 0) return std::nullopt;
    std::string_view digits = rest.substr(cut + 1);
    // At most 19 digits keeps the value below 10^19, which fits in 64 bits.
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      numbers[i] = numbers[i] * 10 + static_cast<std::uint64_t>(c - '0');
    }
    rest = rest.substr(0, cut);
  }
  if (rest.size() < 2 || numbers[0] == 0 || numbers[0] > 0x7fffffff) return std::nullopt; // "." and a name
  return TempOwner{std::string(rest.substr(1)), static_cast<int>(numbers[0]), std::string(file_name.substr(dot))};
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
}

Result<fs::path> join_inside(const fs::path &root, std::string_view relative) {
  if (relative.empty()) return fail("empty path");
  // Backslashes are refused because fs::path on POSIX treats them as ordinary characters, so a
  // "..\" would pass the component check below unseen.
  if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
    return fail("path not allowed: " + std::string(relative));
  fs::path rel(std::string{relative});
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
    return fail("absolute path not allowed: " + std::string(relative));
  // depth counts components below root as it goes. "a/../b" goes 1, 0, 1 and passes, while
  // "a/../../b" reaches -1 and fails; "." and empty parts from a trailing slash count nothing.
  int depth = 0;
  for (const auto &part : rel) {
    const auto s = part.string();
    if (s == "..") {
      if (--depth < 0) return fail("path leaves its folder: " + std::string(relative));
    } else if (!s.empty() && s != ".") {
      ++depth;
    }
  }
  // Example: "a/.." or "./" ends at depth 0, which would name root itself.
  if (depth == 0) return fail("path names no file: " + std::string(relative));
  return (root / rel).lexically_normal();
}

bool is_inside(const fs::path &root, const fs::path &candidate) {
  fs::path r = root.lexically_normal();
  // A root with a trailing slash ("/x/") normalises to end in an empty component; dropping it
  // ("/x") keeps that empty part from having to match the candidate.
  if (r.has_filename() == false && r.has_parent_path() && r != r.root_path()) r = r.parent_path();
  const fs::path c = candidate.lexically_normal();
  auto cit = c.begin();
  for (const auto &part : r) {
    // Matches whole components as a prefix, so "/x/ab" is not inside "/x/a"; symbolic links are
    // not resolved.
    if (cit == c.end() || part != *cit) return false;
    ++cit;
  }
  return true;
}

} // namespace ke
