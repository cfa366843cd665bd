#pragma once
// The interface's fonts: a Latin + German text font at every size the pages use,
// a monospace font, and symbols from a symbol font. The toolkit stores characters
// in 16 bits, so each symbol above U+FFFF is drawn as a custom glyph at a
// private-use code point; prepare_text maps them. Texts in the code keep their real
// characters and pass through prepare_text (the label helpers do it).

#include <string>
#include <string_view>

#include "core/error.hpp"

struct ImFont;
struct ImFontAtlas;

namespace ke::ui {

// Loads the font files (known paths, else a fontconfig lookup), adds every font
// to the atlas and builds it; the caller uploads the atlas afterwards and makes
// font(14.5) the default. Touches nothing but the atlas, so it may run on a
// worker thread while the window opens.
Status build_fonts(ImFontAtlas &atlas);

// Must run before the atlas is destroyed: the font bytes belong to this module.
void release_fonts(ImFontAtlas &atlas);

// The baked proportional font nearest to the size in points.
ImFont *font(float size);
// The size a text asked at `size` is drawn at with font(size): the baked size,
// or, for display sizes above 28 points without a baked size of their own,
// `size` itself (the nearest glyphs scaled rather than drawn at another size).
float drawn_size(float size);
// The baked monospace font nearest to the size in points.
ImFont *mono_font(float size);

// The text with every symbol above U+FFFF replaced by its private-use stand-in.
std::string prepare_text(std::string_view text);
// True when prepare_text would change the text.
bool needs_preparing(std::string_view text);

} // namespace ke::ui
