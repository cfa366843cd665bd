#pragma once
// Picture buffers that decoders fill: bytes made by a size are left unset, since
// the decoder writes every pixel right after. Zero-filling first cost a fifth of a
// 1080p frame's decode, and touched every page of a picture that a damaged file
// then failed to fill.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ke {

template <class T> struct UnsetAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = UnsetAllocator<U>; };
  UnsetAllocator() = default;
  template <class U> UnsetAllocator(const UnsetAllocator<U> &) noexcept {}
  template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using Pixels = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

} // namespace ke
