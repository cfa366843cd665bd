#pragma once
// A sound output: one stream in the device's own configuration, filled by a
// callback on the output's thread. The system's default output is a window-only
// part (platform/audio); logic is handed the way to open one.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace ke::platform {

// Sample formats we can write; a device in any other format gives no output.
enum class SampleFormat : std::uint8_t { S16, S32, U16, F32 };

struct AudioConfig {
  double rate = 0;
  int channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// Fills one device buffer (interleaved samples of the configuration's format).
using AudioFill = std::function<void(std::span<std::uint8_t> buffer, const AudioConfig &config)>;

// A running output stream; destroying it stops the sound and closes the device.
class AudioOutput {
public:
  virtual ~AudioOutput() = default;
  virtual const AudioConfig &config() const = 0;
};

// Opens and starts an output that `fill` feeds; none when there is no device.
using AudioOpener = std::function<std::unique_ptr<AudioOutput>(AudioFill fill)>;

} // namespace ke::platform
