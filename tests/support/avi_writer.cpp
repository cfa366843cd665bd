/*
 * Builds AVI files as byte strings for tests. Integer encoders feed chunk, and list and segment
 * wrap chunks into LIST and RIFF containers. The header helpers fill fixed zeroed layouts around
 * the few fields a test sets. clip joins an hdrl list and a movi list into one "AVI " segment. png
 * encodes pixels through stb_image_write into a string, so frames can be real images.
 */
#include "support/avi_writer.hpp"

#include <cmath>

#include <stb_image_write.h>

namespace ke::test::avi {

// Writes only the low 16 bits, low byte first; for example 0x1234 gives bytes 34 12.
std::string u16le(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// Low half first: 0x12345678 becomes bytes 78 56 34 12.
std::string u32le(std::uint32_t v) { return u16le(v & 0xFFFF) + u16le(v >> 16); }

std::string chunk(std::string_view id, std::string_view data) {
  return chunk_sized(id, std::uint32_t(data.size()), data);
}

// The stated length is written as given, but the pad byte follows the real data size. A 5-byte
// body gives an 8-byte header, 5 bytes of data and one zero byte.
std::string chunk_sized(std::string_view id, std::uint32_t length, std::string_view data) {
  std::string out(id);
  out += u32le(length);
  out.append(data);
  if (data.size() & 1) out.push_back('\0');
  return out;
}

std::string list(std::string_view type, std::string_view body) {
  return chunk("LIST", std::string(type) + std::string(body));
}

std::string segment(std::string_view form, std::string_view body, std::optional<std::uint32_t> length) {
  // The default length counts the 4-byte form type plus the body, so "AVI " with a 100-byte body
  // states 104.
  std::string out = "RIFF" + u32le(length.value_or(std::uint32_t(4 + body.size())));
  out += form;
  out += body;
  return out;
}

std::string avih(std::uint32_t usec, std::uint32_t width, std::uint32_t height) {
  // The data is 56 bytes: the frame period, 28 zero bytes, width, height and 16 zero bytes.
  std::string d = u32le(usec) + std::string(28, '\0') + u32le(width) + u32le(height) + std::string(16, '\0');
  return chunk("avih", d);
}

std::string strh(std::string_view type, std::uint32_t scale, std::uint32_t rate) {
  std::string d(type);
  // The 4-byte type plus 52 bytes give 56 bytes, with scale and rate at offsets 20 and 24.
  d += std::string(16, '\0') + u32le(scale) + u32le(rate) + std::string(28, '\0');
  return chunk("strh", d);
}

std::string strf_audio(std::uint16_t format, std::uint16_t channels, std::uint16_t bits) {
  // The sample rate is fixed at 48000. For 2 channels of 16 bits the byte rate is 192000 and the
  // block size is 4; the total is 18 bytes.
  return chunk("strf", u16le(format) + u16le(channels) + u32le(48000) + u32le(48000 * channels * bits / 8) +
                           u16le(channels * bits / 8) + u16le(bits) + u16le(0));
}

std::string strf_video(std::uint32_t width, std::uint32_t height) {
  // The leading 40 is the header's own size, which these fields fill exactly: 4+4+4+2+2+4+4+16.
  return chunk("strf", u32le(40) + u32le(width) + u32le(height) + u16le(1) + u16le(24) + "MJPG" +
                           u32le(width * height * 3) + std::string(16, '\0'));
}

std::string strl(std::string_view chunks) { return list("strl", chunks); }

std::string video_stream(double fps) {
  // Rate over a scale of 1000 keeps fractional rates: 29.97 fps gives a rate of 29970.
  return strl(strh("vids", 1000, std::uint32_t(std::lround(fps * 1000))) + strf_video(0, 0));
}

std::string audio_stream(std::uint16_t channels, std::string_view name, std::uint16_t bits, std::uint16_t format) {
  std::string body = strh("auds", 1, 48000) + strf_audio(format, channels, bits);
  // The name is NUL-terminated, so "Game" takes 5 bytes and chunk pads it to 6.
  if (!name.empty()) body += chunk("strn", std::string(name) + '\0');
  return strl(body);
}

std::string pcm(const std::vector<std::int16_t> &samples) {
  std::string out;
  // The cast keeps the two's-complement bits: -8192 becomes 0xE000, written as bytes 00 E0.
  for (auto s : samples) out += u16le(std::uint16_t(s));
  return out;
}

std::string clip(std::uint32_t width, std::uint32_t height, double fps, std::string_view streams,
                 std::string_view movie) {
  // The frame period is rounded microseconds: 20 fps gives 50000.
  std::string hdrl = list("hdrl", avih(std::uint32_t(std::lround(1e6 / fps)), width, height) + std::string(streams));
  return segment("AVI ", hdrl + list("movi", movie));
}

std::string game_and_voice_clip() {
  std::string movie;
  // Each pass is one 1/20 s frame: 2400 samples at 48000 Hz. The chunk prefixes 00, 01 and 02
  // follow the stream order passed to clip, so 40 passes make two seconds.
  for (int i = 0; i < 40; ++i) {
    movie += chunk("00dc", solid_png(8, 4, 0, 0, 0));
    std::vector<std::int16_t> game, voice;
    // There are 2400 stereo pairs of left 8192 and right -8192, so 4800 samples in all.
    for (int s = 0; s < 2400; ++s) game.insert(game.end(), {8192, -8192});
    voice.assign(2400, 4096);
    movie += chunk("01wb", pcm(game)) + chunk("02wb", pcm(voice));
  }
  return clip(8, 4, 20, video_stream(20) + audio_stream(2, "Game") + audio_stream(1, "Voice"), movie);
}

std::string png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t> &rgba) {
  std::string out;
  stbi_write_png_to_func([](void *context, void *data,
                            int size) { static_cast<std::string *>(context)->append(static_cast<char *>(data), size); },
                         &out, int(width), int(height), 4, rgba.data(), int(width * 4));
  return out;
}

std::string solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  // Every pixel is opaque, with alpha 255.
  for (std::uint32_t i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return png(width, height, rgba);
}

} // namespace ke::test::avi
