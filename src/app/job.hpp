#pragma once
// How a job reports to the interface (JobLink), the small reporter callbacks
// handed to long jobs, and how a job thread is started.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_msg.hpp"
#include "core/channel.hpp"
#include "core/job_owner.hpp"

namespace ke {

// Wakes the interface so that it drains its messages; safe from any thread.
using RepaintHandle = std::function<void()>;

struct JobLink {
  Sender<AppMsg> tx;
  RepaintHandle repaint;
  // The busy-state owner tag of a job started with the busy state; 0 for look-up
  // jobs, whose Done/Failed must leave another job's busy state alone.
  std::uint64_t busy_job = 0;
  // The account generation at the job's start; account messages of an older
  // generation are dropped by the interface.
  std::uint64_t account_generation = 0;
  // The owner of the job's thread (the App's); none: the process owner.
  std::shared_ptr<JobOwner> owner = nullptr;

  // Sends the message (dropped quietly when the interface is gone), then requests
  // a repaint. Stamps the link's tags into the messages that carry them.
  void post(AppMsg message) const;
};

using StatusReporter = std::function<void(std::string)>;
using StepReporter = std::function<void(std::string, std::optional<float>)>;
using ProgressReporter = std::function<void(float)>;
using LogLineReporter = std::function<void(std::string)>;

// Status with the text.
StatusReporter status_reporter(JobLink link);
// Status with the text, then Progress with the optional fraction unchanged.
StepReporter step_reporter(JobLink link);
// Progress with the fraction present.
ProgressReporter progress_reporter(JobLink link);
// GameLog with the run id and the line.
LogLineReporter log_line_reporter(JobLink link, std::uint64_t run_id);

// Runs the job on a thread of the link's owner. Whatever the job throws ends as
// Failed with its text; a thread the system refuses also posts Failed, so that a
// busy state set by the caller is cleared. An owner that is shutting down starts
// nothing. A job that waits or loops checks current_job_stop_requested(); HTTP
// requests end by themselves when it is set.
void start_job(JobLink link, std::move_only_function<void(const JobLink &)> job);

} // namespace ke
