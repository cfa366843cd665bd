/*
 * Parses JSON text with nlohmann's SAX parser into a value built by StrictBuilder, which can mark
 * repeated keys and refuses nesting past a depth limit. For placed parsing, the text goes through
 * CountingIterator, which steps a Cursor over each byte the parser reads. StrictBuilder then
 * forwards each value event to a PlaceRecorder, which builds a Node tree of the same shape holding
 * line and column places. PlacedJson keeps both trees and finds a value's places by walking them
 * side by side. Output goes through dump() in a pretty layout and a compact one.
 */
#include "core/json.hpp"

#include <deque>
#include <iterator>
#include <map>
#include <vector>

namespace ke {

// Mirrors one JSON value: elements by index for an array, members by key for an object, and both
// empty for a scalar.
struct PlacedJson::Node {
  Place end;     // just past the value
  Place key_end; // for an object member, just past its key
  std::vector<Node> elements;
  std::map<std::string, Node, std::less<>> members;
};

namespace {

using Place = PlacedJson::Place;
using PlaceNode = PlacedJson::Node;

// Hands the text to the parser byte by byte and keeps the place of the last byte
// handed over, and of the one before it.
struct Cursor {
  Place now;
  Place before;
  char last = 0;

  void step(char c) {
    before = now;
    last = c;
    if (c == '\n') {
      ++now.line;
      now.column = 0;
    } else {
      ++now.column;
    }
  }
  // The parser reads one byte past a number before it reports it.
  Place number_end() const {
    // If the last byte read still belongs to a number, the number ran to the end of the text and
    // no extra byte was read. Otherwise that byte is the one past the number. In "[12]" the parser
    // reads ']' at column 4, so the number ends at column 3.
    const bool in_number =
        (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' || last == '+' || last == '-';
    return in_number ? now : before;
  }
};

class CountingIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char *;
  using reference = const char &;

  CountingIterator(const char *at, Cursor *cursor) : at_(at), cursor_(cursor) {}
  reference operator*() const { return *at_; }
  // The cursor steps on increment with the byte being left, so it has seen exactly the bytes the
  // parser consumed. Copies of the iterator share the same cursor.
  CountingIterator &operator++() {
    cursor_->step(*at_);
    ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator copy = *this;
    ++*this;
    return copy;
  }
  bool operator==(const CountingIterator &other) const { return at_ == other.at_; }

private:
  const char *at_;
  Cursor *cursor_;
};

// The tree of places beside the value the builder makes, in the same shape.
class PlaceRecorder {
public:
  explicit PlaceRecorder(const Cursor &cursor) : cursor_(cursor) {}

  void key(std::string_view k) {
    key_ = k;
    key_end_ = cursor_.now;
  }
  // Strings and literals end on the byte just read, which is their last one; numbers use
  // number_end() instead.
  void scalar(bool number) { slot().end = number ? cursor_.number_end() : cursor_.now; }
  void open(bool array) { stack_.push_back({&slot(), array}); }
  void close() {
    // The closing bracket has just been read, so the container ends on the bracket itself.
    stack_.back().node->end = cursor_.now;
    stack_.pop_back();
  }
  std::shared_ptr<const PlaceNode> take() { return std::make_shared<const PlaceNode>(std::move(root_)); }

private:
  struct Open {
    PlaceNode *node;
    bool array;
  };

  // A repeated key replaces the member's places, as its value replaces the value.
  PlaceNode &slot() {
    if (stack_.empty()) return root_;
    PlaceNode &parent = *stack_.back().node;
    if (stack_.back().array) return parent.elements.emplace_back();
    PlaceNode &member = parent.members[key_] = PlaceNode{};
    member.key_end = key_end_;
    return member;
  }

  const Cursor &cursor_;
  PlaceNode root_;
  // Pointers stay valid: a container only grows once its open children are closed.
  std::vector<Open> stack_;
  std::string key_;
  Place key_end_;
};

std::string place_text(Place p) { return " at line " + std::to_string(p.line) + " column " + std::to_string(p.column); }

// Builds a value through nlohmann's SAX interface so that a repeated key can be
// seen (the DOM parser overwrites it without a trace).
template <class J> class StrictBuilder : public nlohmann::json_sax<J> {
public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  StrictBuilder(DuplicateKeys duplicates, std::size_t max_depth, PlaceRecorder *places = nullptr)
      : duplicates_(duplicates), max_depth_(max_depth), places_(places) {}

  bool null() override { return put(J(nullptr), false); }
  bool boolean(bool v) override { return put(J(v), false); }
  bool number_integer(number_integer_t v) override { return put(J(v), true); }
  bool number_unsigned(number_unsigned_t v) override { return put(J(v), true); }
  bool number_float(number_float_t v, const string_t &) override { return put(J(v), true); }
  bool string(string_t &v) override { return put(J(std::move(v)), false); }
  bool binary(binary_t &v) override { return put(J::binary(std::move(v)), false); }

  bool start_object(std::size_t) override { return open(nlohmann::detail::value_t::object); }
  // duplicate_ is decided from the object as built so far, and it stays set until place() handles
  // this member's value.
  bool key(string_t &k) override {
    J &object = *stack_.back();
    duplicate_ = object.contains(k);
    if (places_) places_->key(k);
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(nlohmann::detail::value_t::array); }
  bool end_array() override { return close(); }
  // error_ keeps the parser's whole message with the byte offset. detail_ keeps only the text
  // after the first ": " that follows "column ", or the whole message when it has no "column ".
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override {
    error_ = "invalid JSON at byte " + std::to_string(position) + ": " + ex.what();
    // What the parser found, without its own prefix and place ("... column 6: <detail>").
    std::string_view what = ex.what();
    const auto column = what.find("column ");
    const auto colon = column == std::string_view::npos ? column : what.find(": ", column);
    detail_ = "invalid JSON: " + std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
    return false;
  }

  J take() { return std::move(root_); }
  const std::string &error() const { return error_; }
  // The error for a reader that adds the place itself.
  const std::string &error_without_place() const { return detail_.empty() ? error_ : detail_; }

private:
  bool too_deep() {
    // With max_depth 2, "[[1]]" parses, but the third '[' of "[[[1]]]" finds two open containers
    // and is refused. Only error_ is set here, so error_without_place() returns this message
    // unchanged.
    if (stack_.size() < max_depth_) return false;
    error_ = "invalid JSON: nested deeper than " + std::to_string(max_depth_) + " levels";
    return true;
  }

  bool marks_duplicates() const {
    // In MarkTopLevel mode, a stack of one means the member being placed belongs to the outermost
    // container.
    return duplicates_ == DuplicateKeys::Mark || (duplicates_ == DuplicateKeys::MarkTopLevel && stack_.size() == 1);
  }

  bool put(J value, bool number) {
    place(std::move(value));
    if (places_) places_->scalar(number);
    return true;
  }

  bool open(nlohmann::detail::value_t kind) {
    if (too_deep()) return false;
    // The pointer returned by place() is where the container's children go. For a marked repeat,
    // that is the scratch copy.
    stack_.push_back(place(J(kind)));
    if (places_) places_->open(kind == nlohmann::detail::value_t::array);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (places_) places_->close();
    return true;
  }

  J *place(J value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    J &parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // operator[] creates the member on first use. With LastWins, a repeated key simply overwrites
    // the earlier value here.
    J &slot = parent[key_];
    if (duplicate_ && marks_duplicates()) {
      // The empty binary value is the marker that is_duplicate_marker() detects. A third
      // occurrence of the key finds the marker and leaves it in place.
      slot = J::binary({});
      // The repeated value is still parsed into a scratch slot and discarded.
      scratch_.emplace_back(std::move(value));
      return &scratch_.back();
    }
    slot = std::move(value);
    return &slot;
  }

  DuplicateKeys duplicates_;
  std::size_t max_depth_;
  PlaceRecorder *places_;
  J root_;
  std::vector<J *> stack_;
  // std::deque keeps addresses stable while nested scratch values are filled.
  std::deque<J> scratch_;
  string_t key_;
  bool duplicate_ = false;
  std::string error_;
  std::string detail_;
};

// Checks for the UTF-8 byte-order mark, the three bytes EF BB BF at the start.
bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

template <class J> Result<J> parse_strict(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  if (starts_with_bom(text)) return fail("invalid JSON: byte-order mark");
  StrictBuilder<J> builder(duplicates, max_depth);
  // The final true makes the parse fail on anything but whitespace after the value.
  bool ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return builder.take();
}

template <class J> std::string dump(const J &value, int indent) {
  // The indent -1 gives the compact layout. Invalid UTF-8 in strings is written as U+FFFD instead
  // of throwing, and non-ASCII is not escaped.
  return value.dump(indent, ' ', false, J::error_handler_t::replace);
}

} // namespace

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  return parse_strict<Json>(text, duplicates, max_depth);
}
Result<OrderedJson> parse_json_ordered(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  return parse_strict<OrderedJson>(text, duplicates, max_depth);
}

Result<PlacedJson> parse_json_placed(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  if (starts_with_bom(text)) return fail("invalid JSON: byte-order mark" + place_text(Place{1, 1}));
  Cursor cursor;
  PlaceRecorder places(cursor);
  StrictBuilder<Json> builder(duplicates, max_depth, &places);
  const char *begin = text.data();
  bool ok = Json::sax_parse(CountingIterator(begin, &cursor), CountingIterator(begin + text.size(), &cursor), &builder,
                            nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    const std::string &error = builder.error_without_place();
    // cursor.now is the place of the last byte the parser read before it stopped.
    return fail((error.empty() ? std::string("invalid JSON") : error) + place_text(cursor.now));
  }
  return PlacedJson(builder.take(), places.take());
}

PlacedJson::PlacedJson(Json value, std::shared_ptr<const Node> places)
    : value_(std::move(value)), places_(std::move(places)) {}

namespace {

// Walks the value and the place tree together, depth first, and matches by address, so an equal
// copy of a value inside value() is never found. Members without a place node, and array elements
// past the recorded ones, are skipped.
const PlaceNode *find_node(const Json &at, const PlaceNode &node, const Json *wanted) {
  if (&at == wanted) return &node;
  if (at.is_object()) {
    for (auto it = at.begin(); it != at.end(); ++it) {
      auto member = node.members.find(it.key());
      if (member == node.members.end()) continue;
      if (const PlaceNode *found = find_node(it.value(), member->second, wanted)) return found;
    }
  } else if (at.is_array()) {
    for (std::size_t i = 0; i < at.size() && i < node.elements.size(); ++i)
      if (const PlaceNode *found = find_node(at[i], node.elements[i], wanted)) return found;
  }
  return nullptr;
}

} // namespace

// Only asked after a reader refused something, so a walk from the top is cheap enough.
const PlacedJson::Node *PlacedJson::find(const Json &v) const {
  return places_ ? find_node(value_, *places_, &v) : nullptr;
}

std::string PlacedJson::after(const Json &v) const {
  const Node *node = find(v);
  // A value that is not found yields an empty string, so appending the result to a message adds
  // nothing.
  return node ? place_text(node->end) : std::string();
}

std::string PlacedJson::after_key(const Json &v) const {
  const Node *node = find(v);
  return node ? place_text(node->key_end) : std::string();
}

bool is_duplicate_marker(const Json &value) { return value.is_binary(); }
bool is_duplicate_marker(const OrderedJson &value) { return value.is_binary(); }

std::string to_pretty(const Json &value) { return dump(value, 2); }
std::string to_pretty(const OrderedJson &value) { return dump(value, 2); }
std::string to_compact(const Json &value) { return dump(value, -1); }
std::string to_compact(const OrderedJson &value) { return dump(value, -1); }

} // namespace ke
