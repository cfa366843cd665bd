#pragma once
// The fake catalogue as the Mods page sees it in interface tests: the default
// stock plus icons and gallery pictures (PNG), a project with a Markdown body of
// images and links, and a Modrinth modpack built from the real pack index.

#include <string>
#include <string_view>

#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"

namespace ke::test {

inline constexpr std::string_view kRealPack = "MRreal01";
inline constexpr std::string_view kDescribed = "MRdesc01";

// A w × h PNG of one colour.
std::string png_bytes(int w, int h, unsigned char r, unsigned char g, unsigned char b);

void stock_mods_page(FakeServer &fake, FakeCatalogue &catalogue);

} // namespace ke::test
