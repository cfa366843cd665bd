#pragma once
// Text from outside the launcher (plug-in returns, game output, crash files) is
// bytes that should be UTF-8; these helpers make it safe to show.

#include <string>
#include <string_view>
#include <vector>

namespace ke::text {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every invalid sequence replaced by U+FFFD (one per maximal
// invalid subpart, as the Unicode standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

// The text without Unicode white space at either end (the text must be UTF-8).
std::string_view trim_unicode_space(std::string_view text);
std::string_view trim_unicode_space_start(std::string_view text);

// The words of a text separated by runs of Unicode white space (no quoting).
std::vector<std::string> split_unicode_space(std::string_view text);

// Lines ending at "\n", a "\r" right before it removed; text after the last "\n"
// is a last line; a final "\n" opens no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Every octet except A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex digits.
std::string percent_encode(std::string_view text);

// The pieces between separators; an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// "%XX" as its byte, and "+" as a space when `plus_as_space` (form and query
// encoding); a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_as_space = false);

// Full Unicode case mapping (one character may become several, "ß" -> "SS"),
// independent of the user's locale. Invalid UTF-8 is repaired first.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// A file-name stem that starts with "YYYY-MM-DD?hh-mm-ss" (bytes 0..10 holding
// exactly two '-', cut points 10, 11 and 19 on character boundaries) as
// "DD.MM.YYYY hh:mm:ss"; anything after byte 19 is ignored, the parts are not
// checked to be digits. Any other text comes back unchanged.
std::string dated_title(std::string_view rest);

} // namespace ke::text
