// The slides: ads.json, the media files of the ads folder, the built-in texts.
#include <algorithm>
#include <limits>

#include "ads/ads.hpp"
#include "ads/names.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "i18n/i18n.hpp"
#include "core/text.hpp"

namespace ke {

namespace {

// A missing key gives an empty string, so an absent field and "" look the same, while any
// non-string value fails the whole item.
Result<std::string> text_field(const Json &object, const char *key) {
  auto it = object.find(key);
  if (it == object.end()) return std::string();
  if (!it->is_string()) return fail(std::string("\"") + key + "\" is not a string");
  return it->get<std::string>();
}

} // namespace

namespace ads_names {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string lowered_extension(std::string_view name) {
  // The last dot counts: "a.tar.PNG" gives "png", while "photo." and names without a dot give an
  // empty string.
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower_ascii(name.substr(dot + 1));
}

} // namespace ads_names

Result<AdItem> parse_ad_item(const Json &value) {
  if (!value.is_object()) return fail("an item is not an object");
  AdItem item;
  struct Field {
    const char *key;
    std::string AdItem::*target;
  };
  // All four text fields go through member pointers under the same rule.
  for (const Field &f : {Field{"type", &AdItem::type}, Field{"src", &AdItem::src}, Field{"link", &AdItem::link},
                         Field{"text", &AdItem::text}}) {
    auto text = text_field(value, f.key);
    if (!text) return std::unexpected(std::move(text.error()));
    item.*f.target = std::move(*text);
  }
  auto seconds = value.find("seconds");
  // A null "seconds" is treated like an absent one.
  if (seconds != value.end() && !seconds->is_null()) {
    // Negative numbers, floating-point values and anything above 4,294,967,295 are rejected.
    if (!seconds->is_number_unsigned() || seconds->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return fail("\"seconds\" is not an unsigned 32-bit integer");
    item.seconds = seconds->get<std::uint32_t>();
  }
  return item;
}

Result<AdsFile> parse_ads_file(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return std::unexpected(std::move(json.error()));
  if (!json->is_object()) return fail("ads.json is not an object");
  AdsFile file;
  auto items = json->find("items");
  // A file without "items" parses as empty, which load_ad_items treats the same as having no
  // items.
  if (items == json->end()) return file;
  if (!items->is_array()) return fail("\"items\" is not an array");
  for (const Json &value : *items) {
    auto item = parse_ad_item(value);
    // One bad item rejects the whole file, and the error is labelled with ads.json.
    if (!item) return std::unexpected(std::move(item.error()).context("ads.json"));
    file.items.push_back(std::move(*item));
  }
  return file;
}

std::optional<std::string_view> media_kind(std::string_view name) {
  std::string ext = ads_names::lowered_extension(name);
  for (std::string_view image : {"png", "jpg", "jpeg", "gif", "webp"})
    if (ext == image) return "image";
  if (ext == "mp4" || ext == "webm") return "video";
  return std::nullopt;
}

std::array<std::string, 4> builtin_ad_texts() { return {tr("ads.1"), tr("ads.2"), tr("ads.3"), tr("ads.4")}; }

std::filesystem::path ads_dir() { return data_path("ads"); }

std::vector<AdItem> load_ad_items(const std::filesystem::path &dir, std::span<const std::string> builtin) {
  // Nothing here is reported: each failure falls through to the next source.
  if (auto text = read_file(dir / "ads.json")) {
    // A parse error or an empty list falls through to the folder's media files.
    if (auto file = parse_ads_file(*text); file && !file->items.empty()) return std::move(file->items);
  }

  std::vector<std::string> names;
  std::error_code ec;
  // A listing error ends the loop but keeps the names found so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Lossy decoding still gives a string for names that are not valid UTF-8.
    std::string name = text::decode_utf8_lossy(it->path().filename().native());
    if (media_kind(name)) names.push_back(std::move(name));
  }
  // The sort compares bytes, so "B.png" comes before "a.png".
  std::sort(names.begin(), names.end());
  std::vector<AdItem> items;
  for (std::string &name : names) {
    AdItem item;
    // Only names with a media kind were kept, so dereferencing the result is valid here.
    item.type = std::string(*media_kind(name));
    item.src = std::move(name);
    items.push_back(std::move(item));
  }
  if (!items.empty()) return items;

  // Each built-in text becomes a text slide shown for 10 seconds.
  for (const std::string &text : builtin) items.push_back(AdItem{"text", "", "", text, 10});
  return items;
}

} // namespace ke
