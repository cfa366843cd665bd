#pragma once
// One error value for the whole launcher: a message plus the contexts added on
// its way up, shown outermost first joined with ": ".

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ke {

enum class ErrorKind {
  Other,
  // A shared cancel flag stopped the operation; callers report it in their own words.
  Cancelled,
};

struct Error {
  // chain.front() is the outermost context, chain.back() the root message.
  std::vector<std::string> chain;
  ErrorKind kind = ErrorKind::Other;

  static Error msg(std::string text);
  static Error cancelled();

  // Adds an outer layer of context and returns the error (for chaining).
  Error context(std::string outer) &&;
  Error context(std::string outer) const &;

  std::string to_string() const;
  const std::string &root() const;
  bool is_cancelled() const { return kind == ErrorKind::Cancelled; }
};

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error::msg(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// Adds a context layer to a failed result; passes a success through.
template <class T> Result<T> with_context(Result<T> r, std::string outer) {
  if (!r) return std::unexpected(std::move(r.error()).context(std::move(outer)));
  return r;
}

} // namespace ke
