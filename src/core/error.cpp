/*
 * Builds and formats chained errors: msg starts a one-message chain, context pushes outer layers
 * to its front, and to_string joins them outermost first.
 */
#include "core/error.hpp"

namespace ke {

Error Error::msg(std::string text) {
  Error e;
  e.chain.push_back(std::move(text));
  return e;
}

Error Error::cancelled() {
  Error e = msg("cancelled");
  e.kind = ErrorKind::Cancelled;
  return e;
}

Error Error::context(std::string outer) && {
  chain.insert(chain.begin(), std::move(outer));
  return std::move(*this);
}

Error Error::context(std::string outer) const & {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

std::string Error::to_string() const {
  std::string out;
  for (const auto &part : chain) {
    if (!out.empty()) out += ": ";
    out += part;
  }
  return out;
}

// A default-constructed Error has an empty chain; it gets a static empty string, so the reference
// never dangles.
const std::string &Error::root() const {
  static const std::string empty;
  return chain.empty() ? empty : chain.back();
}

} // namespace ke
