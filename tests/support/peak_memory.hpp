#pragma once
// How much resident memory this process reached during a scope, from the kernel's
// own high-water mark (reset when the scope starts).
//
//   test::PeakMemory peak;
//   ... work ...
//   EXPECT_LT(peak.growth(), 16u << 20);

#include <cstdint>

namespace ke::test {

// AddressSanitizer's shadow and quarantine make resident memory say little about
// what the code allocates.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif

class PeakMemory {
public:
  PeakMemory();
  // Bytes by which the high-water mark rose above the resident memory at the start.
  std::uint64_t growth() const;

private:
  std::uint64_t start_ = 0;
};

} // namespace ke::test
