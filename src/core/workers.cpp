#include "core/workers.hpp"

#include "core/job_owner.hpp"

#include <system_error>
#include <thread>
#include <vector>

namespace ke {

void run_on_threads(std::size_t count, const std::function<void()> &worker) {
  // Helpers work for the job that called and stop with it.
  const std::stop_token job_stop = current_job_stop_token();
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      helpers.emplace_back([&worker, job_stop] {
        AdoptJobStop adopted(job_stop);
        worker();
      });
    } catch (const std::system_error &) {
      break;
    }
  }
  worker();
}

} // namespace ke
