// The banner's page: slides, addresses, escaping, colours and its key.
#include <gtest/gtest.h>

#include "ads/ads.hpp"

namespace ke::test {
namespace {

// Four distinct colours, so each slot can be found in the page: background, panel, accent and
// text.
const AdsPageColors kColors = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}};

TEST(AdsPage, writes_each_slide_with_its_seconds_link_index_and_body) {
  struct Case {
    const char *name;
    AdItem item;
    std::string slide;
  };
  const Case cases[] = {
      {"picture",
       {"image", "banner.png", "", "", std::nullopt},
       R"(<div class="slide" data-secs="10" data-link="" data-i="0"><img src="media/banner.png" alt=""></div>)"},
      {"video",
       {"video", "clip.mp4", "", "", 30},
       R"(<div class="slide" data-secs="30" data-link="" data-i="0"><video src="media/clip.mp4" muted playsinline )"
       R"(preload="auto"></video></div>)"},
      {"seconds below 2 count as 2",
       {"text", "", "", "hello", 1},
       R"(<div class="slide" data-secs="2" data-link="" data-i="0"><div class="txt"><span>hello</span></div></div>)"},
      {"zero seconds", {"text", "", "", "x", 0}, R"(data-secs="2")"},
      {"type compared exactly",
       {"Image", "a.png", "", "<b>'hi'</b>", std::nullopt},
       R"(<div class="txt"><span>&lt;b&gt;'hi'&lt;/b&gt;</span></div>)"},
      {"link escaped",
       {"image", "a.png", R"(https://x.example/?a="1"&b=2)", "", std::nullopt},
       R"(data-link="https://x.example/?a=&quot;1&quot;&amp;b=2")"},
      {"web address unchanged",
       {"image", "https://cdn.example/a b.png?x=1&y=2", "", "", std::nullopt},
       R"(<img src="https://cdn.example/a b.png?x=1&amp;y=2" alt="">)"},
      {"name percent-encoded", {"image", "my ad.png", "", "", std::nullopt}, R"(<img src="media/my%20ad.png" alt="">)"},
      {"separator percent-encoded", {"image", "sub/a.png", "", "", std::nullopt}, R"(src="media/sub%2Fa.png")"},
      {"every other byte encoded", {"video", "Ä~_-.x", "", "", std::nullopt}, R"(src="media/%C3%84~_-.x")"},
      {"uppercase HTTP is a file name", {"image", "HTTP://x", "", "", std::nullopt}, R"(src="media/HTTP%3A%2F%2Fx")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A span over the single item, with no vector built.
    std::string page = build_ads_page(std::span(&c.item, 1), kColors);
    EXPECT_NE(page.find(c.slide), std::string::npos) << page;
  }
}

// The slides sit right after the AD tag and right before the dots container, with data-i counting
// from 0 and nothing in between.
TEST(AdsPage, numbers_slides_in_order_with_nothing_between_them) {
  std::vector<AdItem> items = {{"text", "", "", "a", std::nullopt}, {"text", "", "", "b", 5}};
  std::string page = build_ads_page(items, kColors);
  EXPECT_NE(page.find(R"(<div class="tag">AD</div><div class="slide" data-secs="10" data-link="" data-i="0">)"
                      R"(<div class="txt"><span>a</span></div></div><div class="slide" data-secs="5" data-link="" )"
                      R"(data-i="1"><div class="txt"><span>b</span></div></div><div class="dots" id="dots"></div>)"),
            std::string::npos)
      << page;
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  EXPECT_NE(page.find(R"(<meta charset="utf-8">)"), std::string::npos);
}

// Colours are written as rgb(r,g,b) without spaces. The background colours the page, the panel
// colours the card, the gradient runs from accent to panel, and the text colour serves both text
// and dots. The page contains no "@" anywhere.
TEST(AdsPage, fills_the_four_colours_into_the_style) {
  std::string page = build_ads_page({}, kColors);
  for (const char *rule : {"background:rgb(1,2,3)",
                           "#card{position:absolute;inset:0;border-radius:12px;"
                           "overflow:hidden;background:rgb(4,5,6)}",
                           "linear-gradient(135deg,rgb(7,8,9) 0%,rgb(4,5,6) 85%);color:rgb(10,11,12)",
                           "border-radius:50%;background:rgb(10,11,12)"})
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  EXPECT_EQ(page.find('@'), std::string::npos);
}

// A default Theme gives a background of (11,11,14) when dark and (13,13,18) when light, while
// panel, accent and text pass through unchanged. In the bright case a 255 channel becomes 242
// while 2 and 1 stay, so small channels are not pushed to zero.
TEST(AdsPage, colours_come_from_the_theme_with_a_darker_background) {
  struct Case {
    bool dark;
    Rgb background;
  };
  for (const Case &c : {Case{true, {11, 11, 14}}, Case{false, {13, 13, 18}}}) {
    Theme theme;
    theme.dark = c.dark;
    AdsPageColors colors = ads_page_colors(theme);
    EXPECT_EQ(colors[0], c.background);
    EXPECT_EQ(colors[1], theme.panel);
    EXPECT_EQ(colors[2], theme.accent);
    EXPECT_EQ(colors[3], theme.text);
  }
  Theme bright;
  bright.background = {255, 2, 1};
  bright.dark = false;
  EXPECT_EQ(ads_page_colors(bright)[0], (Rgb{242, 2, 1}));
}

// Equal inputs give equal keys, even from a separate default Theme. Changing any single theme
// field, the language or the listing changes the key. Case 5 swaps the panel and text values, so
// the key must depend on which field holds which value.
TEST(AdsPage, key_changes_with_any_theme_field_the_language_or_the_listing) {
  Theme theme;
  std::string key = ads_page_key(theme, "en", "a.png:1:2");
  EXPECT_EQ(key, ads_page_key(Theme{}, "en", "a.png:1:2"));
  std::vector<Theme> changed(6, theme);
  changed[0].accent[0]++;
  changed[1].background[1]++;
  changed[2].panel[2]++;
  changed[3].text[0]++;
  changed[4].dark = false;
  changed[5].panel = theme.text; // fields swapped must not collide
  changed[5].text = theme.panel;
  for (const Theme &t : changed) EXPECT_NE(ads_page_key(t, "en", "a.png:1:2"), key);
  EXPECT_NE(ads_page_key(theme, "de", "a.png:1:2"), key);
  EXPECT_NE(ads_page_key(theme, "en", "a.png:1:3"), key);
}

// Only &, <, > and " are replaced, and the apostrophe stays. An existing entity is escaped again
// (&amp; becomes &amp;amp;), so the input must be raw text.
TEST(AdsPage, html_escape_replaces_only_the_four_characters) {
  EXPECT_EQ(html_escape(R"(a&b<c>d"e'f&amp;)"), "a&amp;b&lt;c&gt;d&quot;e'f&amp;amp;");
}

} // namespace
} // namespace ke::test
