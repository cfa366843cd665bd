/*
 * Reads memory fields from /proc status files, and measures peak growth by resetting the kernel's
 * high-water mark at construction and later comparing VmHWM with the VmRSS taken then, both
 * converted from KiB to bytes.
 */
#include "support/peak_memory.hpp"

#include <fstream>
#include <string>
#include <string_view>

namespace ke::test {

std::uint64_t process_status_kib(std::string_view field, int pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  // The colon test keeps a field from matching a longer name that begins with it; stoull skips the
  // spaces and stops at " kB", so "VmHWM:   2048 kB" gives 2048.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoull(line.substr(field.size() + 1));
  return 0;
}

PeakMemory::PeakMemory() {
  // "5" resets the process's peak resident size to its current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = process_status_kib("VmRSS") << 10;
}

std::uint64_t PeakMemory::growth() const {
  const std::uint64_t peak = process_status_kib("VmHWM") << 10;
  // Clamped to 0 when the peak reads lower than the starting size.
  return peak > start_ ? peak - start_ : 0;
}

} // namespace ke::test
