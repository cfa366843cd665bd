#include "support/peak_memory.hpp"

#include <fstream>
#include <string>
#include <string_view>

namespace ke::test {
namespace {

std::uint64_t status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoull(line.substr(field.size() + 1));
  return 0;
}

} // namespace

PeakMemory::PeakMemory() {
  // "5" resets the process's peak resident size to its current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = status_kib("VmRSS") << 10;
}

std::uint64_t PeakMemory::growth() const {
  const std::uint64_t peak = status_kib("VmHWM") << 10;
  return peak > start_ ? peak - start_ : 0;
}

} // namespace ke::test
