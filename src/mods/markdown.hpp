#pragma once
// A project's Markdown description read once into blocks that the detail view
// draws every frame. Links and images keep only addresses that may leave the
// launcher: links to http or https pages with a host, images from https hosts;
// anything else (a scheme-less or file: address, javascript:) stays plain text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke {

struct MdSpan {
  std::string text;
  bool strong = false;
  bool emphasis = false;
  bool code = false;
  bool strike = false;
  std::optional<std::string> link;
};

enum class MdBlockKind : std::uint8_t { Paragraph, Heading, ListItem, Code, Quote, Rule, Image, TableRow };

struct MdBlock {
  MdBlockKind kind = MdBlockKind::Paragraph;
  // Heading level 1..6; list nesting depth from 1.
  int level = 0;
  // The list item's mark: "•", "3." or "[x]".
  std::string mark;
  std::vector<MdSpan> spans;
  // Image: its address and alternative text.
  std::string image;
  std::string alt;
  // Table rows: one text per cell; header rows are strong.
  std::vector<std::string> cells;
  bool header = false;
};

struct MarkdownDoc {
  std::vector<MdBlock> blocks;
};

// GitHub's dialect (tables, strike-through, task lists, autolinks); raw HTML is
// not shown, except that <img src> becomes an image and <br> a line break.
MarkdownDoc parse_markdown(std::string_view body);

// The image addresses of a document, in order.
std::vector<std::string> markdown_images(const MarkdownDoc &doc);

// Parsed documents by project id; a body read once per project.
struct MarkdownCache {
  std::map<std::string, MarkdownDoc, std::less<>> docs;
  const MarkdownDoc &get(std::string_view project_id, std::string_view body);
};

} // namespace ke
