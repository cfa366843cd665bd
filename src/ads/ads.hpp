#pragma once
// The ads banner without any GUI: which slides it shows (ads.json, the media
// files of the ads folder, or the built-in texts), the one HTML page that rotates
// them, the answers to its web view's requests, and which addresses the web view
// may go to itself.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "core/address.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace ke {

// ---- The slides -------------------------------------------------------------

struct AdItem {
  // "image" and "video" (exact) pick a picture or a video; anything else is text.
  std::string type;
  // An http:// or https:// address as is, else a file name in the ads folder.
  std::string src;
  // What a click opens; empty for none.
  std::string link;
  std::string text;
  // Absent means 10; below 2 counts as 2.
  std::optional<std::uint32_t> seconds;
};

// ads.json in the ads folder.
struct AdsFile {
  std::vector<AdItem> items;
};

// A value of the wrong JSON type anywhere makes the whole file unusable.
Result<AdItem> parse_ad_item(const Json &value);
Result<AdsFile> parse_ads_file(std::string_view text);

// "image" for png, jpg, jpeg, gif, webp and "video" for mp4, webm (extension
// compared lower-cased); none for anything else.
std::optional<std::string_view> media_kind(std::string_view name);

// The translations of "ads.1" to "ads.4" in the current language.
std::array<std::string, 4> builtin_ad_texts();

// The ads folder below the data folder, created on first use.
std::filesystem::path ads_dir();

// The slides to show, never empty: the items of ads.json when it reads and has
// any, else the folder's media files by name, else the built-in texts.
std::vector<AdItem> load_ad_items(const std::filesystem::path &dir, std::span<const std::string> builtin);

// ---- Noticing changes in the ads folder -------------------------------------

// "name:size:mtime" for every entry of the folder, sorted and joined with ",";
// empty when the folder cannot be listed.
std::string ads_folder_listing(const std::filesystem::path &dir);

// Lists the ads folder again when more than 3 seconds of interface time have
// passed since `scan_time`.
void refresh_ads_listing(std::string &listing, double &scan_time, double now);

// ---- The page ---------------------------------------------------------------

// Page background, card, accent and text colour, in that order.
using AdsPageColors = std::array<Rgb, 4>;
AdsPageColors ads_page_colors(const Theme &theme);

// Changes whenever the theme, the language or the folder's content changes.
std::string ads_page_key(const Theme &theme, std::string_view language, std::string_view listing);

// &, <, > and the double quote as entities; nothing else.
std::string html_escape(std::string_view text);

std::string build_ads_page(std::span<const AdItem> items, const AdsPageColors &colors);

// ---- The web view's requests and navigation ---------------------------------

inline constexpr std::string_view kAdsScheme = "razer";
inline constexpr std::string_view kAdsHost = "razer.localhost";
// Where the banner's page lives; the web view reaches it through the scheme.
inline constexpr std::string_view kAdsStartAddress = "http://razer.localhost/index.html";

// The page text, replaced by the interface thread and read by the web view's
// request handler.
struct AdsPageText {
  std::mutex mutex;
  std::string html;
};

struct AdsResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// The Content-Type for a file name by its extension.
std::string_view ads_content_type(std::string_view name);

// The page for "", "/" and "/index.html"; a file of the ads folder for
// "/media/<percent-encoded plain name>"; an empty answer for anything else.
// Always status 200.
AdsResponse ads_protocol_handler(AdsPageText &page, const std::filesystem::path &dir, std::string_view address);

// The banner's own pages (http://razer.localhost and razer: addresses) and about:
// and data: addresses. Parsed, not prefix-matched: another host, port or a user
// part makes an address outside.
bool is_internal_url(std::string_view address);

// The scheme form (razer://razer.localhost/...) of one of the banner's own http
// addresses, which is how the web view reaches the request handler; none for any
// other address.
std::optional<std::string> ads_scheme_address(std::string_view address);

} // namespace ke
