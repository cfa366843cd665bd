#pragma once
// What one autofix pass did, as the report window shows it.

#include <string>
#include <utility>
#include <vector>

namespace ke {

struct AutofixReport {
  // (old file name, new file name)
  std::vector<std::pair<std::string, std::string>> updated;
  std::vector<std::string> ok;
  std::vector<std::string> disabled;
  // Enabled jars that neither catalogue knows; left untouched.
  std::vector<std::string> unknown;
  std::vector<std::string> deps_added;
  // Further copies of a project, moved to "mods_backup".
  std::vector<std::string> duplicates;
  // "{file name}: {error chain}"
  std::vector<std::string> errors;
  bool operator==(const AutofixReport &) const = default;
};

} // namespace ke
