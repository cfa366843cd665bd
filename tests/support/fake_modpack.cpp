/*
 * Turns the pack index in the support data folder into a served fixture: each listed file goes on
 * the fake at its first download address, its SHA-1 is set to that of the served bytes, and the
 * index is zipped with the extra entries.
 */
#include "support/fake_modpack.hpp"

#include "core/hash.hpp"
#include "core/text.hpp"

namespace ke::test {

Json real_mrpack_index(FakeServer &fake) {
  const std::string text = read_text(std::string(KE_SUPPORT_DATA_DIR) + "/modrinth.index.json");
  Json index = parse_json(text).value();
  for (Json &file : index["files"]) {
    const std::string url = file["downloads"][0];
    const std::string body = "jar:" + file["path"].get<std::string>();
    const std::string rest = url.substr(url.find("://") + 3);
    const std::string host = rest.substr(0, rest.find('/'));
    fake.file(host, text::percent_decode(rest.substr(host.size())), body);
    file["hashes"]["sha1"] = sha1_hex(body);
  }
  return index;
}

std::string mrpack_archive(const Json &index, const std::vector<ZipEntry> &extra) {
  std::vector<ZipEntry> entries{{"modrinth.index.json", to_compact(index)}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  return build_zip(entries);
}

ServedPack real_mrpack(FakeServer &fake, const std::vector<ZipEntry> &extra) {
  ServedPack pack;
  pack.index = real_mrpack_index(fake);
  for (const Json &file : pack.index["files"]) pack.paths.push_back(file["path"]);
  pack.archive = mrpack_archive(pack.index, extra);
  return pack;
}

} // namespace ke::test
