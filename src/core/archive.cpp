#include "core/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/files.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

struct EntryCloser {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};

std::string reader_error(zip_t *archive) { return zip_strerror(archive); }

// The components of an archive name with '\' read as a separator, empty and "."
// components dropped; none when the name is absolute or has a component that
// could leave its folder or name a drive or stream (":") on another system.
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  std::string part;
  auto finish = [&]() -> bool {
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
    return true;
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!finish()) return std::nullopt;
    } else {
      part += c;
    }
  }
  if (!finish()) return std::nullopt;
  return parts;
}

// Regular files only: an entry whose Unix mode names a link, folder, device or
// pipe is never written.
bool is_regular_entry(zip_t *archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return true;
  const mode_t mode = static_cast<mode_t>(attributes >> 16);
  return (mode & S_IFMT) == 0 || (mode & S_IFMT) == S_IFREG;
}

// Creates the folders from `root` down to `dir`, refusing to pass through a
// symbolic link that might lead elsewhere.
Status make_folders_inside(const fs::path &root, const fs::path &dir) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail("cannot create " + root.string() + ": " + ec.message());
  fs::path current = root;
  for (const auto &part : dir.lexically_relative(root)) {
    if (part == ".") continue;
    current /= part;
    auto status = fs::symlink_status(current, ec);
    if (status.type() == fs::file_type::symlink) return fail("not a folder: " + current.string());
    if (status.type() == fs::file_type::directory) continue;
    fs::create_directory(current, ec);
    if (ec) return fail("cannot create " + current.string() + ": " + ec.message());
  }
  return {};
}

// More than the limits let an entry of this compressed size expand to.
bool expands_too_far(std::uint64_t size, std::uint64_t compressed, const ExtractLimits &limits) {
  return size > limits.expansion_checked_above &&
         static_cast<unsigned __int128>(compressed) * limits.max_expansion < size;
}

struct Budget {
  const ExtractLimits &limits;
  std::uint64_t total = 0;
};

Status stream_entry(zip_t *archive, zip_uint64_t index, std::string_view name, const fs::path &dest, Budget &budget) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return fail("cannot read archive entry: " + reader_error(archive));
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail("cannot read archive entry " + std::string(name) + ": " + reader_error(archive));

  // A new file is made in place. One that exists (an earlier entry, a downloaded
  // file, a planted link) is replaced through a temporary beside it, never
  // written through.
  fs::path temp;
  int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    temp = unique_temp_beside(dest, ".part");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0)
    return fail("cannot create " + dest.string() + ": " + std::error_code(errno, std::generic_category()).message());
  const fs::path &written_path = temp.empty() ? dest : temp;
  const auto abandon = [&](std::string text) {
    ::close(fd);
    ::unlink(written_path.c_str());
    return fail(std::move(text));
  };

  std::uint64_t written = 0;
  char buffer[1 << 16];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return abandon("cannot read archive entry " + std::string(name) + ": " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    if (written > budget.limits.max_entry_bytes || written > budget.limits.max_total_bytes - budget.total)
      return abandon("archive entry too large: " + std::string(name));
    // The free-space check trusted the declared size.
    if ((stat.valid & ZIP_STAT_SIZE) && written > stat.size)
      return abandon("archive entry larger than declared: " + std::string(name));
    for (zip_int64_t off = 0; off < n;) {
      const ssize_t w = ::write(fd, buffer + off, static_cast<std::size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return abandon("cannot write " + dest.string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
      }
      off += w;
    }
  }
  // A short entry is as damaged as a long one.
  if ((stat.valid & ZIP_STAT_SIZE) && written < stat.size)
    return abandon("archive entry shorter than declared: " + std::string(name));
  if (::close(fd) != 0) {
    ::unlink(written_path.c_str());
    return fail("cannot write " + dest.string());
  }
  if (!temp.empty() && ::rename(temp.c_str(), dest.c_str()) != 0) {
    const std::string why = std::error_code(errno, std::generic_category()).message();
    ::unlink(temp.c_str());
    return fail("cannot write " + dest.string() + ": " + why);
  }
  budget.total += written;
  return {};
}

// Where an entry goes: below `dest_root` at its path below the first of the
// prefixes (component lists) that it lies under; none for an entry that is skipped.
std::optional<fs::path> destination_of(zip_t *zip, zip_uint64_t index, std::string_view name,
                                       const std::vector<std::vector<std::string>> &prefixes,
                                       const fs::path &dest_root) {
  if (name.ends_with('/') || name.ends_with('\\')) return std::nullopt;
  auto parts = safe_components(name);
  if (!parts) return std::nullopt;
  const auto prefix = std::ranges::find_if(prefixes, [&](const std::vector<std::string> &p) {
    return parts->size() > p.size() && std::equal(p.begin(), p.end(), parts->begin());
  });
  if (prefix == prefixes.end() || !is_regular_entry(zip, index)) return std::nullopt;
  std::string rest;
  for (std::size_t k = prefix->size(); k < parts->size(); ++k) rest += (rest.empty() ? "" : "/") + (*parts)[k];
  auto dest = join_inside(dest_root, rest);
  if (!dest) return std::nullopt;
  return std::move(*dest);
}

// The entries below any of the prefixes, in two passes: the room they claim is
// checked before anything is written, and nothing per entry is kept in between,
// so an archive of many entries costs no more memory than one of few.
Result<std::size_t> extract_below(const ZipArchive &archive, const std::vector<std::vector<std::string>> &prefixes,
                                  const fs::path &dest_root, const ExtractLimits &limits) {
  zip_t *zip = archive.handle();
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  const auto name_of = [&](zip_int64_t i) -> Result<std::string_view> {
    const char *raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) return fail("cannot read archive entry: " + reader_error(zip));
    return std::string_view(raw);
  };

  std::uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto name = name_of(i);
    if (!name) return fail(std::move(name.error()));
    if (!destination_of(zip, static_cast<zip_uint64_t>(i), *name, prefixes, dest_root)) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
      if (stat.size > limits.max_entry_bytes) return fail("archive entry too large: " + std::string(*name));
      if (stat.size > limits.max_total_bytes - std::min(declared, limits.max_total_bytes))
        return fail(std::string(kArchiveTooLarge));
      if ((stat.valid & ZIP_STAT_COMP_SIZE) && expands_too_far(stat.size, stat.comp_size, limits))
        return fail("archive entry expands more than " + std::to_string(limits.max_expansion) +
                    " times: " + std::string(*name));
      declared += stat.size;
    }
  }
  std::error_code ec;
  fs::create_directories(dest_root, ec);
  if (const fs::space_info room = fs::space(dest_root, ec); !ec && declared > room.available)
    return fail(std::string(kArchiveTooLarge) + ": " + std::to_string(declared) + " bytes, " +
                std::to_string(room.available) + " free");

  Budget budget{limits};
  std::size_t files = 0;
  // Folders made (or found to be folders) once need no second look: entries only
  // ever add regular files.
  std::unordered_set<std::string> folders;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto name = name_of(i);
    if (!name) return fail(std::move(name.error()));
    auto dest = destination_of(zip, static_cast<zip_uint64_t>(i), *name, prefixes, dest_root);
    if (!dest) continue;
    fs::path folder = dest->parent_path();
    if (!folders.contains(folder.native())) {
      if (auto made = make_folders_inside(dest_root, folder); !made) return std::unexpected(made.error());
      folders.insert(folder.native());
    }
    if (auto ok = stream_entry(zip, static_cast<zip_uint64_t>(i), *name, *dest, budget); !ok)
      return std::unexpected(ok.error());
    ++files;
  }
  return files;
}

} // namespace

void ZipArchive::Closer::operator()(zip_t *archive) const { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(const fs::path &path) {
  int code = 0;
  zip_t *raw = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!raw) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(Error::msg(std::move(text)).context(path.string()));
  }
  ZipArchive archive;
  archive.archive_.reset(raw);
  return archive;
}

bool ZipArchive::has_entry(std::string_view name) const {
  return zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_RAW) >= 0;
}

Result<std::string> ZipArchive::read_entry(std::string_view name, std::uint64_t max_bytes) const {
  zip_t *archive = archive_.get();
  const zip_int64_t index = zip_name_locate(archive, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return fail(reader_error(archive) + ": " + std::string(name));
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entry) return fail("cannot read archive entry " + std::string(name) + ": " + reader_error(archive));
  std::string content;
  char buffer[1 << 14];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return fail("cannot read archive entry " + std::string(name) + ": " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    if (content.size() + static_cast<std::uint64_t>(n) > max_bytes)
      return fail("archive entry too large: " + std::string(name));
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<std::size_t> extract_archive_folders(const ZipArchive &archive, std::span<const std::string_view> folders,
                                            const fs::path &dest_root, const ExtractLimits &limits) {
  std::vector<std::vector<std::string>> prefixes;
  for (std::string_view folder : folders) {
    auto parts = safe_components(folder);
    if (!parts || parts->empty()) return fail("invalid archive folder: " + std::string(folder));
    prefixes.push_back(std::move(*parts));
  }
  return extract_below(archive, prefixes, dest_root, limits);
}

} // namespace ke
