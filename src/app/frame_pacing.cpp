/*
 * FramePacer merges two kinds of request into one due time: a count of frames owed at once
 * (draw_now) and the earliest timed frame with the shortest pace asked (draw_at). The loop asks
 * next_frame for how long to wait, then calls begin_frame at that moment, which pays off one
 * immediate frame or clears the timed request it answers. While hidden, every request is dropped
 * and next_frame gives none.
 */
#include "app/frame_pacing.hpp"

#include <algorithm>

namespace ke {

void FramePacer::draw_now(int count) {
  if (visible_) immediate_ = std::max(immediate_, count);
}

void FramePacer::draw_at(Clock::time_point at, Clock::duration pace) {
  if (!visible_) return;
  // Only the shortest pace asked is kept until the timed request is answered, so a faster clip is
  // never slowed by a slower animation.
  timed_pace_ = timed_ ? std::min(timed_pace_, pace) : pace;
  if (!timed_ || at < *timed_) timed_ = at;
}

void FramePacer::set_visible(bool visible) {
  if (!visible) {
    immediate_ = 0;
    timed_.reset();
  } else if (!visible_) {
    immediate_ = std::max(immediate_, 1);
  }
  visible_ = visible;
}

std::optional<FramePacer::Clock::time_point> FramePacer::next_frame() const {
  if (!visible_) return std::nullopt;
  if (immediate_ > 0) return Clock::time_point::min();
  if (!timed_) return std::nullopt;
  // A timed frame waits a full pace after the last begun frame: a request for t=100 ms, with the
  // last frame begun at 90 ms and a 30 ms pace, is due at 120 ms.
  return last_begun_ ? std::max(*timed_, *last_begun_ + timed_pace_) : *timed_;
}

std::optional<FrameCause> FramePacer::begin_frame(Clock::time_point now) {
  auto due = next_frame();
  if (!due || *due > now) return std::nullopt;
  FrameCause cause = FrameCause::Timed;
  if (immediate_ > 0) {
    --immediate_;
    cause = FrameCause::Event;
  }
  // A request due by now is answered by this frame even when an immediate request caused it, and a
  // later request stays pending.
  if (timed_ && *timed_ <= now) timed_.reset();
  last_begun_ = now;
  return cause;
}

} // namespace ke
