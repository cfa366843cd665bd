/*
 * Runs jobs on std::jthreads that share one State with their owner through a shared_ptr, so a
 * thread that outlives a shutdown still reports to a live mutex and list. start() adds an entry
 * and launches its thread under the mutex. The thread puts its owner and stop token into
 * thread-locals, runs the body, then marks its entry finished and signals. Finished entries are
 * joined and removed by the next start(), successful wait_idle() or shutdown(), and shutdown()
 * detaches whatever still runs once its wait ends.
 */
#include "core/job_owner.hpp"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace ke {

struct JobOwner::State {
  struct Entry {
    // Entries live in a std::list, so the iterator each thread holds to its own entry stays valid
    // while other entries are erased.
    std::jthread thread;
    bool finished = false;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::list<Entry> threads;
  bool stopping = false;
  // A shutdown has waited once; the owner's destructor does not wait again.
  bool shut_down = false;

  // A thread never joins itself: the last reference to an owner can be dropped on
  // one of its own threads.
  static bool is_current(const Entry &entry) { return entry.thread.get_id() == std::this_thread::get_id(); }

  static void release(Entry &entry) {
    if (!entry.thread.joinable()) return;
    if (is_current(entry))
      entry.thread.detach();
    else
      entry.thread.join();
  }

  // An entry goes only once its thread has marked it: a thread left running after
  // a shutdown still marks its own entry.
  void reap_finished() {
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->finished) {
        release(*it);
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The caller's own entry is skipped, so shutdown() or wait_idle() called from inside a job waits
  // only for the other threads.
  bool all_finished() const {
    for (const Entry &entry : threads)
      if (!entry.finished && !is_current(entry)) return false;
    return true;
  }
};

namespace {

// A weak reference, so a thread never keeps its owner alive. Once the owner is gone,
// current_job_owner() falls back to the process owner.
thread_local std::weak_ptr<JobOwner> current_owner;
thread_local std::stop_token current_stop;

} // namespace

JobOwner::JobOwner() : state_(std::make_shared<State>()) {}

JobOwner::~JobOwner() {
  bool waited = false;
  {
    std::lock_guard lock(state_->mutex);
    waited = state_->shut_down;
  }
  if (!waited) shutdown();
}

bool JobOwner::start(std::move_only_function<void(std::stop_token)> body) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return false;
  state_->reap_finished();
  // The entry is added under the mutex before its thread exists, and it is filled in while the
  // mutex is still held.
  auto entry = state_->threads.emplace(state_->threads.end());
  try {
    // The new thread waits for the lock before it marks its entry, so the entry is
    // complete by then.
    entry->thread = std::jthread(
        [state = state_, entry, owner = weak_from_this(), body = std::move(body)](std::stop_token stop) mutable {
          current_owner = owner;
          current_stop = stop;
          body(stop);
          current_stop = {};
          current_owner.reset();
          std::lock_guard done(state->mutex);
          entry->finished = true;
          state->changed.notify_all();
        });
  } catch (...) {
    // If the thread cannot be created, the empty entry is removed before the exception propagates,
    // so no unfinished entry is left for a shutdown to wait on.
    state_->threads.erase(entry);
    throw;
  }
  return true;
}

void JobOwner::request_stop() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  for (State::Entry &entry : state_->threads) entry.thread.request_stop();
}

bool JobOwner::shutdown(std::chrono::milliseconds wait) {
  request_stop();
  std::unique_lock lock(state_->mutex);
  // The predicate is checked under the mutex each time a thread signals. With the default wait,
  // threads still busy after 3000 ms are detached below and keep running against the shared State.
  bool ended = state_->changed.wait_for(lock, wait, [&] { return state_->all_finished(); });
  state_->reap_finished();
  for (State::Entry &entry : state_->threads)
    if (entry.thread.joinable()) entry.thread.detach();
  // This is set even when the wait timed out, so the destructor never waits a second time.
  state_->shut_down = true;
  return ended;
}

bool JobOwner::wait_idle(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  bool idle = state_->changed.wait_for(lock, wait, [&] { return state_->all_finished(); });
  if (idle) state_->reap_finished();
  return idle;
}

std::size_t JobOwner::running() const {
  std::lock_guard lock(state_->mutex);
  std::size_t count = 0;
  for (const State::Entry &entry : state_->threads)
    if (!entry.finished) ++count;
  return count;
}

const std::shared_ptr<JobOwner> &process_job_owner() {
  static const std::shared_ptr<JobOwner> owner = std::make_shared<JobOwner>();
  return owner;
}

std::shared_ptr<JobOwner> current_job_owner() {
  if (auto owner = current_owner.lock()) return owner;
  return process_job_owner();
}

bool current_job_stop_requested() { return current_stop.stop_requested(); }

std::stop_token current_job_stop_token() { return current_stop; }

// The previous token is restored by the destructor, so nested adoptions unwind in reverse order.
AdoptJobStop::AdoptJobStop(std::stop_token token) : previous_(std::move(current_stop)) {
  current_stop = std::move(token);
}

AdoptJobStop::~AdoptJobStop() { current_stop = std::move(previous_); }

bool sleep_unless_stopped(const std::stop_token &stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is always false, so wait_for returns false both on timeout and on stop, and
  // stop_requested() tells the two apart. With a 500 ms duration and a stop at 100 ms, the call
  // returns true after about 100 ms.
  return wake.wait_for(lock, stop, duration, [] { return false; }) || stop.stop_requested();
}

JobOwnerScope &JobOwnerScope::operator=(JobOwnerScope &&other) noexcept {
  if (this != &other) {
    // The replaced owner is shut down with the bounded wait before this scope takes over the other
    // owner.
    if (owner_) owner_->shutdown();
    owner_ = std::move(other.owner_);
  }
  return *this;
}

JobOwnerScope::~JobOwnerScope() {
  if (owner_) owner_->shutdown();
}

} // namespace ke
