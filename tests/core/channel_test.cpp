/*
 * Tests that the channel keeps each sender's message order across threads and how it behaves once
 * either end is dropped, then checks how an error chain renders and that the cancellation flag
 * survives added context.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/channel.hpp"
#include "core/error.hpp"

namespace ke {
namespace {

TEST(Channel, keeps_each_senders_order_across_threads) {
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([sender = tx, p] {
      for (int i = 0; i < 1000; ++i) sender.send({p, i});
    });
  }
  for (auto &t : producers) t.join();
  int next[4] = {0, 0, 0, 0};
  int received = 0;
  // try_recv runs only after every producer has joined, so an empty result here means all 4000
  // messages were drained, not that a producer was still sending.
  while (auto m = rx.try_recv()) {
    // next[p] counts the messages seen from producer p; each producer's values must arrive as 0,
    // 1, 2 and so on, even though the producers' messages interleave.
    EXPECT_EQ(m->second, next[m->first]++);
    ++received;
  }
  EXPECT_EQ(received, 4000);
}

TEST(Channel, send_after_receiver_is_gone_is_dropped_quietly) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
  EXPECT_FALSE(tx.connected());
}

TEST(Channel, recv_ends_when_every_sender_is_gone) {
  auto [tx, rx] = make_channel<int>();
  std::thread t([sender = std::move(tx)] { sender.send(7); });
  t.join();
  EXPECT_EQ(rx.recv(), 7);
  // The thread's lambda held the only sender, so once it ended, recv returns nullopt instead of
  // blocking.
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(ErrorChain, shows_outermost_first) {
  Error e = Error::msg("HTTP 404").context("download failed").context("installing 1.20.1");
  EXPECT_EQ(e.to_string(), "installing 1.20.1: download failed: HTTP 404");
  EXPECT_EQ(e.root(), "HTTP 404");
  EXPECT_TRUE(Error::cancelled().context("x").is_cancelled());
  EXPECT_EQ(Error::cancelled().to_string(), "cancelled");
}

} // namespace
} // namespace ke
