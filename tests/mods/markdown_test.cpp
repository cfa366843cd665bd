/*
 * Checks that parse_markdown splits a project description into the expected blocks and spans, and
 * which link and image addresses it keeps. Also checks that MarkdownCache parses a body only once
 * per project id.
 */
#include "mods/markdown.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

// Collects the link targets of every span of every block, in document order.
std::vector<std::string> links(const MarkdownDoc &doc) {
  std::vector<std::string> out;
  for (const MdBlock &block : doc.blocks)
    for (const MdSpan &span : block.spans)
      if (span.link) out.push_back(*span.link);
  return out;
}

// Joins a block's span texts, so the markup characters themselves do not appear.
std::string block_text(const MdBlock &block) {
  std::string text;
  for (const MdSpan &span : block.spans) text += span.text;
  return text;
}

TEST(ProjectMarkdown, blocks_of_a_description) {
  const auto doc = parse_markdown("# Title\n\nSome **bold** and `code`.\n\n- one\n- two\n  1. inner\n\n---\n\n"
                                  "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nx = 1\n```\n\n> quoted\n");
  std::vector<MdBlockKind> kinds;
  for (const MdBlock &b : doc.blocks) kinds.push_back(b.kind);
  using enum MdBlockKind;
  // Ten blocks in all. The table's delimiter row makes no block, and the nested numbered item,
  // indented two spaces, is a third ListItem.
  EXPECT_EQ(kinds, (std::vector<MdBlockKind>{Heading, Paragraph, ListItem, ListItem, ListItem, Rule, TableRow, TableRow,
                                             Code, Quote}));
  EXPECT_EQ(doc.blocks[0].level, 1);
  EXPECT_EQ(block_text(doc.blocks[1]), "Some bold and code.");
  // The paragraph's spans are "Some ", "bold", " and ", "code" and ".", so index 1 is strong and
  // index 3 is code.
  EXPECT_TRUE(doc.blocks[1].spans[1].strong);
  EXPECT_TRUE(doc.blocks[1].spans[3].code);
  EXPECT_EQ(doc.blocks[2].mark, "\u2022");
  EXPECT_EQ(doc.blocks[4].mark, "1.");
  EXPECT_EQ(doc.blocks[4].level, 2);
  EXPECT_EQ(doc.blocks[6].cells, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(doc.blocks[6].header);
  EXPECT_EQ(doc.blocks[7].cells, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(block_text(doc.blocks[8]), "x = 1\n");
}

TEST(ProjectMarkdown, only_web_links_and_https_images_leave_the_launcher) {
  const auto doc = parse_markdown(
      "[site](https://example.com/a) [rel](docs/page.md) [file](file:///etc/passwd) [js](javascript:alert(1)) "
      "[plain](http://example.org) <https://auto.example.com>\n\n"
      "![logo](https://cdn.example.com/logo.png) ![rel](images/x.png) ![http](http://cdn.example.com/y.png)\n\n"
      "<img src=\"https://cdn.example.com/html.gif\" width=\"200\">\n\n<img src='/abs.png'>\n");
  // Only http and https links survive; relative, file and javascript targets are dropped. Images
  // keep only https addresses, whether written in markdown or in an HTML img tag.
  EXPECT_EQ(links(doc),
            (std::vector<std::string>{"https://example.com/a", "http://example.org", "https://auto.example.com"}));
  EXPECT_EQ(markdown_images(doc),
            (std::vector<std::string>{"https://cdn.example.com/logo.png", "https://cdn.example.com/html.gif"}));
  for (const MdBlock &b : doc.blocks)
    if (b.kind == MdBlockKind::Image && b.image.ends_with("logo.png")) EXPECT_EQ(b.alt, "logo");
}

TEST(ProjectMarkdown, the_cache_reads_a_body_once_per_project) {
  MarkdownCache cache;
  const MarkdownDoc &first = cache.get("P", "one");
  // The second get for "P" returns the document parsed from "one"; the new body is ignored.
  const MarkdownDoc &again = cache.get("P", "two");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(block_text(again.blocks[0]), "one");
  // Character references are decoded, and the invalid byte becomes the replacement character.
  EXPECT_EQ(block_text(cache.get("Q", "&amp; &#x1F600; \xFF").blocks[0]), "& \U0001F600 \uFFFD");
}

} // namespace
} // namespace ke::test
