#pragma once
// Owners of the launcher's threads. Every thread the launcher starts belongs to a
// JobOwner, which can ask its threads to stop and joins them with a bounded wait,
// so that nothing runs while the process's libraries shut down.
//
// A thread sees its stop request through the std::stop_token it is given and, in
// code that does not receive it (the HTTP client, download workers), through
// current_job_stop_requested().

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace ke {

// How long a shutdown waits for its threads before leaving the rest to the process.
inline constexpr std::chrono::milliseconds kJobShutdownWait{3000};

// Made with std::make_shared (threads find their owner through it).
class JobOwner : public std::enable_shared_from_this<JobOwner> {
public:
  JobOwner();
  JobOwner(const JobOwner &) = delete;
  JobOwner &operator=(const JobOwner &) = delete;
  // Shuts down with the bounded wait unless a shutdown already waited.
  ~JobOwner();

  // Runs `body` on a thread of this owner. Returns false and runs nothing once the
  // owner is shutting down; throws std::system_error when the system refuses a
  // thread. Inside the body, threads started through current_job_owner() belong
  // to this owner too.
  bool start(std::move_only_function<void(std::stop_token)> body);

  // Asks every thread to stop; later starts are refused.
  void request_stop();
  // Asks every thread to stop, waits up to `wait` for all of them and joins them.
  // True when every thread ended; threads still running then are left to the
  // process (detached), and false is returned.
  bool shutdown(std::chrono::milliseconds wait = kJobShutdownWait);
  // Waits up to `wait` until no thread of this owner runs (tests wait for the jobs
  // they start). True when none runs.
  bool wait_idle(std::chrono::milliseconds wait);
  std::size_t running() const;

  struct State;

private:
  // Shared with the threads, so that one left running after a shutdown never
  // touches a destroyed owner.
  std::shared_ptr<State> state_;
};

// The owner of threads started where no other owner is known (default job links,
// the opener, the toolkit loop); shut down at normal process exit at the latest.
const std::shared_ptr<JobOwner> &process_job_owner();

// The owner of the thread running now, so that a job's helper threads belong to
// the job's owner; the process owner outside owned threads.
std::shared_ptr<JobOwner> current_job_owner();

// True when the owned thread running now (or the job a download worker works
// for) has been asked to stop; false outside owned threads.
bool current_job_stop_requested();
std::stop_token current_job_stop_token();

// Makes `token` the current thread's stop request for its lifetime (worker threads
// a job starts and joins itself, such as download workers).
class AdoptJobStop {
public:
  explicit AdoptJobStop(std::stop_token token);
  ~AdoptJobStop();
  AdoptJobStop(const AdoptJobStop &) = delete;
  AdoptJobStop &operator=(const AdoptJobStop &) = delete;

private:
  std::stop_token previous_;
};

// Sleeps for `duration` or until `stop` is requested; true when stop was requested.
bool sleep_unless_stopped(const std::stop_token &stop, std::chrono::milliseconds duration);

// Holds a job owner for the lifetime of its holder (the App): dropping it stops
// and joins the owner's threads with the bounded wait.
class JobOwnerScope {
public:
  JobOwnerScope() : owner_(std::make_shared<JobOwner>()) {}
  JobOwnerScope(JobOwnerScope &&other) noexcept = default;
  JobOwnerScope &operator=(JobOwnerScope &&other) noexcept;
  JobOwnerScope(const JobOwnerScope &) = delete;
  JobOwnerScope &operator=(const JobOwnerScope &) = delete;
  ~JobOwnerScope();

  const std::shared_ptr<JobOwner> &owner() const { return owner_; }

private:
  std::shared_ptr<JobOwner> owner_;
};

} // namespace ke
