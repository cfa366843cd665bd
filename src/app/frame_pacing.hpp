#pragma once
// When the main window draws its next frame. Input, window events and job
// messages are answered at once; a frame that only animates or waits for a time
// (a turning preview, an animated picture, a spinner, a notice running out) comes
// at most once per 30 ms, whatever the display or renderer would allow (a playing
// clip may ask for its own, faster frame rate); a hidden or minimised window draws
// nothing, and draws at once when it shows again.

#include <chrono>
#include <cstdint>
#include <optional>

namespace ke {

enum class FrameCause : std::uint8_t { Event, Timed };

class FramePacer {
public:
  using Clock = std::chrono::steady_clock;
  // The pace of animated capes, which every animation shares.
  static constexpr std::chrono::milliseconds kAnimationPace{30};

  // Frames drawn at once, `count` in all: input, a window event, a job message.
  void draw_now(int count = 1);
  // A frame at `at` (the earliest such request counts), but no sooner than `pace`
  // after the frame before began (the shortest pace asked counts).
  void draw_at(Clock::time_point at, Clock::duration pace = kAnimationPace);
  // A hidden window forgets what was asked; shown again, it draws at once.
  void set_visible(bool visible);
  bool visible() const { return visible_; }

  // When the next frame is due (possibly already past); none while nothing is
  // asked or the window is hidden.
  std::optional<Clock::time_point> next_frame() const;
  // Begins a frame when one is due at `now`, and says what asked for it; every
  // timed request due by then is answered by it.
  std::optional<FrameCause> begin_frame(Clock::time_point now);

private:
  int immediate_ = 0;
  std::optional<Clock::time_point> timed_;
  Clock::duration timed_pace_ = kAnimationPace;
  std::optional<Clock::time_point> last_begun_;
  bool visible_ = true;
};

} // namespace ke
