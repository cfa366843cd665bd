#pragma once
// The hash look-ups of both catalogues on the fake catalogue, answered from its
// stock: Modrinth's POST /version_files (SHA-1s) and CurseForge's POST
// /fingerprints/432 (fingerprints), each with the catalogue's real reply shape.
//
//   test::serve_hash_lookups(catalogue, curseforge_fingerprint);

#include <cstdint>
#include <functional>
#include <string_view>

#include "support/fake_catalogue.hpp"

namespace ke::test {

using FingerprintOf = std::function<std::uint32_t(std::string_view bytes)>;

// `fingerprint` computes a file's CurseForge fingerprint (the launcher's own, so
// that the fake and the client agree bit for bit).
void serve_hash_lookups(FakeCatalogue &catalogue, FingerprintOf fingerprint);

} // namespace ke::test
