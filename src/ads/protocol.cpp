// What the banner's web view gets for its requests, and where it may go.
#include "ads/ads.hpp"
#include "ads/names.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace ke {

namespace {

using ads_names::lower_ascii;

// The path of the address, without its query and fragment.
std::string_view address_path(const AddressParts &parts) {
  // The path runs up to the first '?' or '#', e.g. "/media/a.png?x=1#y" gives "/media/a.png".
  std::string_view rest = parts.rest;
  return rest.substr(0, rest.find_first_of("?#"));
}

// A missing port, an empty one and "80" all count as the default.
bool is_default_port(const AddressParts &parts) { return !parts.port || parts.port->empty() || *parts.port == "80"; }

bool is_own_http_address(const AddressParts &parts) {
  return parts.scheme == "http" && parts.has_authority && !parts.has_userinfo && parts.host == kAdsHost &&
         is_default_port(parts);
}

} // namespace

// The extension is matched against the lower-cased table, so "A.PNG" gives image/png; unknown or
// missing extensions fall back to octet-stream.
std::string_view ads_content_type(std::string_view name) {
  std::string ext = ads_names::lowered_extension(name);
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {{"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
                                     {"gif", "image/gif"},   {"webp", "image/webp"}, {"mp4", "video/mp4"},
                                     {"webm", "video/webm"}, {"html", "text/html"}};
  for (const Entry &e : kTypes)
    if (ext == e.ext) return e.type;
  return "application/octet-stream";
}

// Every answer has status 200. An unparsable address or an unknown path gets an empty text/plain
// body. The root or index.html returns the page under its mutex. A media/ name gets its type from
// the extension, and its body stays empty when the file cannot be read.
AdsResponse ads_protocol_handler(AdsPageText &page, const std::filesystem::path &dir, std::string_view address) {
  AdsResponse response{200, "text/plain", ""};
  auto parts = parse_address(address);
  if (!parts) return response;
  std::string_view path = address_path(*parts);
  while (path.starts_with('/')) path.remove_prefix(1);

  if (path.empty() || path == "index.html") {
    std::lock_guard lock(page.mutex);
    response.body = page.html;
    response.content_type = "text/html";
    return response;
  }
  if (!path.starts_with("media/")) return response;

  std::string name = text::percent_decode(path.substr(6));
  if (!text::is_valid_utf8(name)) name.clear();
  // Only a plain file name of the ads folder itself is ever served.
  if (!is_plain_name(name) || name.find("..") != std::string::npos) return response;
  auto file = join_inside(dir, name);
  if (!file) return response;
  response.content_type = std::string(ads_content_type(name));
  if (auto bytes = read_file(*file)) response.body = std::move(*bytes);
  return response;
}

// The ads scheme counts only with an authority, and http only for the ads host on the default port
// without userinfo.
bool is_internal_url(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return false;
  if (parts->scheme == "about" || parts->scheme == "data") return true;
  if (parts->scheme == kAdsScheme) return parts->has_authority;
  return is_own_http_address(*parts);
}

std::optional<std::string> ads_scheme_address(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts || !is_own_http_address(*parts)) return std::nullopt;
  std::string rest = parts->rest.empty() ? "/" : parts->rest;
  return std::string(kAdsScheme) + "://" + std::string(kAdsHost) + rest;
}

} // namespace ke
