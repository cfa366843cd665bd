// The banner's page: one HTML text holding every slide and the script that
// rotates them.
#include <cmath>
#include <string>

#include "ads/ads.hpp"

namespace ke {

namespace {

// Each channel is written as a decimal number, e.g. {255,128,0} gives "255,128,0"; both the CSS
// colours and the page key use this form.
std::string triple(const Rgb &c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

std::string rgb_text(const Rgb &c) { return "rgb(" + triple(c) + ")"; }

// The prefixes are matched case-sensitively; any other source is taken as a file name in the ads
// folder and served under media/.
bool is_web_address(std::string_view src) { return src.starts_with("http://") || src.starts_with("https://"); }

// Every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string percent_encode_name(std::string_view name) {
  // Each byte outside the plain set becomes '%' and two capital hex digits, high nibble first,
  // e.g. a space (0x20) gives "%20".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The type chooses the body: "image" and "video" point at the address, and any other type shows
// the item's text over the gradient.
std::string slide_body(const AdItem &item) {
  std::string address = is_web_address(item.src) ? item.src : "media/" + percent_encode_name(item.src);
  if (item.type == "image") return "<img src=\"" + html_escape(address) + "\" alt=\"\">";
  if (item.type == "video")
    return "<video src=\"" + html_escape(address) + "\" muted playsinline preload=\"auto\"></video>";
  return "<div class=\"txt\"><span>" + html_escape(item.text) + "</span></div>";
}

// "@0" to "@3" are replaced by build_ads_page with the dimmed background, panel, accent and text
// colours, in the order ads_page_colors returns them.
constexpr std::string_view kHead = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;overflow:hidden;background:@0;font-family:"Segoe UI",system-ui,sans-serif;user-select:none;-webkit-user-select:none}
#card{position:absolute;inset:0;border-radius:12px;overflow:hidden;background:@1}
.slide{position:absolute;inset:0;opacity:0;transition:opacity .6s ease;cursor:pointer}
.slide.on{opacity:1}
.slide img,.slide video{width:100%;height:100%;object-fit:cover;display:block}
.txt{position:absolute;inset:0;display:flex;align-items:flex-end;padding:12px;box-sizing:border-box;background:linear-gradient(135deg,@2 0%,@1 85%);color:@3;font-size:13px;line-height:1.35;font-weight:600}
.tag{position:absolute;top:7px;left:7px;font-size:10px;letter-spacing:.06em;color:@3;opacity:.75;background:rgba(0,0,0,.35);padding:2px 6px;border-radius:9px;z-index:5}
.dots{position:absolute;bottom:6px;right:8px;display:flex;gap:4px;z-index:5}
.dots i{width:5px;height:5px;border-radius:50%;background:@3;opacity:.35}
.dots i.on{opacity:.9}
</style></head><body><div id="card"><div class="tag">AD</div>)";

// show() wraps around by modulo. A video slide moves on when it ends, or after the longer of
// data-secs and its duration plus 500 ms. Image and text slides advance on a timer only when there
// is more than one slide. A click follows data-link when it is not empty. With no slides nothing
// is shown.
constexpr std::string_view kTail = R"(<div class="dots" id="dots"></div></div>
<script>
(function () {
  var slides = Array.prototype.slice.call(document.querySelectorAll('.slide'));
  var dotBox = document.getElementById('dots');
  var dots = slides.map(function () { return dotBox.appendChild(document.createElement('i')); });
  var current = -1, timer = null;
  function next() { show(current + 1); }
  function show(n) {
    if (timer !== null) { clearTimeout(timer); timer = null; }
    slides.forEach(function (s) {
      s.classList.remove('on');
      var v = s.querySelector('video');
      if (v) v.pause();
    });
    dots.forEach(function (d) { d.classList.remove('on'); });
    current = n % slides.length;
    var slide = slides[current];
    slide.classList.add('on');
    dots[current].classList.add('on');
    var secs = Number(slide.getAttribute('data-secs'));
    var video = slide.querySelector('video');
    if (video) {
      video.currentTime = 0;
      var started = video.play();
      if (started && started.catch) started.catch(function () {});
      video.onended = next;
      var duration = isFinite(video.duration) ? video.duration : 0;
      timer = setTimeout(next, Math.max(secs, duration) * 1000 + 500);
    } else if (slides.length > 1) {
      timer = setTimeout(next, secs * 1000);
    }
  }
  slides.forEach(function (s) {
    s.addEventListener('click', function () {
      var link = s.getAttribute('data-link');
      if (link) location.href = link;
    });
  });
  if (slides.length > 0) show(0);
})();
</script></body></html>
)";

} // namespace

// Only the background is dimmed, e.g. a channel of 200 gives 150 on a dark theme and 190 on a
// light one.
AdsPageColors ads_page_colors(const Theme &theme) {
  float f = theme.dark ? 0.75f : 0.95f;
  Rgb background;
  for (int i = 0; i < 3; ++i) background[i] = static_cast<std::uint8_t>(std::lround(theme.background[i] * f));
  return {background, theme.panel, theme.accent, theme.text};
}

// A change in any one of the theme colours, the dark flag, the language or the listing gives a
// different key.
std::string ads_page_key(const Theme &theme, std::string_view language, std::string_view listing) {
  std::string theme_text = "accent=" + triple(theme.accent) + ";background=" + triple(theme.background) +
                           ";panel=" + triple(theme.panel) + ";text=" + triple(theme.text) +
                           ";dark=" + (theme.dark ? "1" : "0");
  return theme_text + "|" + std::string(language) + "|" + std::string(listing);
}

// Only & < > and " are replaced; the reserved size is a lower bound, since each replacement grows
// the text.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// The head is copied one character at a time so that colour placeholders can be swapped in. Then
// one slide div is added per item, in order, and the script is added last.
std::string build_ads_page(std::span<const AdItem> items, const AdsPageColors &colors) {
  std::string page;
  for (char c : kHead) {
    // "@n" in the template stands for colour n.
    if (!page.empty() && page.back() == '@' && c >= '0' && c <= '3') {
      page.pop_back();
      page += rgb_text(colors[c - '0']);
    } else {
      page += c;
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const AdItem &item = items[i];
    // A missing duration gives 10 seconds, and a given one is raised to at least 2, e.g. 1 gives 2
    // and 5 stays 5.
    std::uint32_t seconds = item.seconds ? std::max<std::uint32_t>(*item.seconds, 2) : 10;
    page += "<div class=\"slide\" data-secs=\"" + std::to_string(seconds) + "\" data-link=\"" + html_escape(item.link) +
            "\" data-i=\"" + std::to_string(i) + "\">";
    page += slide_body(item);
    page += "</div>";
  }
  page += kTail;
  return page;
}

} // namespace ke
