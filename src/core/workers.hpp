#pragma once
// Work shared out over a few threads that are all joined before the call returns.

#include <cstddef>
#include <functional>

namespace ke {

// Runs `worker` on `count` threads at once (at least one), the calling thread
// being one of them, and returns when every run has finished. A helper thread the
// system refuses only leaves more of the work to the others, so workers that take
// their items from a shared counter always finish the whole list. Helpers share
// the calling job's stop request.
void run_on_threads(std::size_t count, const std::function<void()> &worker);

} // namespace ke
