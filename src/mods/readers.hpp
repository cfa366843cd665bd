#pragma once
// Tolerant readers of catalogue replies: a missing key, a value of another type or
// an unexpected shape gives the field's default, never an error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "mods/records.hpp"

namespace ke {

// The member's string value; empty when missing, not a string, or `value` is no object.
std::string json_str(const Json &value, std::string_view key);
// The string elements of an array, in order; empty when `value` is no array.
std::vector<std::string> parse_string_list(const Json &value);

// The member when it is a JSON integer of 0 or more.
std::optional<std::uint64_t> json_uint(const Json &value, std::string_view key);
// The member as a count: a JSON integer of 0 or more, else 0.
std::uint64_t json_count(const Json &value, std::string_view key);
// The member when it is an array; null otherwise.
const Json *json_array(const Json &value, std::string_view key);
// True only when the member is a JSON integer of 0 or more equal to `expected`.
bool json_integer_equals(const Json &value, std::string_view key, std::uint64_t expected);
// The string at a JSON Pointer ("/authors/0/name"); none when any step is missing.
std::optional<std::string> json_pointer_str(const Json &value, std::string_view pointer);

struct SplitWords {
  std::vector<std::string> selected; // loaders, or game versions
  std::vector<std::string> others;
};

// Modrinth's loader words ("forge", "fabric", "quilt", "neoforge", "rift",
// "liteloader", compared exactly) apart from the other words.
SplitWords split_loader_categories(const std::vector<std::string> &words);
// CurseForge's game versions (words starting with an ASCII digit) apart from the
// other words (loaders and labels, the empty word included).
SplitWords split_curseforge_game_versions(const std::vector<std::string> &words);

std::vector<std::string> required_modrinth_dependencies(const Json &dependencies);
std::vector<std::string> required_curseforge_dependencies(const Json &dependencies);

ProjectHit parse_modrinth_hit(const Json &hit, ContentKind searched);
ProjectHit parse_curseforge_hit(const Json &hit);
// None when the version has no files.
std::optional<ModVersion> parse_modrinth_version(const Json &version);
ModVersion parse_curseforge_file(std::string_view project_id, const Json &file);

} // namespace ke
