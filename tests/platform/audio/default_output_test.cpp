#include <gtest/gtest.h>

#include <cstring>

#include "clips/player.hpp"
#include "platform/audio/default_output.hpp"
#include "support/avi_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// The clip player on SDL's sound drivers, chosen through its environment.
std::optional<clips::ClipPlayer> play_on_default_output(const TempDir &dir) {
  fs::path path = dir.path() / "mix.avi";
  write_text(path, avi::game_and_voice_clip());
  return clips::open_clip_player(path, 1.0, 1.0f, nullptr, platform::open_default_audio_output);
}

TEST(DefaultAudioOutput, no_audio_driver_means_no_device) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  TempDir dir;
  EXPECT_FALSE(platform::open_default_audio_output([](std::span<std::uint8_t>, const platform::AudioConfig &) {}));
  auto player = play_on_default_output(dir);
  ASSERT_TRUE(player && player->audio);
  auto state = player->audio->state;
  EXPECT_TRUE(eventually([&] { return state->no_device.load(); }));
}

TEST(DefaultAudioOutput, dummy_driver_plays_and_the_player_closes_cleanly) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  TempDir dir;
  auto player = play_on_default_output(dir);
  ASSERT_TRUE(player && player->audio);
  auto state = player->audio->state;
  EXPECT_TRUE(eventually([&] {
    std::lock_guard guard(state->lock);
    return state->position > 0;
  }));
  EXPECT_FALSE(state->no_device.load());
  player.reset();
}

// The whole road to a device: SDL's disk driver writes what the callback produced.
TEST(DefaultAudioOutput, disk_driver_receives_the_mix) {
  TempDir dir;
  fs::path raw = dir.path() / "out.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  auto player = play_on_default_output(dir);
  ASSERT_TRUE(player && player->audio);
  // One second of 48 kHz stereo f32, the configuration SDL gives the disk driver.
  const std::uintmax_t second = 48000 * 2 * 4;
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::file_size(raw, ec) >= second && !ec;
  }));
  EXPECT_FALSE(player->audio->state->no_device.load());
  player.reset();
  std::string bytes = read_text(raw);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  std::size_t sound = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] == 0 && samples[i + 1] == 0) continue; // before the first block arrived
    ++sound;
    ASSERT_FLOAT_EQ(samples[i], avi::kGameAndVoiceLeft) << "frame " << i / 2;
    ASSERT_FLOAT_EQ(samples[i + 1], avi::kGameAndVoiceRight) << "frame " << i / 2;
  }
  EXPECT_GT(sound, 24000u);
}

} // namespace
} // namespace ke::test

// SDL keeps a per-thread error text for threads it did not create and never frees
// it (its TLS has no destructor for them); the audio threads here are ours. Its
// sound drivers also ask the session bus, whose library keeps what it read about
// the bus (without one, as in CI, a failed look-up's buffer) for the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\n"; }
