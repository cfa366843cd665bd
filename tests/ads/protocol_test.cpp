// The banner web view's requests and the addresses it may visit itself.
#include <gtest/gtest.h>

#include "ads/ads.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

// The handler answers 200 every time; an address it refuses gets text/plain with an empty body.
// The host alone, "/", a doubled slash, a query or a fragment all give the page text. A media
// address must percent-decode to one plain file name inside the folder, and any query is dropped.
// A missing file still gets its extension's type, with an empty body. Names with a separator (/,
// %2F, %5C), a drive colon, "..", a NUL byte, invalid UTF-8 or no characters at all are refused.
TEST(AdsProtocol, serves_the_page_and_the_media_of_the_ads_folder) {
  TempDir root;
  std::filesystem::path dir = root.path() / "ads";
  write_text(dir / "a b.png", "PNG");
  write_text(dir / "clip.WEBM", "WEBM");
  write_text(dir / "x.bin", "BIN");
  write_text(dir / "page.html", "<p>");
  write_text(dir / "sub" / "a.png", "SUB");
  // A file beside the ads folder that no address may reach.
  write_text(root.path() / "settings.json", "SECRET");
  // The page is served from this text, not from any file in the folder.
  AdsPageText page;
  page.html = "<html>page</html>";

  struct Case {
    const char *address;
    const char *type;
    const char *body;
  };
  const Case cases[] = {
      {"razer://razer.localhost/index.html", "text/html", "<html>page</html>"},
      {"razer://razer.localhost/", "text/html", "<html>page</html>"},
      {"razer://razer.localhost", "text/html", "<html>page</html>"},
      {"razer://razer.localhost//index.html?x=1#top", "text/html", "<html>page</html>"},
      {"razer://razer.localhost/media/a%20b.png", "image/png", "PNG"},
      {"razer://razer.localhost/media/a%20b.png?v=2", "image/png", "PNG"},
      {"razer://razer.localhost/media/clip.WEBM", "video/webm", "WEBM"},
      {"razer://razer.localhost/media/x.bin", "application/octet-stream", "BIN"},
      {"razer://razer.localhost/media/page.html", "text/html", "<p>"},
      {"razer://razer.localhost/media/missing.webm", "video/webm", ""},
      {"razer://razer.localhost/media/..%2Fsettings.json", "text/plain", ""},
      {"razer://razer.localhost/media/../settings.json", "text/plain", ""},
      {"razer://razer.localhost/media/sub%2Fa.png", "text/plain", ""},
      {"razer://razer.localhost/media/sub/a.png", "text/plain", ""},
      {"razer://razer.localhost/media/sub%5Ca.png", "text/plain", ""},
      {"razer://razer.localhost/media/C%3Aa.png", "text/plain", ""},
      {"razer://razer.localhost/media/a..png", "text/plain", ""},
      {"razer://razer.localhost/media/%2E%2E", "text/plain", ""},
      {"razer://razer.localhost/media/a%00.png", "text/plain", ""},
      {"razer://razer.localhost/media/%FF.png", "text/plain", ""},
      {"razer://razer.localhost/media/", "text/plain", ""},
      {"razer://razer.localhost/other.html", "text/plain", ""},
      {"razer://razer.localhost/settings.json", "text/plain", ""},
      {"not an address", "text/plain", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    // The handler takes the page text, the media folder and the full address.
    AdsResponse response = ads_protocol_handler(page, dir, c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.body, c.body);
  }
}

// The extension after the last dot is matched in any case against seven known ones. "htm" is
// unknown, a name with no dot is unknown, and "a.png.txt" is judged by "txt".
TEST(AdsProtocol, content_types_follow_the_extension) {
  struct Case {
    const char *name;
    const char *type;
  };
  const Case cases[] = {{"a.png", "image/png"},
                        {"a.JPG", "image/jpeg"},
                        {"a.jpeg", "image/jpeg"},
                        {"a.gif", "image/gif"},
                        {"a.webp", "image/webp"},
                        {"a.mp4", "video/mp4"},
                        {"a.webm", "video/webm"},
                        {"a.Html", "text/html"},
                        {"a.htm", "application/octet-stream"},
                        {"png", "application/octet-stream"},
                        {"a.png.txt", "application/octet-stream"}};
  for (const Case &c : cases) EXPECT_EQ(ads_content_type(c.name), c.type) << c.name;
}

// Internal means: http to exactly the banner host, in any case, with no port or port 80, and
// optionally a path, query or fragment; any address of the page's own scheme followed by "//";
// about:; and data:. User info, a longer host, another port, https, the host only in the path, the
// scheme without "//", file:, javascript:, an empty string and an address without a scheme are all
// external.
TEST(AdsAddresses, only_the_banners_own_pages_and_about_and_data_stay_inside) {
  struct Case {
    const char *address;
    bool internal;
  };
  const Case cases[] = {
      {"http://razer.localhost", true},
      {"http://razer.localhost/index.html", true},
      {"http://razer.localhost?x", true},
      {"http://razer.localhost#top", true},
      {"http://razer.localhost:80/", true},
      {"HTTP://Razer.LocalHost/", true},
      {"razer://razer.localhost/media/a.png", true},
      {"razer://anything/", true},
      {"about:blank", true},
      {"data:text/html,<p>hi</p>", true},
      {"http://razer.localhost:x@elsewhere/", false},
      {"http://razer.localhost@elsewhere/", false},
      {"http://user@razer.localhost/", false},
      {"http://razer.localhost.example/", false},
      {"http://razer.localhostx/", false},
      {"http://razer.localhost:8080/", false},
      {"https://razer.localhost/", false},
      {"http://elsewhere/razer.localhost", false},
      {"https://example.com/", false},
      {"razer:nothing", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"razer.localhost/index.html", false},
  };
  for (const Case &c : cases) EXPECT_EQ(is_internal_url(c.address), c.internal) << c.address;
}

// Only http addresses of the banner host are rewritten to the page's own scheme. "/" is added only
// when nothing follows the host, so a query keeps its place. Anything else, including an address
// already using the scheme, gives none.
TEST(AdsAddresses, own_http_addresses_map_onto_the_scheme) {
  struct Case {
    const char *address;
    std::optional<std::string> mapped;
  };
  const Case cases[] = {
      {"http://razer.localhost/index.html", "razer://razer.localhost/index.html"},
      {"http://razer.localhost", "razer://razer.localhost/"},
      {"http://razer.localhost?a=1#b", "razer://razer.localhost?a=1#b"},
      {"http://razer.localhost.example/index.html", std::nullopt},
      {"razer://razer.localhost/index.html", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(ads_scheme_address(c.address), c.mapped) << c.address;
  EXPECT_EQ(ads_scheme_address(kAdsStartAddress), "razer://razer.localhost/index.html");
}

} // namespace
} // namespace ke::test
