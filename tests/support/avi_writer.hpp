#pragma once
// Hand-made AVI files for the clip reader's tests: RIFF chunks, header lists and
// movie data put together piece by piece, so that tests can build damaged and
// unusual files as easily as ordinary ones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke::test::avi {

std::string u16le(std::uint32_t v);
std::string u32le(std::uint32_t v);

// id, length, data and the pad byte of an odd length.
std::string chunk(std::string_view id, std::string_view data);
// A chunk with a stated length other than the data's (cut or lying chunks).
std::string chunk_sized(std::string_view id, std::uint32_t length, std::string_view data);
std::string list(std::string_view type, std::string_view body);
// "RIFF", the length (or the given one), the form type ("AVI " or "AVIX") and the body.
std::string segment(std::string_view form, std::string_view body, std::optional<std::uint32_t> length = {});

std::string avih(std::uint32_t usec_per_frame, std::uint32_t width, std::uint32_t height);
std::string strh(std::string_view type, std::uint32_t scale, std::uint32_t rate);
std::string strf_audio(std::uint16_t format, std::uint16_t channels, std::uint16_t bits);
std::string strf_video(std::uint32_t width, std::uint32_t height);
// A "strl" list of the given sub-chunks (already chunked).
std::string strl(std::string_view chunks);

// A stream as the recorder writes it.
std::string video_stream(double fps);
std::string audio_stream(std::uint16_t channels, std::string_view name = {}, std::uint16_t bits = 16,
                         std::uint16_t format = 1);

// Little-endian 16-bit samples as bytes.
std::string pcm(const std::vector<std::int16_t> &samples);

// A whole one-segment clip: header list with the given streams, then the movie data.
std::string clip(std::uint32_t width, std::uint32_t height, double fps, std::string_view streams,
                 std::string_view movie);

// Two seconds at 20 fps of black 8×4 frames with a stereo "Game" track (8192, -8192)
// and a mono "Voice" track (4096): a clip whose every mixed sound frame is known.
std::string game_and_voice_clip();
inline constexpr float kGameAndVoiceLeft = (8192 + 4096) / 32768.0f;
inline constexpr float kGameAndVoiceRight = (-8192 + 4096) / 32768.0f;

// Pictures for frames: a PNG of one colour (straight RGBA) or of given pixels.
std::string png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t> &rgba);
std::string solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

} // namespace ke::test::avi
