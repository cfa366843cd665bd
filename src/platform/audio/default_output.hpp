#pragma once
// The system's default sound output (SDL2's audio), built only with the window.

#include "platform/audio_output.hpp"

namespace ke::platform {

// The default device in its default configuration, started; none when there is no
// device, its format is unsupported or it cannot be opened or started.
std::unique_ptr<AudioOutput> open_default_audio_output(AudioFill fill);

} // namespace ke::platform
