/*
 * Stocks a fake catalogue for interface tests of the Mods page. It adds the default stock, a
 * described mod with categories, a Markdown body and two gallery pictures, a modpack whose only
 * version carries an archive built by real_mrpack, and twenty low-download fillers. One final pass
 * over every stocked project serves a Modrinth icon for each Modrinth project, and a picture at
 * each gallery address. Those files exist only for projects added before that pass, so all
 * projects must be added first. png_bytes supplies the solid-colour PNG images.
 */
#include "stocked_catalogue.hpp"

#include <stb/stb_image_write.h>

#include <vector>

#include "support/fake_modpack.hpp"

namespace ke::test {

// Alpha is fixed at 255, so every pixel is opaque. stb encodes rows of w*4 bytes and hands each
// encoded chunk to the callback, which appends it to the string. The result is the whole PNG file
// held in memory.
std::string png_bytes(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> pixels;
  // Each pixel adds four bytes. A 2×1 picture gives 8 bytes, and a zero size gives an empty
  // buffer.
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
  std::string bytes;
  stbi_write_png_to_func(
      [](void *out, void *data, int size) { static_cast<std::string *>(out)->append(static_cast<char *>(data), size); },
      &bytes, w, h, 4, pixels.data(), w * 4);
  return bytes;
}

void stock_mods_page(FakeServer &fake, FakeCatalogue &catalogue) {
  catalogue.add_defaults();
  const std::string cdn = "cdn.modrinth.com";
  catalogue.add_project({.kind = ContentKind::Mod,
                         .id = std::string(kDescribed),
                         .slug = "described",
                         .title = "Described Mod",
                         .description = "A mod with a long description",
                         .downloads = 1234,
                         .follows = 56,
                         .categories = {"utility", "storage", "magic", "tech", "food", "mobs", "worldgen"},
                         .body = "# Described\n\nSee the [wiki](https://example.org/wiki), not "
                                 "[this](file:///etc/passwd).\n\n![shot](https://cdn.modrinth.com/data/MRdesc01/"
                                 "images/body.png)\n\n- one\n- two\n",
                         .gallery = {"https://cdn.modrinth.com/data/MRdesc01/images/g1.png",
                                     "https://cdn.modrinth.com/data/MRdesc01/images/g2.png"}});
  // Several game versions on one version let the page show a list longer than one entry.
  catalogue.add_version({.project_id = std::string(kDescribed),
                         .game_versions = {"1.20.1", "1.20", "1.19.4", "1.19.3", "1.19.2"},
                         .loaders = {"fabric"},
                         .file_name = "described-1.0.jar"});
  // The archive is built against the fake server, and it becomes the modpack version's body below.
  auto pack = real_mrpack(fake, {{"overrides/config/a.txt", "a"}});
  catalogue.add_project({.kind = ContentKind::Modpack,
                         .id = std::string(kRealPack),
                         .slug = "real-pack",
                         .title = "Real Pack",
                         .description = "The real index",
                         .downloads = 4321});
  catalogue.add_version({.project_id = std::string(kRealPack),
                         .game_versions = {"1.20.2"},
                         .loaders = {"fabric"},
                         .file_name = "real-pack-1.0.mrpack",
                         .body = pack.archive});
  // Enough mods for a second page of results.
  for (int i = 0; i < 20; ++i) {
    // Ids are padded to two digits: i = 3 gives "MRfill03" and i = 12 gives "MRfill12".
    const std::string n = std::to_string(i);
    // Downloads run from 10 to 29, below both named projects.
    catalogue.add_project({.kind = ContentKind::Mod,
                           .id = "MRfill" + std::string(i < 10 ? "0" : "") + n,
                           .slug = "filler-" + n,
                           .title = "Filler " + n,
                           .description = "One of many",
                           .downloads = static_cast<std::uint64_t>(10 + i)});
  }
  // The shade grows by 25 per project and wraps as an unsigned char. The tenth project gets 40 +
  // 225 = 265, which wraps to 9.
  unsigned char shade = 40;
  for (const FakeProject &p : catalogue.projects()) {
    if (p.source == CatalogSource::Modrinth)
      catalogue.serve_file(cdn, "/data/" + p.id + "/icon.png", png_bytes(64, 64, shade, 120, 200));
    for (const std::string &url : p.gallery) {
      const std::string rest = url.substr(url.find("://") + 3);
      const std::string host = rest.substr(0, rest.find('/'));
      catalogue.serve_file(host, rest.substr(host.size()), png_bytes(320, 180, 200, shade, 90));
    }
    shade = static_cast<unsigned char>(shade + 25);
  }
  // The body image is referenced only from the Markdown body, not from the gallery, so it needs
  // its own route.
  catalogue.serve_file(cdn, "/data/MRdesc01/images/body.png", png_bytes(400, 200, 90, 200, 120));
}

} // namespace ke::test
