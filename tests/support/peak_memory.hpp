#pragma once
// How much resident memory this process reached during a scope, from the kernel's
// own high-water mark (reset when the scope starts).
//
//   test::PeakMemory peak;
//   ... work ...
//   EXPECT_LT(peak.growth(), 16u << 20);

#include <cstdint>
#include <string_view>

namespace ke::test {

// AddressSanitizer's shadow and quarantine make resident memory say little about
// what the code allocates.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif

// A memory field of /proc/<pid>/status ("VmRSS", "VmHWM") in KiB; 0 when there
// is none. A pid of 0 is this process.
std::uint64_t process_status_kib(std::string_view field, int pid = 0);

class PeakMemory {
public:
  PeakMemory();
  // Bytes by which the high-water mark rose above the resident memory at the start.
  std::uint64_t growth() const;

private:
  std::uint64_t start_ = 0;
};

} // namespace ke::test
