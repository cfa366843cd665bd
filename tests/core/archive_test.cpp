/*
 * Exercises ZipArchive and the two extractors built on it: extract_archive_folders, which writes
 * the entries under chosen folders at their path below that folder, and extract_whole_archive. The
 * tests build archives with build_zip or zip_of_zeros, or patch fields at fixed zip header
 * offsets. They then check which paths are refused, the entry, total and expansion limits, and
 * cancellation through AdoptJobStop. They also cover disagreement between local headers and the
 * central directory, and damaged or unsupported archives. Most failing cases also check that
 * nothing at all was written, which holds because extraction checks the whole archive before its
 * first write.
 */
#include "core/archive.hpp"
#include "core/job_owner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Both folders are stripped to the same destination root, so "overrides/a" and
// "client-overrides/a" land on the same file.
constexpr std::string_view kPackFolders[] = {"overrides", "client-overrides"};

// Every file and link below `root`, relative, with '/' separators.
std::set<std::string> tree(const fs::path &root) {
  // Real directories are left out and links are kept, so the set shows only what was written as a
  // file or a link.
  std::set<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory() || it->is_symlink()) found.insert(it->path().lexically_relative(root).generic_string());
  }
  return found;
}

ZipArchive open_zip(const TempDir &dir, const std::vector<ZipEntry> &entries) {
  const fs::path file = dir.path() / "pack.zip";
  write_text(file, build_zip(entries));
  auto archive = ZipArchive::open(file);
  // An EXPECT is used here because a gtest ASSERT can only stand in a function returning void.
  EXPECT_TRUE(archive.has_value()) << (archive ? "" : archive.error().to_string());
  return std::move(*archive);
}

// Of the seven entries, four are written. "other/" lies outside both folders, and directory
// entries are not counted. Backslashes act as separators, and "./" is dropped, giving
// config/win.txt and dot.txt.
TEST(ArchiveFolders, entries_below_the_folders_land_at_their_rest_path) {
  TempDir dir;
  auto archive = open_zip(dir, {{"overrides/config/a.txt", "a"},
                                {"client-overrides/options.txt", "o"},
                                {"other/b.txt", "b"},
                                {"overrides/", ""},
                                {"overrides/empty/", ""},
                                {"overrides\\config\\win.txt", "w"},
                                {"overrides/./dot.txt", "d"}});
  const fs::path game = dir.path() / "game";
  auto written = extract_archive_folders(archive, kPackFolders, game);
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(*written, 4u);
  EXPECT_EQ(tree(game), (std::set<std::string>{"config/a.txt", "config/win.txt", "dot.txt", "options.txt"}));
  EXPECT_EQ(read_text(game / "config/a.txt"), "a");
}

// Of the thirteen entries, only ok.txt and planted.txt are written. Paths that climb out, are
// absolute, start with a drive letter or name a share are dropped. So are names that merely begin
// with a folder's name (overridesX), and link and fifo entries.
TEST(ArchiveFolders, hostile_entries_write_nothing_outside_and_nothing_but_files) {
  TempDir dir;
  const fs::path game = dir.path() / "game";
  fs::create_directories(game);
  // A link already in the destination is replaced, never written through.
  fs::create_symlink(dir.path() / "victim.txt", game / "planted.txt");
  auto archive = open_zip(dir, {{"../x", "x"},
                                {"/abs", "x"},
                                {"C:x", "x"},
                                {"overrides/C:x", "x"},
                                {"overrides/../../x", "x"},
                                {"overrides/a/../../../x", "x"},
                                {"overridesX/a", "x"},
                                {"overrides\\..\\..\\x", "x"},
                                {"\\\\server\\share\\x", "x"},
                                {"overrides/link", "/etc/passwd", S_IFLNK | 0777},
                                {"overrides/fifo", "", S_IFIFO | 0644},
                                {"overrides/planted.txt", "safe", S_IFREG | 0644},
                                {"overrides/ok.txt", "ok"}});
  auto written = extract_archive_folders(archive, kPackFolders, game);
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(*written, 2u);
  // The tree is taken from the whole temporary directory, so a file that escaped the game folder
  // would show up here.
  EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"pack.zip", "game/ok.txt", "game/planted.txt"}));
  EXPECT_FALSE(fs::is_symlink(game / "planted.txt"));
  EXPECT_EQ(read_text(game / "planted.txt"), "safe");
  EXPECT_FALSE(fs::exists(dir.path() / "victim.txt"));
}

// The order of entries in the archive decides which one wins, not the order of kPackFolders:
// overrides is listed first there but comes later in the archive.
TEST(ArchiveFolders, the_later_entry_of_a_path_wins_across_folders) {
  TempDir dir;
  auto archive = open_zip(dir, {{"client-overrides/options.txt", "first"}, {"overrides/options.txt", "second"}});
  const fs::path game = dir.path() / "game";
  ASSERT_TRUE(extract_archive_folders(archive, kPackFolders, game).has_value());
  EXPECT_EQ(read_text(game / "options.txt"), "second");
}

TEST(ArchiveFolders, limits_and_folder_names_are_checked) {
  TempDir dir;
  auto archive = open_zip(dir, {{"overrides/small.txt", "12345"}, {"overrides/big.bin", std::string(4096, 'z')}});
  const fs::path game = dir.path() / "game";

  // By position, the two values are the per-entry cap and the total cap, as the two refusals show.
  // With the total cap, 5 + 4096 bytes exceeds 4000, and big.bin is not left behind.
  auto entry_cap = extract_archive_folders(archive, kPackFolders, game, ExtractLimits{1000, 1u << 20});
  ASSERT_FALSE(entry_cap.has_value());
  EXPECT_EQ(entry_cap.error().to_string(), "archive entry too large: overrides/big.bin");
  auto total_cap = extract_archive_folders(archive, kPackFolders, game, ExtractLimits{1u << 20, 4000});
  ASSERT_FALSE(total_cap.has_value());
  EXPECT_FALSE(fs::exists(game / "big.bin"));

  // Each bad folder name is refused with the name in the message. The empty name gives "invalid
  // archive folder: " with nothing after it.
  for (std::string_view bad : {"", "..", "../overrides", "/overrides", "C:overrides"}) {
    std::string_view folders[] = {bad};
    auto refused = extract_archive_folders(archive, folders, game);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().to_string(), "invalid archive folder: " + std::string(bad));
  }
}

// The whole archive keeps full paths, yet "../x" is still not written.
TEST(ArchiveFolders, the_whole_archive_lands_at_its_own_paths) {
  TempDir dir;
  auto archive = open_zip(dir, {{"manifest.json", "{}"}, {"overrides/a.txt", "a"}, {"../x", "x"}});
  const fs::path game = dir.path() / "game";
  auto written = extract_whole_archive(archive, game);
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(tree(game), (std::set<std::string>{"manifest.json", "overrides/a.txt"}));
}

// The stop is requested before the call, so the extraction returns a cancelled error before
// copying even the first entry.
TEST(ArchiveFolders, a_stopped_job_copies_no_further_entry) {
  TempDir dir;
  auto archive = open_zip(dir, {{"overrides/a.txt", "a"}, {"overrides/b.txt", "b"}});
  std::stop_source stop;
  stop.request_stop();
  AdoptJobStop stopped(stop.get_token());
  const std::string_view folders[] = {"overrides"};
  auto written = extract_archive_folders(archive, folders, dir.path() / "game");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().is_cancelled()) << written.error().to_string();
  EXPECT_TRUE(tree(dir.path() / "game").empty());
}

// A zip of one deflated entry of `mib` MiB of zeros, made without holding them:
// every MiB is the same deflate blocks, flushed so that they stand alone.
std::string zip_of_zeros(const std::string &name, std::uint32_t mib) {
  // A raw deflate stream (negative window bits, no zlib header) is used for the zip's method 8.
  // Z_FULL_FLUSH ends the megabyte's output on a byte boundary with no reference to earlier data,
  // so the same block can be repeated mib times. crc32_combine builds the checksum of all the
  // zeros from the checksum of one megabyte.
  const std::string zeros(1u << 20, '\0');
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // This leaves room beyond deflateBound for the bytes the full flush adds.
  std::string block(deflateBound(&stream, zeros.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = reinterpret_cast<Bytef *>(block.data());
  stream.avail_out = static_cast<uInt>(block.size());
  EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
  // Keeps only the bytes deflate produced.
  block.resize(block.size() - stream.avail_out);
  deflateEnd(&stream);
  std::string data;
  uLong crc = crc32(0, nullptr, 0);
  const uLong block_crc = crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uInt>(zeros.size()));
  for (std::uint32_t i = 0; i < mib; ++i) {
    data += block;
    crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(zeros.size()));
  }
  data += std::string("\x03\x00", 2); // an empty last block

  // The sizes go into 4-byte fields, so mib must stay below 4096 and the compressed data below 4
  // GiB. The local header's offset in the central record stays 0, which is correct because the
  // local header opens the file.
  std::string local(30, '\0'), central(46, '\0'), end(22, '\0');
  for (std::string *header : {&local, &central}) {
    const std::size_t shift = header == &central ? 2 : 0; // the central record has "made by" first
    // The offsets are those of the local header: version needed at 4, method 8 (deflate) at 8, CRC
    // at 14, compressed size at 18, uncompressed size at 22, and name length at 26. The central
    // record has the same fields two bytes later.
    put_le(*header, 0, header == &central ? 0x02014b50 : 0x04034b50, 4);
    put_le(*header, shift + 4, 20, 2);
    put_le(*header, shift + 8, 8, 2);
    put_le(*header, shift + 14, crc, 4);
    put_le(*header, shift + 18, data.size(), 4);
    put_le(*header, shift + 22, std::uint64_t{mib} << 20, 4);
    put_le(*header, shift + 26, name.size(), 2);
    *header += name;
  }
  // End record: one entry on this disk and in total, the directory's size, and its offset just
  // past the local header and data.
  put_le(end, 0, 0x06054b50, 4);
  put_le(end, 8, 1, 2);
  put_le(end, 10, 1, 2);
  put_le(end, 12, central.size(), 4);
  put_le(end, 16, local.size() + data.size(), 4);
  return local + data + central + end;
}

// The 512 MiB entry makes the copy long enough for the watcher to stop it partway. max_expansion =
// 1 MiB keeps the expansion check from refusing these highly compressed zeros before the copy
// begins.
TEST(ArchiveFolders, a_stop_ends_the_copy_inside_one_large_entry_and_removes_its_file) {
  TempDir dir;
  const fs::path pack = dir.path() / "pack.zip", game = dir.path() / "game";
  write_text(pack, zip_of_zeros("overrides/world.bin", 512));
  auto archive = ZipArchive::open(pack);
  ASSERT_TRUE(archive.has_value()) << archive.error().to_string();
  std::stop_source stop;
  // The stop comes once the entry's file exists, that is once its copy has begun.
  std::jthread watcher([&](std::stop_token done) {
    while (!done.stop_requested() && !fs::exists(game / "world.bin"))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.request_stop();
  });
  AdoptJobStop job(stop.get_token());
  auto written = extract_archive_folders(*archive, kPackFolders, game, {.max_expansion = 1u << 20});
  // Ends the watcher's loop even if world.bin never appeared, so the jthread's join on destruction
  // cannot hang.
  watcher.request_stop();
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().is_cancelled()) << written.error().to_string();
  // The half-written world.bin is removed, and no other file is left.
  EXPECT_TRUE(tree(game).empty());
}

TEST(ArchiveEntries, a_stop_ends_a_read_at_the_next_chunk) {
  TempDir dir;
  // The 3 MiB entry is read in several chunks, so a stop after the first chunk leaves more to
  // read.
  auto archive = open_zip(dir, {{"m.txt", std::string(3u << 20, 'm')}});
  std::optional<ZipArchive::Entry> entry;
  // The callback keeps the first entry and returns false, which ends the walk there.
  ASSERT_TRUE(archive.for_each_entry([&](const ZipArchive::Entry &e) { return entry = e, false; }).has_value());
  std::stop_source stop;
  AdoptJobStop job(stop.get_token());
  std::size_t chunks = 0;
  auto read = archive.read_content(*entry, [&](std::string_view) -> Status {
    ++chunks;
    stop.request_stop();
    return {};
  });
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().is_cancelled()) << read.error().to_string();
  // Exactly one chunk reaches the callback: the stop requested inside it ends the read before the
  // next chunk.
  EXPECT_EQ(chunks, 1u);
}

TEST(ArchiveFolders, declared_sizes_over_the_cap_write_nothing) {
  TempDir dir;
  // Zeros compress to almost nothing; their declared size is what counts.
  auto archive = open_zip(dir, {{"overrides/a.txt", "a"}, {"overrides/zeros.bin", std::string(1u << 20, '\0')}});
  const fs::path game = dir.path() / "game";
  // The declared total, 1 MiB + 1, exceeds the 512 KiB total cap. The refusal comes before any
  // write, so even the small a.txt is absent.
  auto refused = extract_archive_folders(archive, kPackFolders, game, ExtractLimits{1u << 30, 1u << 19});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), kArchiveTooLarge);
  EXPECT_FALSE(fs::exists(game / "a.txt"));
}

// The sizes the central directory declares for the archive's first entry.
struct Declared {
  std::uint64_t compressed, size;
};
// The sizes are found through the first central record, with compressed size at offset 20 and
// uncompressed size at 24.
Declared first_entry_sizes(const std::string &bytes) {
  const auto at = bytes.find("PK\x01\x02");
  std::uint32_t compressed = 0, size = 0;
  std::memcpy(&compressed, bytes.data() + at + 20, 4);
  std::memcpy(&size, bytes.data() + at + 24, 4);
  return {compressed, size};
}

TEST(ArchiveFolders, an_entry_that_expands_past_the_limit_writes_nothing) {
  // Lines of settings, as configuration files hold them: they expand a few times.
  std::string settings;
  // The varying numbers keep these lines from compressing nearly as well as zeros.
  for (std::uint64_t i = 0; settings.size() < (5u << 20); ++i)
    settings += "option." + std::to_string(i % 977) + "=" + std::to_string(i * 7919 % 100003) + "\n";
  const std::string zeros(64u << 10, '\0');
  const std::string zeros_bytes = build_zip({{"overrides/zeros.bin", zeros}});
  const Declared zeros_size = first_entry_sizes(zeros_bytes);
  // Zeros must expand more than 100 times so that ratio - 1 is a distinctly tighter limit.
  ASSERT_GT(zeros_size.size, 100 * zeros_size.compressed);
  // ratio is the expansion rounded up. For example, 65,536 bytes from 100 compressed bytes gives
  // 656. 656 × 100 covers the size and passes, while 655 × 100 = 65,500 falls short and is
  // refused.
  const std::uint64_t ratio = (zeros_size.size + zeros_size.compressed - 1) / zeros_size.compressed;
  const std::string refusal = "archive entry expands more than ";

  struct Case {
    const char *what;
    std::string data;
    ExtractLimits limits;
    std::string error; // empty: written
  };
  const Case cases[] = {
      {"its expansion is the limit", zeros, {.max_expansion = ratio, .expansion_checked_above = 0}, ""},
      {"one past the limit",
       zeros,
       {.max_expansion = ratio - 1, .expansion_checked_above = 0},
       refusal + std::to_string(ratio - 1) + " times: overrides/zeros.bin"},
      {"its size is where the check starts", zeros, {.max_expansion = 1, .expansion_checked_above = zeros.size()}, ""},
      {"one byte past where the check starts",
       zeros,
       {.max_expansion = 1, .expansion_checked_above = zeros.size() - 1},
       refusal + "1 times: overrides/zeros.bin"},
      {"a bomb of 5 MiB zeros", std::string(5u << 20, '\0'), {}, refusal + "1000 times: overrides/zeros.bin"},
      {"4 MiB of zeros, small enough to pass", std::string(4u << 20, '\0'), {}, ""},
      {"5 MiB of settings", settings, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto archive = open_zip(dir, {{"overrides/a.txt", "a"}, {"overrides/zeros.bin", c.data}});
    const fs::path game = dir.path() / "game";
    auto written = extract_archive_folders(archive, kPackFolders, game, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(written.has_value()) << written.error().to_string();
      EXPECT_EQ(fs::file_size(game / "zeros.bin"), c.data.size());
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().to_string(), c.error);
      // On refusal, not even the game folder or a.txt, which comes first, is written.
      EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"pack.zip"}));
    }
  }
}

TEST(ArchiveFolders, a_checksum_error_fails_the_copy) {
  TempDir dir;
  // The fourth field false stores the entry uncompressed, so the text can be found and altered in
  // the raw bytes.
  std::string bytes = build_zip({{"overrides/a.txt", "hello world", 0, false}});
  const auto at = bytes.find("hello world");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'j';
  write_text(dir.path() / "pack.zip", bytes);
  auto archive = ZipArchive::open(dir.path() / "pack.zip");
  ASSERT_TRUE(archive.has_value());
  auto refused = extract_archive_folders(*archive, kPackFolders, dir.path() / "game");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().to_string().find("CRC"), std::string::npos) << refused.error().to_string();
  EXPECT_FALSE(fs::exists(dir.path() / "game/a.txt"));
}

// The declared uncompressed size is patched in both headers, so they agree with each other and
// only the data disagrees. Each mismatch is reported with the entry's path and leaves no file.
TEST(ArchiveFolders, an_entry_of_another_size_than_declared_is_an_error_and_leaves_no_file) {
  struct Case {
    const char *what;
    std::string data;
    bool deflate;
    std::uint32_t declared;
    std::string error;
  };
  const Case cases[] = {
      {"longer, deflated", std::string(200'000, 'z'), true, 1000,
       "archive entry larger than declared: overrides/big.bin"},
      {"shorter, deflated", std::string(1000, 'z'), true, 200'000,
       "archive entry shorter than declared: overrides/big.bin"},
      {"shorter, stored", std::string(1000, 'z'), false, 1001,
       "archive entry shorter than declared: overrides/big.bin"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bytes = build_zip({{"overrides/big.bin", c.data, 0, c.deflate}});
    // The uncompressed size, in the local header and in the central directory.
    const std::string size(reinterpret_cast<const char *>(&c.declared), 4);
    const auto declare = [&](std::string_view signature, std::size_t offset) {
      const auto at = bytes.find(signature);
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at + offset, 4, size);
    };
    declare("PK\x03\x04", 22);
    declare("PK\x01\x02", 24);
    write_text(dir.path() / "pack.zip", bytes);
    auto archive = ZipArchive::open(dir.path() / "pack.zip");
    ASSERT_TRUE(archive.has_value()) << archive.error().to_string();
    auto refused = extract_archive_folders(*archive, kPackFolders, dir.path() / "game");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), c.error);
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"pack.zip"}));
  }
}

// Each case either passes throughout or is refused with the same root error by ZipArchive::open,
// read_entry, check_local_headers, extract_archive_folders and open_checked. Which calls refuse
// depends on where the damage can first be seen. Archives opened from the file and from memory
// must behave the same.
TEST(ArchiveFolders, overlapping_or_disagreeing_records_are_refused_before_their_bytes_are_used) {
  const std::vector<ZipEntry> pack{{"overrides/a.txt", "alpha alpha alpha alpha"},
                                   {"overrides/b.txt", "bravo", 0, false},
                                   {"overrides/c.txt", "charlie", 0, false}};
  const std::string good = build_zip(pack);
  const auto damaged = [&](const std::function<void(std::string &)> &damage) {
    std::string bytes = good;
    damage(bytes);
    return bytes;
  };
  // c, the last record, with its sizes in a zip64 field of its local header.
  const auto zip64_local = [&](std::uint64_t size) {
    std::string bytes = good;
    const std::size_t local = local_header(bytes, 2), content = content_of(bytes, 2);
    std::string field(20, '\0');
    put_le(field, 0, 0x0001, 2);
    put_le(field, 2, 16, 2);
    put_le(field, 4, size, 8);
    put_le(field, 12, get_le(bytes, local + 18, 4), 8);
    bytes.insert(content, field);
    put_le(bytes, local + 28, get_le(bytes, local + 28, 2) + field.size(), 2);
    put_le(bytes, local + 18, 0xFFFFFFFF, 4);
    put_le(bytes, local + 22, 0xFFFFFFFF, 4);
    const std::size_t end = bytes.rfind("PK\x05\x06");
    put_le(bytes, end + 16, get_le(bytes, end + 16, 4) + field.size(), 4);
    return bytes;
  };
  // b's local record quoted (whole, or without its last bytes) as the stored
  // content of a, where b's central record points.
  const auto quoted_b = [&](std::size_t cut) {
    const std::string alone = build_zip({pack[1]});
    const std::string record = alone.substr(0, alone.find("PK\x01\x02") - cut);
    std::string bytes = build_zip({{"overrides/a.txt", record, 0, false}, pack[1], pack[2]});
    put_le(bytes, central_record(bytes, 1) + 42, content_of(bytes, 0), 4);
    return bytes;
  };
  const std::string differs = ": its local header differs from the central directory";
  const std::string overlaps = ": its content overlaps another entry's (possible zip bomb)";
  const std::string runs_in = ": content runs into the central directory";
  // When it is refused: the open, from the central records alone; reading the
  // entry named, whose own local header is wrong; or only the check of every
  // local header, each entry being whole on its own.
  enum class Refused { never, at_open, reading, at_check };
  struct Case {
    const char *what;
    std::string bytes;
    Refused when;
    std::string error;      // the root of the refusal, if any
    std::string entry = {}; // the one whose read is refused
  };
  const Case cases[] = {
      {"an ordinary pack", good, Refused::never, ""},
      {"listed in another order than its records", damaged([&](std::string &b) {
         // Rewrites the central records in the order third, second, first, leaving the local
         // records as they were.
         const std::size_t first = central_record(b, 0), second = central_record(b, 1), third = central_record(b, 2),
                           end = b.rfind("PK\x05\x06");
         b.replace(first, end - first,
                   b.substr(third, end - third) + b.substr(second, third - second) + b.substr(first, second - first));
       }),
       Refused::never, ""},
      {"sizes and checksum after the content (flag bit 3)", damaged([&](std::string &b) {
         // These are the flag and the zeroed CRC and sizes of the first local header, which starts
         // at offset 0, with the flag also set in its central record.
         put_le(b, 6, 0x0008, 2);
         for (std::size_t at : {14, 18, 22}) put_le(b, at, 0, 4);
         put_le(b, central_record(b, 0) + 8, 0x0008, 2);
       }),
       Refused::never, ""},
      {"sizes in a zip64 field of the local header", zip64_local(7), Refused::never, ""},
      {"one record listed twice",
       zip_sharing_one_record({pack[1], pack[2]}, pack[0].data, {pack[0].name, pack[0].name}), Refused::at_open,
       "cannot read archive entry overrides/a.txt" + overlaps},
      {"one record listed under two names",
       zip_sharing_one_record({pack[1], pack[2]}, pack[0].data, {pack[0].name, "overrides/d.txt"}), Refused::at_open,
       "cannot read archive entry overrides/d.txt" + overlaps},
      {"a record inside another's content", quoted_b(0), Refused::at_open,
       "cannot read archive entry overrides/b.txt" + overlaps},
      {"a record that starts inside another's content and runs past it", quoted_b(2), Refused::at_open,
       "cannot read archive entry overrides/b.txt" + overlaps},
      {"content that runs into the central directory", damaged([&](std::string &b) {
         // The compressed size of c becomes 8, one byte more than its 7 stored bytes, in both
         // headers.
         for (std::size_t at : {local_header(b, 2) + 18, central_record(b, 2) + 20}) put_le(b, at, 8, 4);
       }),
       Refused::at_open, "cannot read archive entry overrides/c.txt" + runs_in},
      {"a local name that differs", damaged([&](std::string &b) { b[30 + 10] = 'x'; }), Refused::reading,
       "cannot read archive entry overrides/a.txt" + differs, "overrides/a.txt"},
      {"a local size that differs", damaged([&](std::string &b) { put_le(b, 22, get_le(b, 22, 4) + 1, 4); }),
       Refused::reading, "cannot read archive entry overrides/a.txt" + differs, "overrides/a.txt"},
      {"a local checksum that differs", damaged([&](std::string &b) { put_le(b, 14, get_le(b, 14, 4) ^ 1, 4); }),
       Refused::reading, "cannot read archive entry overrides/a.txt" + differs, "overrides/a.txt"},
      {"sizes said to follow the content that the local header gives otherwise", damaged([&](std::string &b) {
         put_le(b, 6, 0x0008, 2);
         put_le(b, 22, get_le(b, 22, 4) + 1, 4);
       }),
       Refused::reading, "cannot read archive entry overrides/a.txt" + differs, "overrides/a.txt"},
      {"a zip64 field of the local header that differs", zip64_local(8), Refused::reading,
       "cannot read archive entry overrides/c.txt" + differs, "overrides/c.txt"},
      {"a local extra field that pushes the content into the central directory", damaged([&](std::string &b) {
         // Two more bytes of extra field move c's content start past what the central record
         // allows.
         const std::size_t local = local_header(b, 2);
         put_le(b, local + 28, get_le(b, local + 28, 2) + 2, 2);
       }),
       Refused::reading, "cannot read archive entry overrides/c.txt" + runs_in, "overrides/c.txt"},
      {"a record nested in another's local extra field",
       zip_nesting_in_extra_field({{"overrides/a.txt", "abc", 0, false}, pack[1], pack[2]}), Refused::at_check,
       "cannot read archive entry overrides/b.txt" + overlaps},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_text(dir.path() / "pack.zip", c.bytes);
    auto from_file = ZipArchive::open(dir.path() / "pack.zip");
    auto in_memory = ZipArchive::in_memory(c.bytes);
    if (c.when == Refused::at_open) {
      ASSERT_FALSE(from_file.has_value());
      EXPECT_EQ(from_file.error().root(), c.error);
      ASSERT_FALSE(in_memory.has_value());
      EXPECT_EQ(in_memory.error().root(), c.error);
      continue;
    }
    ASSERT_TRUE(from_file.has_value()) << from_file.error().to_string();
    ASSERT_TRUE(in_memory.has_value()) << in_memory.error().to_string();
    // Only the damaged entry, if any, fails to read. The others read normally even when a sibling
    // is broken.
    for (const ZipArchive *archive : {&*from_file, &*in_memory}) {
      for (const ZipEntry &entry : pack) {
        auto read = archive->read_entry(entry.name, 100);
        if (entry.name == c.entry) {
          ASSERT_FALSE(read.has_value()) << entry.name;
          EXPECT_EQ(read.error().root(), c.error);
        } else {
          EXPECT_TRUE(read.has_value()) << entry.name << ": " << read.error().to_string();
        }
      }
      auto checked = archive->check_local_headers();
      if (c.when == Refused::never) {
        EXPECT_TRUE(checked.has_value()) << checked.error().to_string();
      } else {
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().root(), c.error);
      }
    }
    // Extraction checks every local header before it writes anything.
    auto fresh = ZipArchive::open(dir.path() / "pack.zip");
    ASSERT_TRUE(fresh.has_value());
    const fs::path game = dir.path() / "game";
    auto written = extract_archive_folders(*fresh, kPackFolders, game);
    if (c.when != Refused::never) {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().root(), c.error);
      EXPECT_FALSE(fs::exists(game));
      auto checked = ZipArchive::open_checked(dir.path() / "pack.zip");
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().root(), c.error);
      continue;
    }
    ASSERT_TRUE(written.has_value()) << written.error().to_string();
    EXPECT_EQ(tree(game), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(read_text(game / "a.txt"), pack[0].data);
    EXPECT_EQ(read_text(game / "c.txt"), pack[2].data);
  }
}

// The lookup of one entry reads only that entry's local header. check and extraction read them
// all, and report the first broken one, 0.png.
TEST(ArchiveEntries, a_lookup_reads_no_local_header_but_its_entrys) {
  // Every local header but the skin's has lost its signature: the open and the
  // lookup never read them; the check and extraction do, before writing anything.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"assets/textures/" + std::to_string(i) + ".png", std::to_string(i)});
  entries[2].name = "assets/textures/steve.png";
  std::string bytes = build_zip(entries);
  for (int k = 0; k < int(entries.size()); ++k)
    if (k != 2) put_le(bytes, local_header(bytes, k), 0, 4);
  TempDir dir;
  write_text(dir.path() / "client.jar", bytes);
  auto from_file = ZipArchive::open(dir.path() / "client.jar");
  auto in_memory = ZipArchive::in_memory(bytes);
  ASSERT_TRUE(from_file.has_value()) << from_file.error().to_string();
  ASSERT_TRUE(in_memory.has_value()) << in_memory.error().to_string();
  const std::string first_broken = "cannot read archive entry assets/textures/0.png: Zip archive inconsistent";
  for (const ZipArchive *archive : {&*from_file, &*in_memory}) {
    EXPECT_TRUE(archive->has_entry("assets/textures/steve.png"));
    EXPECT_EQ(archive->read_entry("assets/textures/steve.png", 100).value(), "2");
    auto other = archive->read_entry("assets/textures/0.png", 100);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().root(), first_broken);
    auto written = extract_whole_archive(*archive, dir.path() / "game");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().root(), first_broken);
    // Extraction fails before writing, so no game folder appears.
    EXPECT_FALSE(fs::exists(dir.path() / "game"));
  }
}

// Names match exactly, so a different case or a copy in a subfolder is not the same entry. A cap
// of 3 is smaller than the 7-byte content and refuses the read.
TEST(ArchiveEntries, read_by_exact_name_with_a_cap) {
  TempDir dir;
  auto archive = open_zip(dir, {{"modrinth.index.json", "{}"}, {"sub/modrinth.index.json", "{\"x\":1}"}});
  EXPECT_TRUE(archive.has_entry("modrinth.index.json"));
  EXPECT_FALSE(archive.has_entry("Modrinth.index.json"));
  EXPECT_EQ(archive.read_entry("modrinth.index.json", 100).value(), "{}");
  EXPECT_FALSE(archive.read_entry("sub/modrinth.index.json", 3).has_value());
  auto missing = archive.read_entry("manifest.json", 100);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "No such file: manifest.json");
}

TEST(ArchiveEntries, a_file_that_is_no_archive_is_the_readers_error) {
  TempDir dir;
  write_text(dir.path() / "x.mrpack", "not a zip at all");
  auto archive = ZipArchive::open(dir.path() / "x.mrpack");
  ASSERT_FALSE(archive.has_value());
  EXPECT_EQ(archive.error().root(), "Not a zip archive");
}

TEST(ArchiveEntries, damaged_and_unsupported_archives_are_errors) {
  const std::string good = build_zip({{"a.txt", "hello hello hello hello"}, {"b.txt", "b"}});
  // Sanity of the undamaged archive, with a highly compressible entry whose
  // content is many times the reader's buffer.
  {
    TempDir dir;
    const std::string many(3u << 20, 'm');
    auto archive = open_zip(dir, {{"a.txt", "hello hello hello hello"}, {"m.txt", many}});
    EXPECT_EQ(archive.read_entry("a.txt", 1000).value(), "hello hello hello hello");
    EXPECT_EQ(archive.read_entry("m.txt", many.size()).value(), many);
  }
  // central is the first central record (a.txt) and end is the end record.
  const std::size_t central = good.find("PK\x01\x02"), end = good.rfind("PK\x05\x06");
  // a's content starts after the 30-byte local header, its name and its extra field. Only the low
  // byte of each 2-byte length is read, which is enough for these short names.
  const std::size_t data = 30 + std::size_t(std::uint8_t(good[26])) + std::size_t(std::uint8_t(good[28]));
  const std::string unreadable = "cannot read archive entry a.txt: ";
  struct Case {
    const char *what;
    std::function<void(std::string &)> damage;
    std::string open_error; // the root of the open's error; empty: it opens
    std::string read_error; // reading a.txt
  };
  const Case cases[] = {
      {"cut inside its directory", [&](std::string &b) { b.resize(end - 5); }, "Not a zip archive", ""},
      {"one entry more than its directory holds",
       [&](std::string &b) {
         // These are the entry counts on this disk and in total: three, against the two records
         // present.
         put_le(b, end + 8, 3, 2);
         put_le(b, end + 10, 3, 2);
       },
       "Zip archive inconsistent", ""},
      {"a directory said to start past its end", [&](std::string &b) { put_le(b, end + 16, end + 1, 4); },
       "Zip archive inconsistent", ""},
      {"split over several files", [&](std::string &b) { put_le(b, end + 4, 1, 2); },
       "multi-part zip archives are not supported", ""},
      {"a local offset past the directory's start", [&](std::string &b) { put_le(b, central + 42, central + 1, 4); },
       unreadable + "Zip archive inconsistent", ""},
      {"no local header where the directory points", [&](std::string &b) { put_le(b, 0, 0, 4); }, "",
       unreadable + "Zip archive inconsistent"},
      {"encrypted", [&](std::string &b) { put_le(b, central + 8, 1, 2); }, "",
       unreadable + "Encryption method not supported"},
      {"compressed with bzip2", [&](std::string &b) { put_le(b, central + 10, 12, 2); }, "",
       unreadable + "Compression method not supported"},
      {"deflate data cut short",
       [&](std::string &b) {
         // In the local header as well as in the directory.
         put_le(b, 18, get_le(b, 18, 4) - 3, 4);
         put_le(b, central + 20, get_le(b, central + 20, 4) - 3, 4);
       },
       "", unreadable + "Zip archive inconsistent"},
      {"deflate data that is no deflate stream", [&](std::string &b) { b[data] = char(0xFF); }, "",
       unreadable + "Compression error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bytes = good;
    c.damage(bytes);
    write_text(dir.path() / "pack.zip", bytes);
    auto archive = ZipArchive::open(dir.path() / "pack.zip");
    if (!c.open_error.empty()) {
      ASSERT_FALSE(archive.has_value());
      EXPECT_EQ(archive.error().root(), c.open_error);
      continue;
    }
    ASSERT_TRUE(archive.has_value()) << archive.error().to_string();
    auto read = archive->read_entry("a.txt", 1000);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), c.read_error);
    // The damage only touches a.txt, so b.txt still reads.
    EXPECT_EQ(archive->read_entry("b.txt", 1000).value(), "b");
  }
}

// 70,000 entries exceed the 16-bit count of the plain end record, so the reader must take the
// count from the zip64 end record to see every entry.
TEST(ArchiveEntries, a_directory_of_more_than_65535_entries_is_read_to_its_end) {
  // Past 65,535 entries the count stands in the zip64 end record.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 70'000; ++i) entries.push_back({"e/" + std::to_string(i), std::to_string(i), 0, false});
  const std::string bytes = build_zip(entries);
  ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos);
  TempDir dir;
  write_text(dir.path() / "pack.zip", bytes);
  auto opened = ZipArchive::open(dir.path() / "pack.zip");
  ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
  const ZipArchive &archive = *opened;
  std::size_t seen = 0;
  // Returning true keeps the walk going to the last entry.
  ASSERT_TRUE(archive.for_each_entry([&](const ZipArchive::Entry &) { return ++seen, true; }).has_value());
  EXPECT_EQ(seen, entries.size());
  EXPECT_EQ(archive.read_entry("e/69999", 100).value(), "69999");
}

} // namespace
} // namespace ke::test
