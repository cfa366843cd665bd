#include "core/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace ke {

Result<std::string> read_file(const fs::path &path) {
  std::error_code ec;
  // An ifstream opens a folder without complaint and reads nothing from it.
  if (fs::is_directory(path, ec)) return fail("cannot read " + path.string() + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail("cannot read " + path.string());
  return std::move(buffer).str();
}

Result<std::string> read_regular_file(const fs::path &path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a pipe without a writer must not hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("cannot read " + path.string() + ": not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail("cannot read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return fail("cannot read " + path.string() + ": " + why);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      return fail("cannot read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

fs::path unique_temp_beside(const fs::path &target, std::string_view suffix) {
  static std::atomic<unsigned long> counter{0};
  std::ostringstream name;
  name << "." << target.filename().string() << "." << ::getpid() << "."
       << std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000 << "." << counter.fetch_add(1) << suffix;
  return target.parent_path() / name.str();
}

Status write_file_atomic(const fs::path &path, std::string_view bytes, WriteOptions options) {
  const fs::path temp = unique_temp_beside(path);
  const mode_t mode = options.perms ? static_cast<mode_t>(*options.perms) : 0644;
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
  return {};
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
  if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
    return fail("path not allowed: " + std::string(relative));
  fs::path rel(std::string{relative});
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
    return fail("absolute path not allowed: " + std::string(relative));
  int depth = 0;
  for (const auto &part : rel) {
    const auto s = part.string();
    if (s == "..") {
      if (--depth < 0) return fail("path leaves its folder: " + std::string(relative));
    } else if (!s.empty() && s != ".") {
      ++depth;
    }
  }
  if (depth == 0) return fail("path names no file: " + std::string(relative));
  return (root / rel).lexically_normal();
}

bool is_inside(const fs::path &root, const fs::path &candidate) {
  fs::path r = root.lexically_normal();
  if (r.has_filename() == false && r.has_parent_path() && r != r.root_path()) r = r.parent_path();
  const fs::path c = candidate.lexically_normal();
  auto cit = c.begin();
  for (const auto &part : r) {
    if (cit == c.end() || part != *cit) return false;
    ++cit;
  }
  return true;
}

} // namespace ke
