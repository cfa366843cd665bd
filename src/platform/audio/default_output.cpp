// Sound output on SDL2's audio subsystem.
#include "platform/audio/default_output.hpp"

#include <SDL.h>

#include <mutex>
#include <optional>

namespace ke::platform {
namespace {

// Maps SDL's native-endian sample formats onto SampleFormat. Any other format (such as 8-bit or
// opposite-endian samples) gives none, and start() then fails.
std::optional<SampleFormat> format_of(SDL_AudioFormat f) {
  switch (f) {
  case AUDIO_S16SYS:
    return SampleFormat::S16;
  case AUDIO_S32SYS:
    return SampleFormat::S32;
  case AUDIO_U16SYS:
    return SampleFormat::U16;
  case AUDIO_F32SYS:
    return SampleFormat::F32;
  default:
    return std::nullopt;
  }
}

// SDL's subsystem counter is not thread-safe; every open and close goes through this lock.
std::mutex &sdl_audio_lock() {
  // A function-local static is constructed once, thread-safely, on the first call, so every caller
  // shares the same mutex.
  static std::mutex lock;
  return lock;
}

// The output is constructed first and then started. The destructor undoes only the steps start()
// completed, guided by device_ and initialised_, so a half-finished start is cleaned up too.
class SdlAudioOutput final : public AudioOutput {
public:
  explicit SdlAudioOutput(AudioFill fill) : fill_(std::move(fill)) {}
  ~SdlAudioOutput() override {
    std::lock_guard guard(sdl_audio_lock());
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    // initialised_ is set right after a successful init, so the subsystem is released even when
    // opening the device failed afterwards.
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const AudioConfig &config() const override { return config_; }

  bool start() {
    std::lock_guard guard(sdl_audio_lock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    initialised_ = true;
    SDL_AudioSpec wanted{};
    int changes = 0;
    char *name = nullptr;
    // On success, wanted is the default device's own format. changes then stays 0, so SDL hands
    // back exactly that format and converts internally if the hardware differs.
    if (SDL_GetDefaultAudioInfo(&name, &wanted, 0) == 0) {
      SDL_free(name);
    } else {
      // No way to ask for the default configuration: take what the device gives.
      wanted.freq = 48000;
      wanted.format = AUDIO_F32SYS;
      wanted.channels = 2;
      changes = SDL_AUDIO_ALLOW_ANY_CHANGE;
    }
    // A sample count of 0 lets SDL choose the buffer size.
    wanted.samples = 0;
    wanted.callback = &SdlAudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, changes);
    if (device_ == 0) return false;
    auto format = format_of(obtained.format);
    // These checks come after device_ is set, so a rejected device is still closed by the
    // destructor.
    if (!format || obtained.freq <= 0 || obtained.channels < 1) return false;
    config_ = {double(obtained.freq), obtained.channels, *format};
    // Unpausing starts the callbacks. config_ is assigned before this, so the first callback
    // already sees the final configuration.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

private:
  // Runs on SDL's audio thread. length is in bytes, not in samples or frames.
  static void callback(void *self, Uint8 *stream, int length) {
    auto *out = static_cast<SdlAudioOutput *>(self);
    out->fill_(std::span<std::uint8_t>(stream, std::size_t(length)), out->config_);
  }
  AudioFill fill_;
  AudioConfig config_;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

} // namespace

std::unique_ptr<AudioOutput> open_default_audio_output(AudioFill fill) {
  auto out = std::make_unique<SdlAudioOutput>(std::move(fill));
  // A failed start destroys the object here, releasing whatever start() had acquired.
  if (!out->start()) return nullptr;
  return out;
}

} // namespace ke::platform
