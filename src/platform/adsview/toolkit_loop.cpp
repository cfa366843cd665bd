#include "platform/adsview/toolkit_loop.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/job_owner.hpp"
#include "platform/adsview/child_web_view.hpp"

namespace ke::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits on the loop's file descriptors and timeout as the interface thread last
// saw them, and asks for a frame when one of them is due. The interface sleeps
// until input otherwise, and the web view would stand still.
class LoopWatcher {
public:
  explicit LoopWatcher(std::function<void()> wake) : wake_(std::move(wake)) {
    if (pipe2(interrupt_, O_CLOEXEC | O_NONBLOCK) != 0) interrupt_[0] = interrupt_[1] = -1;
    // Lives for the rest of the run, like the web view, and ends with the process
    // owner's shutdown.
    process_job_owner()->start([this](std::stop_token stop) { run(stop); });
  }

  // A new set to wait on; interrupts the wait on the old one.
  void arm(std::vector<GPollFD> fds, int timeout_ms) {
    {
      std::lock_guard lock(mutex_);
      fds_ = std::move(fds);
      timeout_ms_ = timeout_ms;
      ++generation_;
    }
    cv_.notify_one();
    interrupt();
  }

private:
  void interrupt() {
    if (interrupt_[1] >= 0) {
      char byte = 1;
      [[maybe_unused]] auto n = write(interrupt_[1], &byte, 1);
    }
  }

  void run(std::stop_token stop) {
    std::stop_callback on_stop(stop, [this] { interrupt(); });
    std::uint64_t seen = 0;
    while (!stop.stop_requested()) {
      std::vector<pollfd> polled;
      std::optional<Clock::time_point> deadline;
      {
        std::unique_lock lock(mutex_);
        if (!cv_.wait(lock, stop, [&] { return generation_ != seen; })) return;
        seen = generation_;
        for (const GPollFD &fd : fds_) polled.push_back({fd.fd, static_cast<short>(fd.events), 0});
        if (timeout_ms_ >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
      }
      polled.push_back({interrupt_[0], POLLIN, 0});
      if (!wait_for_loop(polled, deadline, seen, stop)) continue; // a newer set came
      if (stop.stop_requested()) return;
      // At most one frame per 15 ms for the loop's sake, however busy it is.
      auto since = Clock::now() - last_wake_;
      if (since < std::chrono::milliseconds(15)) std::this_thread::sleep_for(std::chrono::milliseconds(15) - since);
      last_wake_ = Clock::now();
      if (wake_) wake_();
    }
  }

  // True when one of the loop's descriptors or its timeout is due; false when a
  // newer set was armed meanwhile. An interrupt can be older than the set in hand
  // (written after the set was taken): then the wait goes on.
  bool wait_for_loop(std::vector<pollfd> &polled, std::optional<Clock::time_point> deadline, std::uint64_t seen,
                     const std::stop_token &stop) {
    for (;;) {
      int timeout = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(left, 0));
      }
      for (pollfd &p : polled) p.revents = 0;
      int ready = poll(polled.data(), polled.size(), timeout);
      if (ready <= 0 || polled.back().revents == 0) return true;
      drain_interrupt();
      if (stop.stop_requested()) return true;
      std::lock_guard lock(mutex_);
      if (generation_ != seen) return false;
    }
  }

  void drain_interrupt() {
    char buffer[64];
    while (interrupt_[0] >= 0 && read(interrupt_[0], buffer, sizeof buffer) > 0) {
    }
  }

  std::function<void()> wake_;
  int interrupt_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::vector<GPollFD> fds_;
  int timeout_ms_ = -1;
  std::uint64_t generation_ = 0;
  Clock::time_point last_wake_;
};

LoopWatcher *watcher = nullptr;
bool started = false;

} // namespace

Status start_toolkit(std::function<void()> wake) {
  if (started) return {};
  if (!gtk_init_check(nullptr, nullptr)) {
    const char *display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display ") + (display ? display : "(unset)"));
  }
  started = true;
  if (wake) watcher = new LoopWatcher(std::move(wake));
  return {};
}

void pump_web_views() {
  if (!started) return;
  GMainContext *context = g_main_context_default();
  for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
  }
  if (!watcher || !g_main_context_acquire(context)) return;
  // One prepare and query without dispatching: what the loop would wait on now.
  gint priority = 0;
  bool ready = g_main_context_prepare(context, &priority);
  gint timeout = -1;
  std::vector<GPollFD> fds(16);
  gint count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
  if (count > static_cast<gint>(fds.size())) {
    fds.resize(count);
    count = g_main_context_query(context, priority, &timeout, fds.data(), count);
  }
  fds.resize(count);
  for (GPollFD &fd : fds) fd.revents = 0;
  ready = g_main_context_check(context, priority, fds.data(), count) || ready;
  g_main_context_release(context);
  watcher->arm(std::move(fds), ready ? 0 : timeout);
}

} // namespace ke::platform
