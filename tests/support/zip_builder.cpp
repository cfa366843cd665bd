/*
 * Builds zip archives in memory with libzip, then edits their bytes into damaged or hostile
 * archives. build_zip writes into a growable buffer source. The offset helpers walk the end
 * record, central records and local headers by their fixed field offsets. The hostile builders use
 * them to copy or move records and then patch every offset, length and count the move changed.
 * libzip errors fail the running test through ADD_FAILURE and give an empty string.
 */
#include "support/zip_builder.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>

namespace ke::test {

std::string build_zip(const std::vector<ZipEntry> &entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    ADD_FAILURE() << "zip buffer: " << zip_error_strerror(&error);
    return {};
  }
  // An extra reference keeps the buffer alive after zip_close, which releases the source the
  // archive was opened from; the finished bytes are read from it afterwards.
  zip_source_keep(buffer);
  zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    ADD_FAILURE() << "zip open: " << zip_error_strerror(&error);
    zip_source_free(buffer);
    return {};
  }
  for (const auto &entry : entries) {
    zip_source_t *data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing, and
    // ZIP_FL_ENC_RAW keeps the name's bytes as given.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    if (index < 0) {
      ADD_FAILURE() << "zip add " << entry.name << ": " << zip_strerror(archive);
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(archive, index, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    // The Unix mode goes in the upper 16 bits of the external attributes, so a link's 0120777 is
    // stored as 0120777 << 16.
    if (entry.unix_mode != 0)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, entry.unix_mode << 16);
  }
  // The archive is only written into the buffer here; before this the buffer is still empty.
  if (zip_close(archive) != 0) {
    ADD_FAILURE() << "zip close: " << zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    return {};
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

// Example: bytes 0x34 0x12 at `at` with width 2 give 0x1234.
std::uint64_t get_le(const std::string &bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(std::uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

void put_le(std::string &bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = char(value >> (8 * i) & 0xFF);
}

std::size_t central_record(const std::string &bytes, int k) {
  // The last "PK\x05\x06" is the end record, whose field at 16 holds where the central directory
  // starts. Each central record is 46 fixed bytes plus its name, extra and comment lengths (at 28,
  // 30, 32): a 15-byte name with neither of the others puts the next record 61 bytes on.
  std::size_t at = get_le(bytes, bytes.rfind("PK\x05\x06") + 16, 4);
  for (; k > 0; --k) at += 46 + get_le(bytes, at + 28, 2) + get_le(bytes, at + 30, 2) + get_le(bytes, at + 32, 2);
  return at;
}

// The field at 42 of a central record is its local header's offset.
std::size_t local_header(const std::string &bytes, int k) { return get_le(bytes, central_record(bytes, k) + 42, 4); }

std::size_t content_of(const std::string &bytes, int k) {
  const std::size_t local = local_header(bytes, k);
  // A local header is 30 fixed bytes plus its name and extra lengths, at 26 and 28.
  return local + 30 + get_le(bytes, local + 26, 2) + get_le(bytes, local + 28, 2);
}

std::string zip_nesting_in_extra_field(const std::vector<ZipEntry> &entries) {
  std::string bytes = build_zip(entries);
  const std::size_t first = local_header(bytes, 0), data = content_of(bytes, 0);
  const std::size_t second = local_header(bytes, 1);
  // The second entry's whole local record, its header through the end of its compressed data,
  // whose size sits at 20 of its central record; it is copied before any insertion moves it.
  const std::string record =
      bytes.substr(second, content_of(bytes, 1) - second + get_le(bytes, central_record(bytes, 1) + 20, 4));
  std::string field(4, '\0');
  // An extra field is a 2-byte kind and a 2-byte length, so the copied record must fit in 65535
  // bytes.
  put_le(field, 0, 0x4b45, 2); // an extra field of no known kind
  put_le(field, 2, record.size(), 2);
  field += record;
  // Inserted where the first entry's content began, that is right after its extra field, so the
  // copy becomes that field's tail once the extra length at 28 grows.
  bytes.insert(data, field);
  put_le(bytes, first + 28, get_le(bytes, first + 28, 2) + field.size(), 2);
  // The records behind the insertion moved; the second's central record points at its copy.
  const std::size_t end = bytes.rfind("PK\x05\x06");
  // The central directory lies after the insertion, so its start moves by the field's size.
  put_le(bytes, end + 16, get_le(bytes, end + 16, 4) + field.size(), 4);
  for (int k = 1; k < int(entries.size()); ++k) {
    const std::size_t offset = central_record(bytes, k) + 42;
    // The second entry now points 4 bytes into the field, past its kind and length; every later
    // entry's local header moved by the field's size, while the first one's lies before the
    // insertion and stays.
    put_le(bytes, offset, k == 1 ? data + 4 : get_le(bytes, offset, 4) + field.size(), 4);
  }
  return bytes;
}

std::vector<HostileArchive> local_header_faults(const ZipEntry &file) {
  std::string renamed = build_zip({file, {"overrides/a.txt", "a"}});
  // Changes the first letter of the second entry's local name, so it no longer matches its central
  // record.
  renamed[local_header(renamed, 1) + 30] = 'O';
  return {
      {"a record nested in another's local extra field",
       zip_nesting_in_extra_field({{"overrides/a.txt", "abc", 0, false}, {"overrides/b.txt", "bravo", 0, false}, file}),
       "cannot read archive entry overrides/b.txt: its content overlaps another entry's (possible zip bomb)"},
      {"a local name that differs", std::move(renamed),
       "cannot read archive entry overrides/a.txt: its local header differs from the central directory"}};
}

std::string zip_sharing_one_record(std::vector<ZipEntry> entries, const std::string &shared,
                                   const std::vector<std::string> &names) {
  // The shared record goes last, under the first name; the other names are only central copies of
  // it.
  entries.push_back({names.front(), shared});
  std::string bytes = build_zip(entries);
  const std::size_t end = bytes.rfind("PK\x05\x06");
  // The last central record is the shared one, because it was added last.
  const std::size_t last = bytes.rfind("PK\x01\x02", end);
  if (end == std::string::npos || last == std::string::npos) {
    ADD_FAILURE() << "no central directory";
    return bytes;
  }
  const std::string record = bytes.substr(last, end - last);
  const std::size_t name_length = get_le(bytes, last + 28, 2);
  std::string copies;
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string copy = record;
    // Each copy keeps the local header offset at 42, so every name points at the same local
    // record.
    copy.replace(46, name_length, names[i]);
    put_le(copy, 28, names[i].size(), 2);
    copies += copy;
  }
  bytes.insert(end, copies);
  const std::size_t moved = end + copies.size();
  // The end record's two entry counts and the directory's size.
  put_le(bytes, moved + 8, get_le(bytes, moved + 8, 2) + names.size() - 1, 2);
  put_le(bytes, moved + 10, get_le(bytes, moved + 10, 2) + names.size() - 1, 2);
  put_le(bytes, moved + 12, get_le(bytes, moved + 12, 4) + copies.size(), 4);
  return bytes;
}

std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries) {
  std::vector<ZipEntry> list;
  for (const auto &[name, data] : entries) list.push_back({name, data, 0, false});
  return build_zip(list);
}

} // namespace ke::test
