/*
 * Turns a Markdown body into a flat list of styled blocks by driving md4c with callbacks that all
 * share one Builder. Block callbacks open and close the Builder's current block. Span callbacks
 * raise and lower style counters and push or pop link entries. Text callbacks append spans
 * carrying whatever styles are active at that moment. A block is stored only when it is closed, so
 * parse_markdown closes once more after parsing, and images are lifted out of running text into
 * blocks of their own.
 */
#include "mods/markdown.hpp"

#include <md4c.h>

#include "core/address.hpp"
#include "core/text.hpp"
#include "platform/opener.hpp"

namespace ke {
namespace {

std::string attribute(const MD_ATTRIBUTE &a) { return std::string(a.text, a.size); }

// Named entities come from a short table; numeric ones like "&#NNN;" or "&#xHH;" are encoded as
// UTF-8, with the trailing semicolon cut off by the length arithmetic, so "&#x41;" yields the
// digits "41" and the text "A". Anything unrecognised is returned unchanged.
std::string decode_entity(std::string_view entity) {
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\u00A0"}};
  for (const auto &[name, text] : kNamed)
    if (entity == name) return std::string(text);
  if (entity.size() > 3 && entity[1] == '#') {
    const bool hex = entity[2] == 'x' || entity[2] == 'X';
    const std::string digits(entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)));
    char32_t cp = 0;
    try {
      cp = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
    } catch (...) {
      // stoul throws on empty or non-digit input and on overflow, so such an entity stays as
      // written.
      return std::string(entity);
    }
    // Zero, values past the Unicode range and surrogate halves cannot be encoded, so they become
    // the replacement character.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "\uFFFD";
    std::string out;
    // Standard UTF-8: one byte below 0x80, then two, three or four bytes with six bits in each
    // continuation byte; code point 0xE9 gives the bytes 0xC3 0xA9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  }
  return std::string(entity);
}

// The value of src="…" (or '…') in an <img> tag; empty otherwise.
std::string html_image_source(std::string_view html) {
  // Positions found in the lowercased copy are used to cut the original, so the address keeps its
  // case.
  if (html.size() < 5 || text::to_lower(html.substr(0, 4)) != "<img") return {};
  const std::string lower = text::to_lower(html);
  auto at = lower.find("src=");
  // Fails when nothing follows "src=" that could be the opening quote.
  if (at == std::string::npos || at + 5 > html.size()) return {};
  const char quote = html[at + 4];
  if (quote != '"' && quote != '\'') return {};
  // The value runs to the next matching quote: <img src='a.png'> gives a.png.
  auto end = html.find(quote, at + 5);
  if (end == std::string_view::npos) return {};
  return std::string(html.substr(at + 5, end - at - 5));
}

// One entry per open list; next is the number the following ordered item will show.
struct List {
  bool ordered = false;
  unsigned next = 1;
};

// Parse state shared by all callbacks; block is the block being filled, held back from doc until
// close decides whether to keep it.
struct Builder {
  MarkdownDoc doc;
  std::optional<MdBlock> block;
  std::vector<List> lists;
  // The mark of a list item that has begun but whose paragraph has not yet opened; the next
  // paragraph consumes it.
  std::string pending_mark;
  // Nesting counters rather than flags, so an inner span closing does not end an outer one of the
  // same kind.
  int strong = 0, emphasis = 0, code = 0, strike = 0;
  // One entry per open link; a refused address is a null entry, kept so that leaving that link
  // pops the right entry.
  std::vector<std::optional<std::string>> links;
  // Inside an image: its text is the alternative text, not body text.
  int image_depth = 0;
  std::string image_src, image_alt;
  bool in_table_head = false;
  // While set, paragraphs become Quote blocks.
  bool quote = false;

  // Closes any current block first, so blocks never nest. A paragraph that finds a pending mark
  // becomes the list item itself, with the list nesting depth as level; the mark is used once, so
  // a second paragraph in the same item is a plain paragraph.
  void open(MdBlockKind kind, int level = 0) {
    close();
    block = MdBlock{};
    block->kind = quote && kind == MdBlockKind::Paragraph ? MdBlockKind::Quote : kind;
    block->level = level;
    if (kind == MdBlockKind::Paragraph && !pending_mark.empty()) {
      block->kind = MdBlockKind::ListItem;
      block->level = static_cast<int>(lists.size());
      block->mark = std::move(pending_mark);
      pending_mark.clear();
    }
  }
  // Blocks with no text are dropped, except rules and list items, which still show something.
  void close() {
    if (!block) return;
    const bool keep = !block->spans.empty() || !block->cells.empty() || block->kind == MdBlockKind::Rule ||
                      block->kind == MdBlockKind::ListItem;
    if (keep) doc.blocks.push_back(std::move(*block));
    block.reset();
  }
  // Text arriving with no block open starts a paragraph, which also picks up any pending list
  // mark.
  void ensure_block() {
    if (!block) open(MdBlockKind::Paragraph);
  }
  void add_image(std::string src, std::string alt) {
    // Images not from https addresses fall back to their alternative text, if any.
    if (!is_https_address(src)) {
      if (!alt.empty()) add_text(alt);
      return;
    }
    // The interrupted block is stored before the image, and an empty block of the same kind and
    // level is reopened after it so following text keeps its style; a list item resumes as a
    // paragraph so its mark is not shown twice.
    std::optional<MdBlock> resume;
    if (block) {
      resume = MdBlock{};
      resume->kind = block->kind == MdBlockKind::ListItem ? MdBlockKind::Paragraph : block->kind;
      resume->level = block->level;
    }
    close();
    MdBlock image;
    image.kind = MdBlockKind::Image;
    image.image = std::move(src);
    image.alt = std::move(alt);
    doc.blocks.push_back(std::move(image));
    block = std::move(resume);
  }
  void add_text(std::string_view text) {
    if (image_depth > 0) {
      image_alt += text;
      return;
    }
    ensure_block();
    if (block->kind == MdBlockKind::TableRow) {
      // Text with no cell opened yet goes into a first cell.
      if (block->cells.empty()) block->cells.emplace_back();
      block->cells.back() += text;
      return;
    }
    MdSpan span;
    // Heading text is always strong and code block text always code.
    span.strong = strong > 0 || block->kind == MdBlockKind::Heading;
    span.emphasis = emphasis > 0;
    span.code = code > 0 || block->kind == MdBlockKind::Code;
    span.strike = strike > 0;
    // The innermost accepted link wins; a refused inner link falls back to an enclosing accepted
    // one.
    for (auto it = links.rbegin(); it != links.rend(); ++it)
      if (*it) {
        span.link = *it;
        break;
      }
    auto &spans = block->spans;
    // Consecutive text with identical styles and link joins the previous span, so one styled run
    // stays one span.
    if (!spans.empty()) {
      MdSpan &last = spans.back();
      if (last.strong == span.strong && last.emphasis == span.emphasis && last.code == span.code &&
          last.strike == span.strike && last.link == span.link) {
        last.text += text;
        return;
      }
    }
    span.text = std::string(text);
    spans.push_back(std::move(span));
  }
};

int enter_block(MD_BLOCKTYPE type, void *detail, void *user) {
  auto &b = *static_cast<Builder *>(user);
  switch (type) {
  case MD_BLOCK_UL:
    b.lists.push_back({false, 1});
    break;
  case MD_BLOCK_OL:
    b.lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start});
    break;
  case MD_BLOCK_LI: {
    b.close();
    auto *li = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
    // Task items show a checkbox instead of a number or bullet; ordered items take the list's
    // counter, so a list starting at 3 gives "3." then "4.".
    if (li->is_task) {
      b.pending_mark = li->task_mark == ' ' ? "[ ]" : "[x]";
    } else if (!b.lists.empty() && b.lists.back().ordered) {
      b.pending_mark = std::to_string(b.lists.back().next++) + ".";
    } else {
      b.pending_mark = "\u2022";
    }
    break;
  }
  case MD_BLOCK_H:
    b.open(MdBlockKind::Heading, static_cast<int>(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level));
    break;
  case MD_BLOCK_CODE:
    b.open(MdBlockKind::Code);
    break;
  case MD_BLOCK_HR:
    // A rule has no text, so it is opened and stored at once.
    b.open(MdBlockKind::Rule);
    b.close();
    break;
  case MD_BLOCK_P:
    b.open(MdBlockKind::Paragraph);
    break;
  case MD_BLOCK_QUOTE:
    // The block before the quote is ended so it is not turned into a quote.
    b.close();
    b.quote = true;
    break;
  case MD_BLOCK_THEAD:
    b.in_table_head = true;
    break;
  case MD_BLOCK_TBODY:
    b.in_table_head = false;
    break;
  case MD_BLOCK_TR:
    b.open(MdBlockKind::TableRow);
    // Rows read between the table head and body are marked as header rows.
    b.block->header = b.in_table_head;
    break;
  case MD_BLOCK_TH:
  case MD_BLOCK_TD:
    // Each header or data cell starts an empty string that the cell's text is appended to.
    if (b.block && b.block->kind == MdBlockKind::TableRow) b.block->cells.emplace_back();
    break;
  default:
    break;
  }
  return 0;
}

int leave_block(MD_BLOCKTYPE type, void *, void *user) {
  auto &b = *static_cast<Builder *>(user);
  switch (type) {
  case MD_BLOCK_UL:
  case MD_BLOCK_OL:
    b.close();
    if (!b.lists.empty()) b.lists.pop_back();
    break;
  case MD_BLOCK_LI:
    // A list item without any paragraph text (an empty item) still shows its mark.
    if (!b.pending_mark.empty()) {
      b.open(MdBlockKind::Paragraph);
      b.close();
    }
    b.close();
    break;
  case MD_BLOCK_QUOTE:
    b.close();
    b.quote = false;
    break;
  // Cells end with their row, which is closed at MD_BLOCK_TR.
  case MD_BLOCK_TH:
  case MD_BLOCK_TD:
    break;
  case MD_BLOCK_H:
  case MD_BLOCK_CODE:
  case MD_BLOCK_P:
  case MD_BLOCK_TR:
    b.close();
    break;
  default:
    break;
  }
  return 0;
}

int enter_span(MD_SPANTYPE type, void *detail, void *user) {
  auto &b = *static_cast<Builder *>(user);
  switch (type) {
  case MD_SPAN_STRONG:
    ++b.strong;
    break;
  case MD_SPAN_EM:
    ++b.emphasis;
    break;
  case MD_SPAN_CODE:
    ++b.code;
    break;
  case MD_SPAN_DEL:
    ++b.strike;
    break;
  case MD_SPAN_A: {
    std::string href = attribute(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
    // Only addresses accepted by is_browser_address become links; others are pushed as null so
    // their text stays plain.
    b.links.push_back(platform::is_browser_address(href) ? std::optional<std::string>(href) : std::nullopt);
    break;
  }
  case MD_SPAN_IMG:
    // Only the outermost image records its address; text of nested images adds to its alternative
    // text.
    if (b.image_depth++ == 0) {
      b.image_src = attribute(static_cast<MD_SPAN_IMG_DETAIL *>(detail)->src);
      b.image_alt.clear();
    }
    break;
  default:
    break;
  }
  return 0;
}

int leave_span(MD_SPANTYPE type, void *, void *user) {
  auto &b = *static_cast<Builder *>(user);
  switch (type) {
  case MD_SPAN_STRONG:
    --b.strong;
    break;
  case MD_SPAN_EM:
    --b.emphasis;
    break;
  case MD_SPAN_CODE:
    --b.code;
    break;
  case MD_SPAN_DEL:
    --b.strike;
    break;
  case MD_SPAN_A:
    if (!b.links.empty()) b.links.pop_back();
    break;
  case MD_SPAN_IMG:
    // When the outermost image ends, its address and collected alternative text become an image
    // block, or plain text.
    if (--b.image_depth == 0) b.add_image(std::move(b.image_src), std::move(b.image_alt));
    break;
  default:
    break;
  }
  return 0;
}

int on_text(MD_TEXTTYPE type, const MD_CHAR *data, MD_SIZE size, void *user) {
  auto &b = *static_cast<Builder *>(user);
  const std::string_view text(data, size);
  switch (type) {
  case MD_TEXT_NULLCHAR:
    b.add_text("\uFFFD");
    break;
  case MD_TEXT_BR:
    b.add_text("\n");
    break;
  case MD_TEXT_SOFTBR:
    b.add_text(" ");
    break;
  case MD_TEXT_ENTITY:
    b.add_text(decode_entity(text));
    break;
  // Raw HTML: an <img> with a quoted src becomes an image block without alternative text, a tag
  // starting with <br in any case becomes a line break, and anything else is dropped.
  case MD_TEXT_HTML: {
    if (auto src = html_image_source(text); !src.empty()) {
      b.add_image(std::move(src), "");
    } else if (text::to_lower(text).starts_with("<br")) {
      b.add_text("\n");
    }
    break;
  }
  default:
    // Normal text, code text and the remaining kinds are appended with the current styles.
    b.add_text(text);
    break;
  }
  return 0;
}

} // namespace

MarkdownDoc parse_markdown(std::string_view body) {
  Builder builder;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = enter_span;
  parser.leave_span = leave_span;
  parser.text = on_text;
  // Invalid UTF-8 is repaired before parsing, so md4c and the spans only see valid text.
  const std::string repaired = text::decode_utf8_lossy(body);
  md_parse(repaired.data(), static_cast<MD_SIZE>(repaired.size()), &parser, &builder);
  // Stores the block still open when parsing ends.
  builder.close();
  return std::move(builder.doc);
}

std::vector<std::string> markdown_images(const MarkdownDoc &doc) {
  std::vector<std::string> images;
  for (const MdBlock &block : doc.blocks)
    if (block.kind == MdBlockKind::Image) images.push_back(block.image);
  return images;
}

// Only the project id is looked up, so a later call with another body for the same id returns the
// first parse. std::less<> lets a string_view be found without building a string, and map entries
// stay in place on later inserts, so a returned reference stays valid until that entry is removed.
const MarkdownDoc &MarkdownCache::get(std::string_view project_id, std::string_view body) {
  auto it = docs.find(project_id);
  if (it == docs.end()) it = docs.emplace(std::string(project_id), parse_markdown(body)).first;
  return it->second;
}

} // namespace ke
