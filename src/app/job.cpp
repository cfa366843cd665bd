/*
 * JobLink::post stamps the link's busy tag and account generation into any message that has those
 * fields, queues it and wakes the interface. The reporter factories wrap a link in small callbacks
 * that post Status, Progress or GameLog messages. start_job runs the job on the link's owner, or
 * on the process owner, and turns any exception into a Failed message.
 */
#include "app/job.hpp"

#include <exception>
#include <system_error>

namespace ke {

void JobLink::post(AppMsg message) const {
  std::visit(
      [this](auto &m) {
        using M = std::decay_t<decltype(m)>;
        // The requires-expressions pick each message type's fields at compile time, so Done and
        // Failed get `job` and account messages get `generation`, and any other type is sent
        // untouched.
        if constexpr (requires { m.job; }) m.job = busy_job;
        if constexpr (requires { m.generation; }) m.generation = account_generation;
        (void)sizeof(M);
      },
      message);
  tx.send(std::move(message));
  if (repaint) repaint();
}

StatusReporter status_reporter(JobLink link) {
  return [link = std::move(link)](std::string text) { link.post(msg::Status{std::move(text)}); };
}

StepReporter step_reporter(JobLink link) {
  return [link = std::move(link)](std::string text, std::optional<float> fraction) {
    link.post(msg::Status{std::move(text)});
    link.post(msg::Progress{fraction});
  };
}

ProgressReporter progress_reporter(JobLink link) {
  return [link = std::move(link)](float fraction) { link.post(msg::Progress{fraction}); };
}

LogLineReporter log_line_reporter(JobLink link, std::uint64_t run_id) {
  return [link = std::move(link), run_id](std::string line) { link.post(msg::GameLog{run_id, std::move(line)}); };
}

void start_job(JobLink link, std::move_only_function<void(const JobLink &)> job) {
  // The link is moved into the thread's lambda, so this copy is what can still report when
  // starting the thread throws.
  JobLink fallback = link;
  const std::shared_ptr<JobOwner> owner = link.owner ? link.owner : process_job_owner();
  try {
    owner->start([link = std::move(link), job = std::move(job)](std::stop_token) mutable {
      try {
        job(link);
      } catch (const std::exception &e) {
        link.post(msg::Failed{e.what()});
      } catch (...) {
        link.post(msg::Failed{"unexpected error"});
      }
    });
  } catch (const std::system_error &e) {
    // Only a system_error from starting the thread is caught here; the job's own exceptions are
    // caught on its thread.
    fallback.post(msg::Failed{e.what()});
  }
}

} // namespace ke
