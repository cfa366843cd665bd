#include "core/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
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

std::optional<TempOwner> temp_owner(std::string_view file_name) {
  // ".NAME.PID.TID.N<suffix>": the three numbers before the suffix.
  if (file_name.size() < 2 || file_name.front() != '.') return std::nullopt;
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view rest = file_name.substr(0, dot);
  std::uint64_t numbers[3] = {};
  for (int i = 2; i >= 0; --i) {
    auto cut = rest.rfind('.');
    if (cut == std::string_view::npos || cut == 0) return std::nullopt;
    std::string_view digits = rest.substr(cut + 1);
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
