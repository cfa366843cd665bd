#include "core/workers.hpp"

#include <system_error>
#include <thread>
#include <vector>

namespace ke {

void run_on_threads(std::size_t count, const std::function<void()> &worker) {
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error &) {
      break;
    }
  }
  worker();
}

} // namespace ke
