#pragma once
// A job link whose messages the test reads back in order.

#include <vector>

#include "app/job.hpp"

namespace ke::test {

struct RecordedLink {
  std::pair<Sender<AppMsg>, Receiver<AppMsg>> channel = make_channel<AppMsg>();
  JobLink link{channel.first, {}};
  std::vector<AppMsg> drain() {
    std::vector<AppMsg> out;
    while (auto m = channel.second.try_recv()) out.push_back(std::move(*m));
    return out;
  }
};

} // namespace ke::test
