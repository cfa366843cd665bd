#pragma once
// Modrinth modpacks on the loopback fake: the real pack index of
// shared/fixtures/real/modrinth with its files served from the fake CDN (each
// index SHA-1 replaced by the SHA-1 of the bytes served), packed with overrides
// into a .mrpack archive.
//
//   test::FakeServer fake;
//   auto pack = test::real_mrpack(fake, {{"overrides/config/a.txt", "a"}});
//   write_text(dir / "pack.mrpack", pack.archive);

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/fake_server.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {

struct ServedPack {
  Json index;                     // as packed
  std::string archive;            // the .mrpack bytes
  std::vector<std::string> paths; // "path" of every file served, in index order
};

// The real index with every file served at its address (body: "jar:" and its path).
Json real_mrpack_index(FakeServer &fake);

// An archive of the index (as "modrinth.index.json", first) and the extra entries.
std::string mrpack_archive(const Json &index, const std::vector<ZipEntry> &extra);

ServedPack real_mrpack(FakeServer &fake, const std::vector<ZipEntry> &extra = {});

} // namespace ke::test
