#pragma once
// Unbounded multi-producer, single-consumer channel. Senders are cheap to clone;
// a send after the receiver is gone fails quietly (the message is dropped).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace ke {

namespace detail {
template <class T> struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  bool receiver_alive = true;
  int senders = 0;
};
} // namespace detail

template <class T> class Receiver;

template <class T> class Sender {
public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  Sender(const Sender &other) : state_(other.state_) { attach(); }
  Sender(Sender &&other) noexcept : state_(std::move(other.state_)) {}
  Sender &operator=(Sender other) {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Returns false when the receiver no longer exists; the value is dropped then.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  bool connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> class Receiver {
public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver &&) noexcept = default;
  Receiver &operator=(Receiver &&other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver &) = delete;
  Receiver &operator=(const Receiver &) = delete;
  ~Receiver() { close(); }

  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  // Waits for a value; gives none once every sender is gone and the queue is empty,
  // or when the timeout passes.
  std::optional<T> recv(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    auto has_value_or_closed = [&] { return !state_->queue.empty() || state_->senders == 0; };
    if (timeout) {
      state_->ready.wait_for(lock, *timeout, has_value_or_closed);
    } else {
      state_->ready.wait(lock, has_value_or_closed);
    }
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  // True once every sender is gone and nothing is left to take.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->queue.empty();
  }

private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace ke
