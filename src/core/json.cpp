#include "core/json.hpp"

#include <deque>
#include <vector>

namespace ke {
namespace {

// Builds a value through nlohmann's SAX interface so that a repeated key can be
// seen (the DOM parser overwrites it without a trace).
template <class J> class StrictBuilder : public nlohmann::json_sax<J> {
public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  StrictBuilder(DuplicateKeys duplicates, std::size_t max_depth) : duplicates_(duplicates), max_depth_(max_depth) {}

  bool null() override { return put(J(nullptr)); }
  bool boolean(bool v) override { return put(J(v)); }
  bool number_integer(number_integer_t v) override { return put(J(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(J(v)); }
  bool number_float(number_float_t v, const string_t &) override { return put(J(v)); }
  bool string(string_t &v) override { return put(J(std::move(v))); }
  bool binary(binary_t &v) override { return put(J::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    J *slot = place(J(nlohmann::detail::value_t::object));
    stack_.push_back(slot);
    return true;
  }
  bool key(string_t &k) override {
    J &object = *stack_.back();
    duplicate_ = object.contains(k);
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    J *slot = place(J(nlohmann::detail::value_t::array));
    stack_.push_back(slot);
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override {
    error_ = "invalid JSON at byte " + std::to_string(position) + ": " + ex.what();
    return false;
  }

  J take() { return std::move(root_); }
  const std::string &error() const { return error_; }

private:
  bool too_deep() {
    if (stack_.size() < max_depth_) return false;
    error_ = "invalid JSON: nested deeper than " + std::to_string(max_depth_) + " levels";
    return true;
  }

  bool marks_duplicates() const {
    return duplicates_ == DuplicateKeys::Mark || (duplicates_ == DuplicateKeys::MarkTopLevel && stack_.size() == 1);
  }

  bool put(J value) {
    place(std::move(value));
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
    J &slot = parent[key_];
    if (duplicate_ && marks_duplicates()) {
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
  J root_;
  std::vector<J *> stack_;
  // std::deque keeps addresses stable while nested scratch values are filled.
  std::deque<J> scratch_;
  string_t key_;
  bool duplicate_ = false;
  std::string error_;
};

template <class J> Result<J> parse_strict(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF) {
    return fail("invalid JSON: byte-order mark");
  }
  StrictBuilder<J> builder(duplicates, max_depth);
  bool ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return builder.take();
}

template <class J> std::string dump(const J &value, int indent) {
  return value.dump(indent, ' ', false, J::error_handler_t::replace);
}

} // namespace

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  return parse_strict<Json>(text, duplicates, max_depth);
}
Result<OrderedJson> parse_json_ordered(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
  return parse_strict<OrderedJson>(text, duplicates, max_depth);
}

bool is_duplicate_marker(const Json &value) { return value.is_binary(); }
bool is_duplicate_marker(const OrderedJson &value) { return value.is_binary(); }

std::string to_pretty(const Json &value) { return dump(value, 2); }
std::string to_pretty(const OrderedJson &value) { return dump(value, 2); }
std::string to_compact(const Json &value) { return dump(value, -1); }
std::string to_compact(const OrderedJson &value) { return dump(value, -1); }

} // namespace ke
