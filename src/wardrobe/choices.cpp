// What the wardrobe panel works out every frame: the applied and shown capes, the
// skin on the preview and its model, and the tiles' labels.
#include "core/text.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {

// Only a path that names an existing regular file gives a custom cape. A missing file, or a stat
// error, which goes into ec and is dropped, falls through to the profile's first cape in state
// "ACTIVE", and then to NoCape.
CapeChoice applied_cape(const WardrobeState &state, const std::optional<McProfile> &profile,
                        const std::optional<fs::path> &active) {
  (void)state;
  if (active) {
    std::error_code ec;
    if (fs::is_regular_file(*active, ec)) return cape_choice::Custom{*active};
  }
  if (profile)
    for (const Cape &cape : profile->capes)
      if (cape.state == "ACTIVE") return cape_choice::Official{cape.id};
  return cape_choice::NoCape{};
}

bool same_cape(const CapeChoice &a, const CapeChoice &b) { return a == b; }

// Checked in order: the selected library skin, the account skin with the account's model, the
// default skin as classic, then an empty result. A selection whose path is no longer in
// library_skins falls through to the account skin.
PreviewSkin preview_skin(const WardrobeState &state) {
  if (state.selected_skin)
    for (const SkinEntry &entry : state.library_skins)
      if (entry.path == *state.selected_skin) return {&entry.texture, entry.slim};
  if (state.current_skin) return {&*state.current_skin, state.account_slim};
  if (state.default_skin) return {&*state.default_skin, false};
  return {};
}

// Differs from preview_skin: a selected path that is missing from the library gives classic
// (false), not the account's model.
bool model_flag(const WardrobeState &state) {
  if (!state.selected_skin) return state.account_slim;
  for (const SkinEntry &entry : state.library_skins)
    if (entry.path == *state.selected_skin) return entry.slim;
  return false;
}

// Counts code points by each lead byte's UTF-8 length: below 0x80 is one byte, below 0xE0 two,
// below 0xF0 three, otherwise four. For example, max 2 on "héllo" keeps "hé", which is three
// bytes. The min on the return covers a sequence cut short at the end, where i passes text.size().
std::string first_chars(std::string_view text, std::size_t max) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < max) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::string short_label(const fs::path &path, std::size_t max) {
  std::string stem = text::decode_utf8_lossy(path.stem().string());
  // A max of 0 means no limit, and the whole stem is returned.
  return max ? first_chars(stem, max) : stem;
}

// Also clearing current_skin_png makes save_current_skin return an empty result until a new
// account skin is loaded.
void forget_account_skin(WardrobeState &state) {
  state.current_skin.reset();
  state.current_skin_png.reset();
  state.account_slim = false;
}


std::string file_extension_lower(std::string_view name) {
  auto dot = name.rfind('.');
  // Returns empty for no dot, a name that starts with its only dot such as ".png", "..", or
  // invalid UTF-8. "a.PNG" gives "png" and "a." gives "".
  if (dot == std::string_view::npos || dot == 0 || name == ".." || !text::is_valid_utf8(name)) return {};
  return text::to_lower(name.substr(dot + 1));
}

// The variant is compared case-insensitively, so "SLIM" counts as slim. The result is nullopt when
// no skin is in state "ACTIVE".
std::optional<bool> active_skin_slim(const McProfile &profile) {
  for (const Skin &skin : profile.skins)
    if (skin.state == "ACTIVE") return text::to_lower(skin.variant) == "slim";
  return std::nullopt;
}

} // namespace ke
