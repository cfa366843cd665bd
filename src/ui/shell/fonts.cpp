/*
 * Builds the interface's font atlas and later maps requested sizes to baked fonts. build_fonts
 * finds three font files, trying fixed paths first and fontconfig otherwise, and keeps their bytes
 * in a module-wide store. It adds every text and monospace size to the atlas. For each size it
 * registers symbol glyphs as custom rectangles, rasterises them with FreeType into pending
 * buffers, and copies those buffers into the atlas's alpha texture once the atlas is built. font,
 * mono_font and drawn_size choose among the sizes recorded during the build, and prepare_text
 * rewrites four-byte symbols to the private-use code points those glyphs occupy.
 */
#include "ui/shell/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

#include "core/files.hpp"

namespace ke::ui {
namespace {

// Every symbol above U+FFFF that a label uses; index i is drawn at U+E000 + i.
constexpr std::array<char32_t, 24> kWideSymbols = {U'🌍', U'🌐', U'🎉', U'🎬', U'🏠',    U'👕',    U'💀',    U'💥',
                                                   U'💾', U'📂', U'📄', U'📊', U'📥',    U'📦',    U'🔄',    U'🔊',
                                                   U'🔍', U'🔒', U'🔧', U'🕓', U'🖼', U'🗑', U'🗡', U'🗺'};
// The 24 wide symbols occupy U+E000 to U+E017, inside the 16-bit private-use area.
constexpr char32_t kPrivateBase = 0xE000;

// Symbols inside 16 bits that labels use; drawn from the symbol font at their own
// code points where the text font lacks them.
constexpr std::array<char32_t, 37> kNarrowSymbols = {
    U'↺', U'⎋', U'⏩', U'⏪', U'⏭', U'⏮', U'⏱', U'⏷', U'⏸', U'■', U'▶', U'◀', U'●', U'★', U'♥', U'⚔', U'⚙',   U'⚠',
    U'⚡', U'⛏', U'✏', U'✓', U'✔', U'✕', U'✖', U'➕',   U'⟳',   U'⬇', U'↑', U'↓', U'‹', U'›', U'≈', U'≠', U'⏹', U'−', U'→'};
// Latin, Greek and Cyrillic: catalogue texts come in any language.
const ImWchar kTextRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0x2190,
                               0x2193, 0x2212, 0x2212, 0x2248, 0x2248, 0x2260, 0x2265, 0xFFFD, 0xFFFD, 0};

// Each entry bakes a whole text font plus its symbol glyphs, so each one adds atlas area; requests
// at other sizes go to the nearest entry.
constexpr std::array<float, 15> kTextSizes = {11, 11.5f, 12, 13, 13.5f, 14, 14.5f, 15, 15.5f, 16, 17, 18, 22, 28, 42};
constexpr std::array<float, 2> kMonoSizes = {11.5f, 12};

// Pairs a baked size with the atlas font made for it; build_fonts empties both lists right after
// clearing the atlas.
struct Baked {
  float size;
  ImFont *font;
};
std::vector<Baked> text_fonts;
std::vector<Baked> mono_fonts;

// Font bytes stay alive for the atlas's whole life and are shared by every size:
// the toolkit would otherwise copy the whole file for each size.
std::deque<std::vector<std::uint8_t>> font_data;

// Returns the first listed path that exists, else fontconfig's best match for the pattern, which
// can be a different family from the one named; nullopt when fontconfig cannot start or the match
// names no file.
std::optional<std::filesystem::path> find_font(std::initializer_list<const char *> known, const char *pattern) {
  for (const char *path : known)
    if (std::filesystem::exists(path)) return std::filesystem::path(path);
  if (!FcInit()) return std::nullopt;
  std::optional<std::filesystem::path> found;
  FcPattern *query = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
  FcConfigSubstitute(nullptr, query, FcMatchPattern);
  FcDefaultSubstitute(query);
  FcResult result;
  if (FcPattern *match = FcFontMatch(nullptr, query, &result)) {
    FcChar8 *file = nullptr;
    // The file string belongs to the match pattern, so it is copied into the path before the
    // pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) found = reinterpret_cast<const char *>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(query);
  return found;
}

// A missing path or an unreadable file becomes an error that names the role, such as "symbol"; on
// success it returns a pointer to the stored bytes.
Result<std::vector<std::uint8_t> *> load(const std::optional<std::filesystem::path> &path, const char *what) {
  if (!path) return fail(std::string("no ") + what + " font found");
  auto bytes = read_file(*path);
  if (!bytes) return fail(std::string("cannot read the ") + what + " font " + path->string());
  // The store is a deque, so appending a font leaves earlier fonts' bytes in place; the atlas and
  // FreeType both keep pointers into them.
  font_data.emplace_back(bytes->begin(), bytes->end());
  return &font_data.back();
}

ImFont *add(ImFontAtlas &atlas, std::vector<std::uint8_t> &data, float size, const ImWchar *ranges, bool merge) {
  ImFontConfig config;
  // Claimed so that the toolkit does not copy the file; release_fonts gives the
  // bytes back before the atlas would free them.
  config.FontDataOwnedByAtlas = true;
  // Every call here passes false, so each size becomes its own font rather than extending another.
  config.MergeMode = merge;
  // One horizontal sample and pixel snapping keep glyph edges on whole pixels at these small
  // sizes.
  config.OversampleH = 1;
  config.PixelSnapH = true;
  return atlas.AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), size, &config, ranges);
}

// A symbol rasterised before the atlas exists: rect is the custom rectangle's index, and coverage
// holds width × height bytes packed row after row.
struct PendingGlyph {
  int rect;
  int width;
  int height;
  std::vector<std::uint8_t> coverage;
};

// Rasterises one symbol at the size the toolkit uses (line height in pixels).
struct SymbolRaster {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Face text_face = nullptr;

  // Faces are released before the library that created them; a member left null by a failed start
  // is skipped.
  ~SymbolRaster() {
    if (face) FT_Done_Face(face);
    if (text_face) FT_Done_Face(text_face);
    if (library) FT_Done_FreeType(library);
  }

  // Heights are in 26.6 fixed point, 64 units per pixel, so 14.5 becomes 928; the real-dimension
  // request makes size the full ascender-to-descender height.
  static void request(FT_Face f, float size) {
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(size * 64);
    FT_Request_Size(f, &req);
  }

  // The text font's ascent at the size, as the toolkit computes it: the size is
  // the height from descender to ascender.
  float ascent(float size) const {
    float units = static_cast<float>(text_face->ascender - text_face->descender);
    // Example with a hypothetical face: ascender 800 and descender −200 at size 14 give 800 × 14 /
    // 1000 = 11.2, ceiled to 12.
    return std::ceil(text_face->ascender * size / units);
  }

  // A glyph index of 0 means the text font has no such character, so the symbol font supplies it.
  bool has_text_glyph(char32_t symbol) const { return FT_Get_Char_Index(text_face, symbol) != 0; }

  bool render(char32_t symbol, float size) {
    request(face, size);
    // Renders an 8-bit coverage bitmap into the face's single glyph slot; the next render
    // overwrites it, so callers copy it out first.
    return FT_Load_Char(face, symbol, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
  }
};

// Registers every symbol the font lacks as a custom glyph, rasterised now.
void add_symbols(ImFontAtlas &atlas, SymbolRaster &raster, ImFont *font, float size,
                 std::vector<PendingGlyph> &pending) {
  // Symbol bitmaps are placed against the text font's ascent so that they sit on the same baseline
  // as the text.
  float ascent = raster.ascent(size);
  auto one = [&](char32_t symbol, ImWchar code) {
    if (!raster.render(symbol, size)) return;
    const FT_GlyphSlot g = raster.face->glyph;
    int w = static_cast<int>(g->bitmap.width);
    int h = static_cast<int>(g->bitmap.rows);
    // The advance comes in 26.6 units: 640 becomes 10 pixels.
    float advance = std::round(g->advance.x / 64.0f);
    // A blank glyph still claims a 1×1 rectangle, but its coverage stays empty, so the later copy
    // writes nothing for it.
    int rect = atlas.AddCustomRectFontGlyph(font, code, std::max(w, 1), std::max(h, 1), advance,
                                            ImVec2(static_cast<float>(g->bitmap_left), ascent - g->bitmap_top));
    PendingGlyph glyph{rect, w, h, {}};
    // Rows are read pitch bytes apart but copied at width w, so any row padding is dropped.
    for (int y = 0; y < h; ++y)
      glyph.coverage.insert(glyph.coverage.end(), g->bitmap.buffer + y * g->bitmap.pitch,
                            g->bitmap.buffer + y * g->bitmap.pitch + w);
    pending.push_back(std::move(glyph));
  };
  // Wide symbols are always added, at their private-use codes, because the toolkit cannot hold
  // their real code points.
  for (std::size_t i = 0; i < kWideSymbols.size(); ++i) one(kWideSymbols[i], static_cast<ImWchar>(kPrivateBase + i));
  for (char32_t symbol : kNarrowSymbols)
    if (!raster.has_text_glyph(symbol)) one(symbol, static_cast<ImWchar>(symbol));
}

} // namespace

// All three files load and both faces open before the atlas is cleared, so any failure returns
// with the previous atlas untouched.
Status build_fonts(ImFontAtlas &atlas) {
  auto text =
      load(find_font({"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"}, "Noto Sans:style=Regular"), "text");
  if (!text) return std::unexpected(text.error());
  auto mono = load(find_font({"/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
                             "monospace"),
                   "monospace");
  if (!mono) return std::unexpected(mono.error());
  auto symbols = load(find_font({"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"}, "Symbola"), "symbol");
  if (!symbols) return std::unexpected(symbols.error());

  SymbolRaster raster;
  // The text face is opened only to read its ascent and to check which symbols it already has.
  if (FT_Init_FreeType(&raster.library) ||
      FT_New_Memory_Face(raster.library, (*symbols)->data(), static_cast<FT_Long>((*symbols)->size()), 0,
                         &raster.face) ||
      FT_New_Memory_Face(raster.library, (*text)->data(), static_cast<FT_Long>((*text)->size()), 0, &raster.text_face))
    return fail("the symbol font cannot be read");

  atlas.Clear();
  // Lets the texture height fit the packed contents rather than round up to a power of two.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  text_fonts.clear();
  mono_fonts.clear();

  std::vector<PendingGlyph> pending;
  for (float size : kTextSizes) {
    ImFont *f = add(atlas, **text, size, kTextRanges, false);
    text_fonts.push_back({size, f});
    // Custom glyphs belong to a single font, so the symbols are registered again for every size.
    add_symbols(atlas, raster, f, size, pending);
  }
  for (float size : kMonoSizes) {
    ImFont *f = add(atlas, **mono, size, kTextRanges, false);
    mono_fonts.push_back({size, f});
    add_symbols(atlas, raster, f, size, pending);
  }
  // Build packs the fonts and the custom rectangles; only after it do the rectangles have X and Y.
  if (!atlas.Build()) return fail("the font atlas could not be built");

  unsigned char *alpha = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
  for (const PendingGlyph &p : pending) {
    const ImFontAtlasCustomRect *r = atlas.GetCustomRectByIndex(p.rect);
    for (int y = 0; y < p.height; ++y)
      std::copy_n(p.coverage.begin() + y * p.width, p.width, alpha + (r->Y + y) * width + r->X);
  }
  return {};
}

void release_fonts(ImFontAtlas &atlas) {
  // Clears the ownership flag on every config, so destroying or clearing the atlas leaves alone
  // the bytes held in the store.
  for (ImFontConfig &config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
}

namespace {
// A linear scan for the smallest distance, where only a strictly smaller distance replaces the
// best, so ties go to the earlier, smaller size: 12.5 gives 12, not 13.
ImFont *nearest(const std::vector<Baked> &fonts, float size) {
  ImFont *best = nullptr;
  float best_distance = 1e9f;
  for (const Baked &b : fonts) {
    float d = std::fabs(b.size - size);
    if (d < best_distance) {
      best_distance = d;
      best = b.font;
    }
  }
  // Before build_fonts has filled the list, the toolkit's current font is returned.
  return best ? best : ImGui::GetFont();
}
} // namespace

ImFont *font(float size) { return nearest(text_fonts, size); }

float drawn_size(float size) {
  const float baked = font(size)->FontSize;
  // Display sizes (above the body and heading sizes) are drawn exactly: a 40 point
  // name is neither 28 nor 42 points. Smaller texts keep their crisp baked size.
  constexpr float kLargestBodySize = 28;
  // Example: 40 is nearest 42 and more than 0.5 away, so 40 is returned; 20 ties between 18 and 22
  // and returns the baked 18.
  return size > kLargestBodySize && std::fabs(size - baked) > 0.5f ? size : baked;
}
ImFont *mono_font(float size) { return nearest(mono_fonts, size); }

bool needs_preparing(std::string_view text) {
  // Only a byte of 0xF0 or above can lead a four-byte UTF-8 sequence, the one form for code points
  // above U+FFFF.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
}

std::string prepare_text(std::string_view text) {
  // Texts without such bytes are copied without being decoded.
  if (!needs_preparing(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte from 0xF0 to 0xF7 is decoded only when all four bytes are present; continuation
    // bytes are masked, not checked.
    if (lead >= 0xF0 && lead < 0xF8 && i + 4 <= text.size()) {
      // Example: F0 9F 94 A7 gives 0x1F527, found at index 18, so it becomes U+E012, written as EE
      // 80 92.
      char32_t cp = (lead & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                    (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 |
                    (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      auto it = std::find(kWideSymbols.begin(), kWideSymbols.end(), cp);
      if (it != kWideSymbols.end()) {
        char32_t pua = kPrivateBase + static_cast<char32_t>(it - kWideSymbols.begin());
        // Private-use code points take three UTF-8 bytes where the symbols took four, so the
        // output never outgrows the reserved size.
        out += static_cast<char>(0xE0 | (pua >> 12));
        out += static_cast<char>(0x80 | ((pua >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (pua & 0x3F));
        i += 4;
        continue;
      }
    }
    // Any other byte, including the bytes of a four-byte symbol that is not in the list, is copied
    // as it is.
    out += text[i++];
  }
  return out;
}

} // namespace ke::ui
