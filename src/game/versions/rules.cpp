/*
 * Evaluates "rules" arrays. Each rule whose "os" and "features" conditions match sets the outcome
 * to its action, so the last matching rule decides, and a list in which no rule matches refuses.
 */
#include <algorithm>

#include "game/versions/versions.hpp"

namespace ke {
namespace {

bool os_matches(const Json &os, const GamePlatform &platform) {
  bool ok = true;
  if (auto name = os.find("name"); name != os.end() && name->is_string())
    ok = name->get_ref<const std::string &>() == platform.os_name;
  // "x86" names a 32-bit system; other architecture words are not told apart.
  if (auto arch = os.find("arch");
      arch != os.end() && arch->is_string() && *arch == "x86" && platform.arch_bits == "64")
    ok = false;
  return ok;
}

// A feature set to true must be enabled and one set to false must be off; any non-boolean value
// also requires it off.
bool features_match(const Json &wanted, std::span<const std::string> features) {
  for (const auto &[name, value] : wanted.items()) {
    const bool enabled = std::ranges::find(features, name) != features.end();
    const bool matches = value.is_boolean() ? enabled == value.get<bool>() : !enabled;
    if (!matches) return false;
  }
  return true;
}

} // namespace

bool rules_allow(const Json *rules, std::span<const std::string> features, const GamePlatform &platform) {
  // An absent or non-array "rules" allows.
  if (rules == nullptr || !rules->is_array()) return true;
  bool allowed = false;
  for (const auto &rule : *rules) {
    // A non-object entry resets the outcome to refused; a later matching rule can still allow.
    if (!rule.is_object()) {
      allowed = false;
      continue;
    }
    bool matches = true;
    if (auto os = rule.find("os"); os != rule.end() && os->is_object()) matches = os_matches(*os, platform);
    if (auto wanted = rule.find("features"); wanted != rule.end() && wanted->is_object())
      matches = matches && features_match(*wanted, features);
    if (matches) {
      auto action = rule.find("action");
      // A missing action, or any action other than "allow", refuses.
      allowed = action != rule.end() && *action == "allow";
    }
  }
  return allowed;
}

} // namespace ke
