#include "core/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/files.hpp"
#include "core/job_owner.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotAnArchive = "Not a zip archive";
constexpr std::string_view kInconsistent = "Zip archive inconsistent";
constexpr std::string_view kLocalDiffers = "its local header differs from the central directory";

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kEnd64Bytes = 56;
constexpr std::size_t kEnd64LocatorBytes = 20;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kSizesFollow = 0x0008;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint8_t kUnix = 3;
constexpr std::size_t kChunk = std::size_t{1} << 16;

std::uint16_t le16(const char *p) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
}
std::uint32_t le32(const char *p) { return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16; }
std::uint64_t le64(const char *p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// Where an archive's bytes are: an open file, or bytes in memory that the caller
// keeps.
struct ArchiveBytes {
  int fd = -1;
  std::optional<std::string_view> memory;
  ArchiveBytes() = default;
  ArchiveBytes(const ArchiveBytes &) = delete;
  ArchiveBytes &operator=(const ArchiveBytes &) = delete;
  ~ArchiveBytes() {
    if (fd >= 0) ::close(fd);
  }
};

// Exactly `n` bytes at `offset`; an archive that ends before is inconsistent.
Status read_at(const ArchiveBytes &from, char *out, std::size_t n, std::uint64_t offset) {
  if (from.memory) {
    if (offset > from.memory->size() || n > from.memory->size() - offset) return fail(std::string(kInconsistent));
    std::memcpy(out, from.memory->data() + offset, n);
    return {};
  }
  while (n > 0) {
    const ssize_t got = ::pread(from.fd, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read the archive: " + errno_text());
    if (got == 0) return fail(std::string(kInconsistent));
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return {};
}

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
bool is_regular_entry(const ZipArchive::Entry &entry) {
  if (entry.system != kUnix) return true;
  const mode_t mode = static_cast<mode_t>(entry.external_attributes >> 16);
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

// Writes the entry to `dest` within the budget.
Status stream_entry(const ZipArchive &archive, const ZipArchive::Entry &entry, const fs::path &dest, Budget &budget) {
  // A new file is made in place. One that exists (an earlier entry, a downloaded
  // file, a planted link) is replaced through a temporary beside it, never
  // written through.
  fs::path temp;
  int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    temp = unique_temp_beside(dest, ".part");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) return fail("cannot create " + dest.string() + ": " + errno_text());
  const fs::path &written_path = temp.empty() ? dest : temp;

  std::uint64_t written = 0;
  Status copied = archive.read_content(entry, [&](std::string_view chunk) -> Status {
    written += chunk.size();
    if (written > budget.limits.max_entry_bytes || written > budget.limits.max_total_bytes - budget.total)
      return fail("archive entry too large: " + entry.name);
    while (!chunk.empty()) {
      const ssize_t w = ::write(fd, chunk.data(), chunk.size());
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail("cannot write " + dest.string() + ": " + errno_text());
      chunk.remove_prefix(static_cast<std::size_t>(w));
    }
    return {};
  });
  if (::close(fd) != 0 && copied) copied = fail("cannot write " + dest.string() + ": " + errno_text());
  if (copied && !temp.empty() && ::rename(temp.c_str(), dest.c_str()) != 0)
    copied = fail("cannot write " + dest.string() + ": " + errno_text());
  if (!copied) {
    ::unlink(written_path.c_str());
    return copied;
  }
  budget.total += written;
  return {};
}

// Where an entry goes: below `dest_root` at its path below the first of the
// prefixes (component lists; an empty one takes every entry) that it lies under;
// none for an entry that is skipped.
std::optional<fs::path> destination_of(const ZipArchive::Entry &entry,
                                       const std::vector<std::vector<std::string>> &prefixes,
                                       const fs::path &dest_root) {
  const std::string_view name = entry.name;
  if (name.ends_with('/') || name.ends_with('\\')) return std::nullopt;
  auto parts = safe_components(name);
  if (!parts) return std::nullopt;
  const auto prefix = std::ranges::find_if(prefixes, [&](const std::vector<std::string> &p) {
    return parts->size() > p.size() && std::equal(p.begin(), p.end(), parts->begin());
  });
  if (prefix == prefixes.end() || !is_regular_entry(entry)) return std::nullopt;
  std::string rest;
  for (std::size_t k = prefix->size(); k < parts->size(); ++k) rest += (rest.empty() ? "" : "/") + (*parts)[k];
  auto dest = join_inside(dest_root, rest);
  if (!dest) return std::nullopt;
  return std::move(*dest);
}

// The entries below any of the prefixes, in two passes: the local headers and the
// room the entries claim are checked before anything is written, and nothing per
// entry is kept in between, so an archive of many entries costs no more memory
// than one of few.
Result<std::size_t> extract_below(const ZipArchive &archive, const std::vector<std::vector<std::string>> &prefixes,
                                  const fs::path &dest_root, const ExtractLimits &limits) {
  if (auto ok = archive.check_local_headers(); !ok) return fail(std::move(ok.error()));
  std::uint64_t declared = 0;
  Status checked;
  Status listed = archive.for_each_entry([&](const ZipArchive::Entry &entry) {
    if (!destination_of(entry, prefixes, dest_root)) return true;
    if (entry.size > limits.max_entry_bytes)
      checked = fail("archive entry too large: " + entry.name);
    else if (entry.size > limits.max_total_bytes - std::min(declared, limits.max_total_bytes))
      checked = fail(std::string(kArchiveTooLarge));
    else if (expands_too_far(entry.size, entry.compressed, limits))
      checked =
          fail("archive entry expands more than " + std::to_string(limits.max_expansion) + " times: " + entry.name);
    declared += entry.size;
    return bool(checked);
  });
  if (!listed) return fail(std::move(listed.error()));
  if (!checked) return fail(std::move(checked.error()));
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
  Status copied;
  listed = archive.for_each_entry([&](const ZipArchive::Entry &entry) {
    auto dest = destination_of(entry, prefixes, dest_root);
    if (!dest) return true;
    // A pack of many entries takes a while: quitting does not wait for its end.
    if (current_job_stop_requested()) {
      copied = fail(Error::cancelled());
      return false;
    }
    const fs::path folder = dest->parent_path();
    if (!folders.contains(folder.native())) {
      copied = make_folders_inside(dest_root, folder);
      if (!copied) return false;
      folders.insert(folder.native());
    }
    copied = stream_entry(archive, entry, *dest, budget);
    if (copied) ++files;
    return bool(copied);
  });
  if (!listed) return fail(std::move(listed.error()));
  if (!copied) return fail(std::move(copied.error()));
  return files;
}

// Where the central directory lies, from the end records.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The archive's last bytes, read to find its end records. They usually hold the
// directory's last part as well, which is then not read a second time.
struct Tail {
  std::string bytes;
  std::uint64_t offset = 0;
};

// Exactly `n` bytes at `offset`, those that the tail holds taken from it.
Status read_with_tail(const ArchiveBytes &from, const Tail &tail, char *out, std::size_t n, std::uint64_t offset) {
  const std::uint64_t tail_end = tail.offset + tail.bytes.size();
  if (offset > tail_end || n > tail_end - offset) return read_at(from, out, n, offset);
  const std::size_t head =
      offset < tail.offset ? static_cast<std::size_t>(std::min<std::uint64_t>(n, tail.offset - offset)) : 0;
  if (head > 0)
    if (auto ok = read_at(from, out, head, offset); !ok) return ok;
  std::memcpy(out + head, tail.bytes.data() + (offset + head - tail.offset), n - head);
  return {};
}

// The bytes read for the end record first: archives without a comment have it in
// their last 22, and this many hold the end of most directories too.
constexpr std::size_t kFirstTail = std::size_t{16} << 10;

Result<Directory> find_directory(const ArchiveBytes &from, std::uint64_t file_size, Tail &tail) {
  // The end record is the last 22 bytes but for a comment of up to 65,535.
  const std::size_t longest = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndBytes + 0xFFFF));
  if (longest < kEndBytes) return fail(std::string(kNotAnArchive));
  std::size_t at = 0;
  for (std::size_t want = std::min(longest, kFirstTail);; want = longest) {
    // Only the bytes in front of those already read are read.
    std::string front(want - tail.bytes.size(), '\0');
    if (auto ok = read_at(from, front.data(), front.size(), file_size - want); !ok) return fail(std::move(ok.error()));
    tail.bytes.insert(0, front);
    tail.offset = file_size - want;
    at = want - kEndBytes + 1;
    do {
      --at;
    } while (at > 0 && le32(tail.bytes.data() + at) != kEndSignature);
    if (le32(tail.bytes.data() + at) == kEndSignature) break;
    if (want == longest) return fail(std::string(kNotAnArchive));
  }
  const char *end = tail.bytes.data() + at;
  const std::uint64_t end_offset = tail.offset + at;
  Directory dir{le32(end + 16), le32(end + 12), le16(end + 10)};
  if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10))
    return fail("multi-part zip archives are not supported");
  std::uint64_t directory_end = end_offset;
  if (dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
    // Zip64: a locator just before the end record points at the larger one.
    if (end_offset < kEnd64LocatorBytes) return fail(std::string(kInconsistent));
    char locator[kEnd64LocatorBytes];
    if (auto ok = read_with_tail(from, tail, locator, sizeof locator, end_offset - kEnd64LocatorBytes); !ok)
      return fail(std::move(ok.error()));
    if (le32(locator) == kEnd64LocatorSignature) {
      const std::uint64_t end64_offset = le64(locator + 8);
      if (end_offset < kEnd64LocatorBytes + kEnd64Bytes || end64_offset > end_offset - kEnd64LocatorBytes - kEnd64Bytes)
        return fail(std::string(kInconsistent));
      char end64[kEnd64Bytes];
      if (auto ok = read_with_tail(from, tail, end64, sizeof end64, end64_offset); !ok)
        return fail(std::move(ok.error()));
      if (le32(end64) != kEnd64Signature) return fail(std::string(kInconsistent));
      if (le32(end64 + 16) != 0 || le32(end64 + 20) != 0 || le64(end64 + 24) != le64(end64 + 32))
        return fail("multi-part zip archives are not supported");
      dir = {le64(end64 + 48), le64(end64 + 40), le64(end64 + 32)};
      directory_end = end64_offset;
    }
  }
  if (dir.offset > directory_end || dir.size > directory_end - dir.offset) return fail(std::string(kInconsistent));
  return dir;
}

// Sizes and offset that do not fit 32 bits stand in the zip64 extra field, in
// this order, each only when its 32-bit field is all ones.
Status read_zip64_extra(std::string_view extra, ZipArchive::Entry &entry) {
  const bool wants_size = entry.size == 0xFFFFFFFF;
  const bool wants_compressed = entry.compressed == 0xFFFFFFFF;
  const bool wants_offset = entry.local_offset == 0xFFFFFFFF;
  while (extra.size() >= 4) {
    const std::uint16_t id = le16(extra.data());
    const std::size_t length = le16(extra.data() + 2);
    if (length > extra.size() - 4) return fail(std::string(kInconsistent));
    std::string_view field = extra.substr(4, length);
    extra.remove_prefix(4 + length);
    if (id != kZip64Extra) continue;
    for (auto [wanted, value] : {std::pair{wants_size, &entry.size}, std::pair{wants_compressed, &entry.compressed},
                                 std::pair{wants_offset, &entry.local_offset}}) {
      if (!wanted) continue;
      if (field.size() < 8) return fail(std::string(kInconsistent));
      *value = le64(field.data());
      field.remove_prefix(8);
    }
    return {};
  }
  if (wants_size || wants_compressed || wants_offset) return fail(std::string(kInconsistent));
  return {};
}

// The bytes before `limit` (the central directory) read a block at a time, so that
// the local headers of many small entries, read one after another, cost one read
// for many of them.
struct ReadAhead {
  static constexpr std::size_t kBlock = std::size_t{16} << 10;
  std::vector<char> block;
  std::uint64_t start = 0;
  std::uint64_t limit = 0;
};

Status read_ahead(const ArchiveBytes &from, ReadAhead &ahead, char *out, std::size_t n, std::uint64_t offset) {
  // Only forward: headers listed in another order are read one by one.
  if (from.memory || offset < ahead.start || n > ReadAhead::kBlock || offset > ahead.limit || n > ahead.limit - offset)
    return read_at(from, out, n, offset);
  if (offset + n > ahead.start + ahead.block.size()) {
    ahead.block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(ReadAhead::kBlock, ahead.limit - offset)));
    ahead.start = offset;
    if (auto ok = read_at(from, ahead.block.data(), ahead.block.size(), offset); !ok) {
      ahead.block.clear();
      return ok;
    }
  }
  std::memcpy(out, ahead.block.data() + (offset - ahead.start), n);
  return {};
}

std::unexpected<Error> entry_broken(const ZipArchive::Entry &entry, std::string_view why) {
  return fail("cannot read archive entry " + entry.name + ": " + std::string(why));
}

// Where an entry's content ends when it starts at `data`; it must end before the
// central directory.
Result<std::uint64_t> content_end(const ZipArchive::Entry &entry, std::uint64_t data, std::uint64_t directory) {
  if (data > directory || entry.compressed > directory - data)
    return entry_broken(entry, "content runs into the central directory");
  return data + entry.compressed;
}

// Where an entry's content starts. Its local header must agree with the central
// record: the same name, and the same checksum and sizes, or zeros where they
// follow the content (flag bit 3). Its content ends before the central directory.
// Errors name the entry.
Result<std::uint64_t> content_offset(const ArchiveBytes &from, const ZipArchive::Entry &entry, std::uint64_t directory,
                                     ReadAhead *ahead = nullptr) {
  const auto broken = [&](std::string_view why) { return entry_broken(entry, why); };
  const auto read = [&](char *out, std::size_t n, std::uint64_t offset) {
    return ahead ? read_ahead(from, *ahead, out, n, offset) : read_at(from, out, n, offset);
  };
  if (entry.local_offset > directory) return broken(kInconsistent);
  std::string local(kLocalBytes + entry.name.size(), '\0');
  if (auto ok = read(local.data(), local.size(), entry.local_offset); !ok) return broken(ok.error().root());
  if (le32(local.data()) != kLocalSignature) return broken(kInconsistent);
  const std::size_t name_length = le16(local.data() + 26), extra_length = le16(local.data() + 28);
  const std::uint64_t data = entry.local_offset + kLocalBytes + name_length + extra_length;
  if (name_length != entry.name.size() || local.compare(kLocalBytes, name_length, entry.name) != 0)
    return broken(kLocalDiffers);
  ZipArchive::Entry sizes;
  sizes.crc = le32(local.data() + 14);
  sizes.compressed = le32(local.data() + 18);
  sizes.size = le32(local.data() + 22);
  if (sizes.compressed == 0xFFFFFFFF || sizes.size == 0xFFFFFFFF) {
    std::string extra(extra_length, '\0');
    if (auto ok = read(extra.data(), extra.size(), data - extra_length); !ok) return broken(ok.error().root());
    if (auto ok = read_zip64_extra(extra, sizes); !ok) return broken(ok.error().root());
  }
  const bool follows = le16(local.data() + 6) & kSizesFollow;
  const auto agrees = [&](std::uint64_t local_value, std::uint64_t central_value) {
    return local_value == central_value || (follows && local_value == 0);
  };
  if (!agrees(sizes.crc, entry.crc) || !agrees(sizes.compressed, entry.compressed) || !agrees(sizes.size, entry.size))
    return broken(kLocalDiffers);
  if (auto end = content_end(entry, data, directory); !end) return fail(std::move(end.error()));
  return data;
}

// Where an entry's local header and content lie: [begin, end) in the archive.
struct Extent {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The least an entry takes from its local offset on, as its central record alone
// tells: the fixed part of its local header, its name (which the local header
// repeats) and its content. Only the local header tells its extra field.
Result<Extent> least_extent(const ZipArchive::Entry &entry, std::uint64_t directory) {
  if (entry.local_offset > directory) return entry_broken(entry, kInconsistent);
  auto end = content_end(entry, entry.local_offset + kLocalBytes + entry.name.size(), directory);
  if (!end) return fail(std::move(end.error()));
  return Extent{entry.local_offset, *end};
}

// Refuses an archive in which two entries' extents share a byte, as zip bombs do
// that list one record many times or nest records inside each other, so that no
// byte is ever read for two entries; the entry named is the later listed of two
// that overlap. Archives list their entries in the order of their records: those
// are checked as they come with nothing kept, and so is an entry that overlaps the
// one just before it, as a record listed twice in a row does. Only an archive
// listed in another order has its extents sorted, at 16 bytes an entry.
Status check_disjoint(const ZipArchive &archive, const Directory &dir,
                      const std::function<Result<Extent>(const ZipArchive::Entry &)> &extent_of) {
  Status checked;
  const auto extent_or_stop = [&](const ZipArchive::Entry &entry) -> std::optional<Extent> {
    auto extent = extent_of(entry);
    if (extent) return *extent;
    checked = fail(std::move(extent.error()));
    return std::nullopt;
  };
  const auto overlapping = [](const std::string &name) {
    return fail("cannot read archive entry " + name + ": its content overlaps another entry's (possible zip bomb)");
  };
  bool in_order = true;
  Extent previous;
  std::optional<std::string> repeats; // an entry that overlaps the one listed just before it
  Status listed = archive.for_each_entry([&](const ZipArchive::Entry &entry) {
    const auto extent = extent_or_stop(entry);
    if (!extent) return false;
    in_order = extent->begin >= previous.end;
    if (!in_order && extent->end > previous.begin) repeats = entry.name;
    previous = *extent;
    return in_order;
  });
  if (!listed) return listed;
  if (!checked) return checked;
  if (repeats) return overlapping(*repeats);
  if (in_order) return {};

  std::vector<Extent> extents;
  // Every central record takes at least its fixed part of the directory.
  extents.reserve(static_cast<std::size_t>(std::min(dir.entries, dir.size / kCentralBytes)));
  listed = archive.for_each_entry([&](const ZipArchive::Entry &entry) {
    const auto extent = extent_or_stop(entry);
    if (extent) extents.push_back(*extent);
    return extent.has_value();
  });
  if (!listed) return listed;
  if (!checked) return checked;
  std::ranges::sort(extents, {}, &Extent::begin);
  const auto overlap =
      std::ranges::adjacent_find(extents, [](const Extent &a, const Extent &b) { return b.begin < a.end; });
  if (overlap == extents.end()) return {};
  // The later listed of the two is named: it takes bytes already taken.
  const std::uint64_t first = overlap->begin, second = std::next(overlap)->begin;
  std::optional<std::string> name;
  int seen = 0;
  (void)archive.for_each_entry([&](const ZipArchive::Entry &entry) {
    if ((entry.local_offset == first || entry.local_offset == second) && ++seen == 2) name = entry.name;
    return !name;
  });
  return overlapping(name.value_or(""));
}

// A directory up to this size is held from the open on, so that looking an entry
// up reads no more of it (a game jar's is about 0.5 MB). A larger one, a pack's of
// tens of thousands of entries, is read as a stream each time it is listed: what
// is held stays below what a pack's extraction may add to the process.
constexpr std::uint64_t kHeldDirectoryBytes = std::uint64_t{2} << 20;

} // namespace

struct ZipArchive::Source {
  ArchiveBytes bytes;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t entries = 0;
  // The whole directory when it is in memory (the archive's own bytes, or the copy
  // held); none when it is read as a stream.
  std::optional<std::string_view> directory;
  std::string held_directory;
  std::atomic<bool> local_headers_checked = false;
};

ZipArchive::ZipArchive(std::unique_ptr<Source> source) : source_(std::move(source)) {}
ZipArchive::ZipArchive(ZipArchive &&) noexcept = default;
ZipArchive &ZipArchive::operator=(ZipArchive &&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::from_source(std::unique_ptr<Source> source, std::uint64_t size) {
  Tail tail;
  auto directory = find_directory(source->bytes, size, tail);
  if (!directory) return fail(std::move(directory.error()));
  source->directory_offset = directory->offset;
  source->directory_size = directory->size;
  source->entries = directory->entries;
  if (source->bytes.memory) {
    source->directory = source->bytes.memory->substr(directory->offset, directory->size);
  } else if (directory->size <= kHeldDirectoryBytes) {
    source->held_directory.resize(static_cast<std::size_t>(directory->size));
    if (auto ok = read_with_tail(source->bytes, tail, source->held_directory.data(), source->held_directory.size(),
                                 directory->offset);
        !ok)
      return fail(std::move(ok.error()));
    source->directory = source->held_directory;
  }
  ZipArchive archive(std::move(source));
  // The directory is read once here, so that a damaged one or entries that overlap
  // by their central records fail the open. Local headers are read only with their
  // entry's content, or all at once by check_local_headers.
  if (auto ok = check_disjoint(archive, *directory,
                               [&](const Entry &entry) { return least_extent(entry, directory->offset); });
      !ok)
    return fail(std::move(ok.error()));
  return archive;
}

Result<ZipArchive> ZipArchive::open(const fs::path &path) {
  auto source = std::make_unique<Source>();
  source->bytes.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (source->bytes.fd < 0 || ::fstat(source->bytes.fd, &info) != 0)
    return fail(Error::msg(errno_text()).context(path.string()));
  if (!S_ISREG(info.st_mode)) return fail(Error::msg(std::string(kNotAnArchive)).context(path.string()));
  return with_context(from_source(std::move(source), static_cast<std::uint64_t>(info.st_size)), path.string());
}

Result<ZipArchive> ZipArchive::in_memory(std::string_view bytes) {
  auto source = std::make_unique<Source>();
  source->bytes.memory = bytes;
  return from_source(std::move(source), bytes.size());
}

Result<ZipArchive> ZipArchive::open_checked(const fs::path &path) {
  auto archive = open(path);
  if (!archive) return archive;
  if (auto ok = archive->check_local_headers(); !ok) return fail(std::move(ok.error()).context(path.string()));
  return archive;
}

Status ZipArchive::check_local_headers() const {
  if (source_->local_headers_checked) return {};
  const Directory dir{source_->directory_offset, source_->directory_size, source_->entries};
  ReadAhead ahead;
  ahead.limit = dir.offset;
  auto ok = check_disjoint(*this, dir, [&](const Entry &entry) -> Result<Extent> {
    auto data = content_offset(source_->bytes, entry, dir.offset, &ahead);
    if (!data) return fail(std::move(data.error()));
    return Extent{entry.local_offset, *data + entry.compressed};
  });
  if (ok) source_->local_headers_checked = true;
  return ok;
}

Status ZipArchive::for_each_entry(const std::function<bool(const Entry &)> &visit) const {
  const ArchiveBytes &from = source_->bytes;
  const Directory dir{source_->directory_offset, source_->directory_size, source_->entries};
  const std::optional<std::string_view> held = source_->directory;
  std::vector<char> buffer(held ? 0 : kChunk);
  std::size_t begin = 0, end = held ? held->size() : 0;
  std::uint64_t next = dir.offset;
  const std::uint64_t stop = dir.offset + dir.size;
  // Makes `n` bytes of the directory available at `begin`.
  const auto need = [&](std::size_t n) -> Status {
    if (end - begin >= n) return {};
    if (held) return fail(std::string(kInconsistent));
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    end -= begin;
    begin = 0;
    if (buffer.size() < n) buffer.resize(n);
    const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - end, stop - next));
    if (end + more < n) return fail(std::string(kInconsistent));
    if (auto ok = read_at(from, buffer.data() + end, more, next); !ok) return ok;
    end += more;
    next += more;
    return {};
  };
  Entry entry;
  for (std::uint64_t i = 0; i < dir.entries; ++i) {
    if (auto ok = need(kCentralBytes); !ok) return ok;
    const char *record = (held ? held->data() : buffer.data()) + begin;
    if (le32(record) != kCentralSignature) return fail(std::string(kInconsistent));
    const std::size_t name_length = le16(record + 28), extra_length = le16(record + 30),
                      comment_length = le16(record + 32);
    const std::size_t length = kCentralBytes + name_length + extra_length + comment_length;
    if (auto ok = need(length); !ok) return ok;
    record = (held ? held->data() : buffer.data()) + begin;
    entry.system = static_cast<std::uint8_t>(le16(record + 4) >> 8);
    entry.flags = le16(record + 8);
    entry.method = le16(record + 10);
    entry.crc = le32(record + 16);
    entry.compressed = le32(record + 20);
    entry.size = le32(record + 24);
    entry.external_attributes = le32(record + 38);
    entry.local_offset = le32(record + 42);
    entry.name.assign(record + kCentralBytes, name_length);
    if (auto ok = read_zip64_extra({record + kCentralBytes + name_length, extra_length}, entry); !ok) return ok;
    begin += length;
    if (!visit(entry)) break;
  }
  return {};
}

Status ZipArchive::read_content(const Entry &entry, const std::function<Status(std::string_view)> &sink) const {
  const auto broken = [&](std::string_view why) { return entry_broken(entry, why); };
  if (entry.flags & kEncrypted) return broken("Encryption method not supported");
  if (entry.method != kStored && entry.method != kDeflated) return broken("Compression method not supported");
  const ArchiveBytes &from = source_->bytes;
  auto found = content_offset(from, entry, source_->directory_offset);
  if (!found) return fail(std::move(found.error()));
  const std::uint64_t data = *found;

  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  const auto emit = [&](const char *bytes, std::size_t n) -> Status {
    // One large entry takes a while too: a stop ends it within a chunk.
    if (current_job_stop_requested()) return fail(Error::cancelled());
    produced += n;
    // Nothing past the declared size is inflated, let alone handed on.
    if (produced > entry.size) return fail("archive entry larger than declared: " + entry.name);
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef *>(bytes), static_cast<uInt>(n)));
    return sink({bytes, n});
  };
  // Buffers no larger than the entry needs, left unset: most entries are small.
  const std::size_t in_size = static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressed, kChunk));
  const std::unique_ptr<char[]> in(new char[in_size]);
  std::uint64_t read = 0;
  const auto next_input = [&]() -> Result<std::size_t> {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in_size, entry.compressed - read));
    if (auto ok = read_at(from, in.get(), n, data + read); !ok) return fail(std::move(ok.error()));
    read += n;
    return n;
  };

  if (entry.method == kStored) {
    while (read < entry.compressed) {
      auto n = next_input();
      if (!n) return broken(n.error().root());
      if (auto ok = emit(in.get(), *n); !ok) return ok;
    }
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return broken("cannot start inflating");
    std::unique_ptr<z_stream, decltype(&inflateEnd)> owner(&stream, &inflateEnd);
    // One byte more than declared shows an entry that holds more.
    const std::size_t out_size = entry.size < kChunk ? static_cast<std::size_t>(entry.size) + 1 : kChunk;
    const std::unique_ptr<char[]> out(new char[out_size]);
    for (int status = Z_OK; status != Z_STREAM_END;) {
      if (stream.avail_in == 0 && read < entry.compressed) {
        auto n = next_input();
        if (!n) return broken(n.error().root());
        stream.next_in = reinterpret_cast<Bytef *>(in.get());
        stream.avail_in = static_cast<uInt>(*n);
      }
      stream.next_out = reinterpret_cast<Bytef *>(out.get());
      stream.avail_out = static_cast<uInt>(out_size);
      status = inflate(&stream, Z_NO_FLUSH);
      // No progress with all of the content given: it ends before its deflate stream.
      if (status == Z_BUF_ERROR) return broken(kInconsistent);
      if (status != Z_OK && status != Z_STREAM_END) return broken("Compression error");
      if (auto ok = emit(out.get(), out_size - stream.avail_out); !ok) return ok;
    }
  }
  // A short entry is as damaged as a long one.
  if (produced < entry.size) return fail("archive entry shorter than declared: " + entry.name);
  if (crc != entry.crc) return broken("CRC error");
  return {};
}

bool ZipArchive::has_entry(std::string_view name) const {
  bool found = false;
  (void)for_each_entry([&](const Entry &entry) { return !(found = entry.name == name); });
  return found;
}

Result<std::string> ZipArchive::read_entry(std::string_view name, std::uint64_t max_bytes) const {
  std::optional<Entry> match;
  if (auto ok = for_each_entry([&](const Entry &entry) {
        if (entry.name == name) match = entry;
        return !match;
      });
      !ok)
    return fail(std::move(ok.error()));
  if (!match) return fail("No such file: " + std::string(name));
  std::string content;
  auto ok = read_content(*match, [&](std::string_view chunk) -> Status {
    if (content.size() + chunk.size() > max_bytes) return fail("archive entry too large: " + std::string(name));
    content.append(chunk);
    return {};
  });
  if (!ok) return fail(std::move(ok.error()));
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

Result<std::size_t> extract_whole_archive(const ZipArchive &archive, const fs::path &dest_root,
                                          const ExtractLimits &limits) {
  return extract_below(archive, {{}}, dest_root, limits);
}

} // namespace ke
