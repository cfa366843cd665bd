#pragma once
// Layer files as the companion mod writes them, made by the tests (zlib through
// compress2), with knobs for the damaged variants.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/avi_writer.hpp"

namespace ke::test {

struct TestPiece {
  std::uint16_t layer = 0, x = 0, y = 0, w = 0, h = 0;
  std::uint8_t z = 0;
  std::vector<std::uint8_t> rgba; // premultiplied, w × h × 4
  std::string scene;              // v5: raw RGB w × h × 3 (compressed here); v4: JPEG bytes
};

inline std::string zlib(const std::string &raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 6);
  out.resize(size);
  return out;
}

inline std::string bytes_of(const std::vector<std::uint8_t> &v) { return std::string(v.begin(), v.end()); }

struct LayerFile {
  std::uint32_t version = 5;
  std::vector<std::pair<std::string, std::string>> layers;
  std::vector<std::vector<TestPiece>> frames;
  std::optional<std::uint32_t> frame_count;
  std::string header_magic = "TMCL", trailer_magic = "TMCE";
  std::size_t header_pad = 0; // zero bytes after the layer entries
  bool cut_table = false;     // the trailer points at a table that runs past the end

  std::string build() const {
    using avi::u16le;
    using avi::u32le;
    std::string out = header_magic + u32le(version) + u32le(frame_count.value_or(std::uint32_t(frames.size()))) +
                      u32le(0) + u32le(0) + u32le(std::uint32_t(layers.size()));
    for (const auto &[id, label] : layers)
      out += u16le(std::uint32_t(id.size())) + id + u16le(std::uint32_t(label.size())) + label;
    out.append(header_pad, '\0');
    std::vector<std::uint64_t> offsets;
    for (const auto &pieces : frames) {
      offsets.push_back(out.size());
      out += u32le(std::uint32_t(pieces.size()));
      for (const auto &p : pieces) {
        out += u16le(p.layer) + u16le(p.x) + u16le(p.y) + u16le(p.w) + u16le(p.h);
        if (version >= 5) out.push_back(char(p.z));
        std::string p1 = zlib(bytes_of(p.rgba));
        std::string p2 = version >= 5 ? zlib(p.scene) : p.scene;
        out += u32le(std::uint32_t(p1.size())) + p1 + u32le(std::uint32_t(p2.size())) + p2;
      }
    }
    std::uint64_t table = out.size();
    for (auto o : offsets) out += u32le(std::uint32_t(o)) + u32le(std::uint32_t(o >> 32));
    if (cut_table) table = out.size() + 4;
    out += u32le(std::uint32_t(table)) + u32le(std::uint32_t(table >> 32)) + trailer_magic;
    return out;
  }
};

// w × h pixels of one premultiplied colour.
inline std::vector<std::uint8_t> fill(std::uint16_t w, std::uint16_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b, a});
  return out;
}

inline std::string rgb(std::uint16_t w, std::uint16_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string out;
  for (int i = 0; i < w * h; ++i) out += {char(r), char(g), char(b)};
  return out;
}

} // namespace ke::test
