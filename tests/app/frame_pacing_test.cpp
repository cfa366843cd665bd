/*
 * Tests FramePacer by running scripts of requests at millisecond offsets from one start time.
 * draw_now asks for event frames, draw_at asks for a timed frame at a given time and can carry its
 * own pace, and set_visible hides or shows the window. At each Begin step, begin_frame says
 * whether a frame begins then and with which cause. Every Begin step also checks that next_frame's
 * promise matches begin_frame's answer, and a second test queries next_frame directly.
 */
#include "app/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ke::test {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// One step of a script, at `ms` milliseconds from the start. A Begin step says
// whether a frame begins then, and with which cause.
struct Step {
  // Now asks for one event frame and Now2 for two. At asks for a timed frame at the step's time,
  // and Every10 does the same with a 10 ms pace. Hide and Show set visibility, and Begin tries to
  // begin a frame.
  enum Kind { Now, Now2, At, Every10, Hide, Show, Begin } kind;
  int ms = 0;
  // For Begin only: the expected cause, or none when no frame may begin.
  std::optional<FrameCause> frame = std::nullopt;
};

constexpr auto kEvent = FrameCause::Event;
constexpr auto kTimed = FrameCause::Timed;

// Timed frames wait kAnimationPace (30 ms) after the last frame began: frames at 0 and 30, then At
// 31 draws at 61 (after 30 + 30 = 60), not at 59. Of two pending times the earliest wins, and the
// later one is dropped once a frame is drawn. Event frames are never paced, and one that begins at
// or after a pending time also answers it. Hiding discards requests and ignores new ones, while
// showing again begins an event frame at once. A 10 ms pace holds only while requests ask for it.
TEST(FramePacer, answers_events_at_once_and_animations_at_their_pace) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"nothing asked, nothing drawn", {{Step::Begin, 0}, {Step::Begin, 1000}}},
      {"input asks two frames at once",
       {{Step::Now2, 0}, {Step::Begin, 0, kEvent}, {Step::Begin, 0, kEvent}, {Step::Begin, 0}}},
      {"an animation right after a frame waits for the pace",
       {{Step::Now, 0},
        {Step::Begin, 0, kEvent},
        {Step::At, 1},
        {Step::Begin, 1},
        {Step::Begin, 29},
        {Step::Begin, 30, kTimed},
        {Step::Begin, 31}}},
      {"a continuous animation draws once per 30 ms",
       {{Step::At, 0},
        {Step::Begin, 0, kTimed},
        {Step::At, 2},
        {Step::Begin, 20},
        {Step::Begin, 30, kTimed},
        {Step::At, 31},
        {Step::Begin, 59},
        {Step::Begin, 61, kTimed}}},
      {"a late time is kept, the earliest of two counts",
       {{Step::Now, 0},
        {Step::Begin, 0, kEvent},
        {Step::At, 6000},
        {Step::At, 500},
        {Step::Begin, 499},
        {Step::Begin, 500, kTimed},
        {Step::Begin, 6000}}},
      {"events are not paced, even between animation frames",
       {{Step::At, 0},
        {Step::Begin, 0, kTimed},
        {Step::At, 1},
        {Step::Now, 5},
        {Step::Begin, 5, kEvent},
        {Step::Now, 6},
        {Step::Begin, 6, kEvent},
        {Step::At, 7},
        {Step::Begin, 35},
        {Step::Begin, 36, kTimed}}},
      {"an event frame answers a time already due",
       {{Step::At, 10}, {Step::Now, 50}, {Step::Begin, 50, kEvent}, {Step::Begin, 1000}}},
      {"an event frame keeps a later time",
       {{Step::At, 100}, {Step::Now, 50}, {Step::Begin, 50, kEvent}, {Step::Begin, 99}, {Step::Begin, 100, kTimed}}},
      {"a hidden window draws nothing and forgets what was asked",
       {{Step::At, 0},
        {Step::Now, 0},
        {Step::Hide, 0},
        {Step::Begin, 0},
        {Step::Now, 10},
        {Step::At, 10},
        {Step::Begin, 1000}}},
      {"shown again, it draws at once, within the pace",
       {{Step::Now, 0},
        {Step::Begin, 0, kEvent},
        {Step::At, 1},
        {Step::Hide, 2},
        {Step::Show, 3},
        {Step::Begin, 3, kEvent},
        {Step::Begin, 1000}}},
      {"shown while shown adds no frame", {{Step::Show, 0}, {Step::Begin, 0}}},
      {"a clip's own faster pace holds while it asks, then the animation pace again",
       {{Step::Every10, 0},
        {Step::Begin, 0, kTimed},
        {Step::Every10, 1},
        {Step::At, 1},
        {Step::Begin, 9},
        {Step::Begin, 10, kTimed},
        {Step::At, 11},
        {Step::Begin, 39},
        {Step::Begin, 40, kTimed}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    // Every step time is an offset from this one reading, and the pacer is only handed those
    // times, so nothing waits on the real clock.
    const Clock::time_point start = Clock::now();
    for (const Step &step : c.steps) {
      const Clock::time_point t = start + std::chrono::milliseconds(step.ms);
      switch (step.kind) {
      case Step::Now:
        pacer.draw_now();
        break;
      case Step::Now2:
        pacer.draw_now(2);
        break;
      case Step::At:
        pacer.draw_at(t);
        break;
      case Step::Every10:
        pacer.draw_at(t, 10ms);
        break;
      case Step::Hide:
        pacer.set_visible(false);
        break;
      case Step::Show:
        pacer.set_visible(true);
        break;
      case Step::Begin: {
        // What next_frame promises agrees with what begin_frame does.
        auto due = pacer.next_frame();
        auto frame = pacer.begin_frame(t);
        EXPECT_EQ(frame, step.frame) << "at " << step.ms << " ms";
        // A frame must begin exactly when next_frame promised a time no later than t.
        EXPECT_EQ(due && *due <= t, frame.has_value()) << "at " << step.ms << " ms";
        break;
      }
      }
    }
  }
}

// With nothing asked, next_frame is none and no frame begins. After an event frame at t, a request
// for t + 1 ms is due at t + kAnimationPace. A pending draw_now brings the due time to t or
// earlier, and hiding clears it to none.
TEST(FramePacer, says_when_the_next_frame_is_due) {
  FramePacer pacer;
  EXPECT_EQ(pacer.next_frame(), std::nullopt);
  const Clock::time_point t = Clock::now();
  ASSERT_EQ(pacer.begin_frame(t), std::nullopt);
  pacer.draw_now();
  ASSERT_EQ(pacer.begin_frame(t), kEvent);
  pacer.draw_at(t + 1ms);
  EXPECT_EQ(pacer.next_frame(), t + FramePacer::kAnimationPace);
  pacer.draw_at(t);
  pacer.draw_now();
  EXPECT_LE(pacer.next_frame(), t);
  pacer.set_visible(false);
  EXPECT_FALSE(pacer.visible());
  EXPECT_EQ(pacer.next_frame(), std::nullopt);
}

} // namespace
} // namespace ke::test
