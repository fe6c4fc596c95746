#pragma once
// An unbounded first-in, first-out channel between tasks, with one receiving end and any number of
// sending ends (copies count). A receiver waiting on an empty channel is suspended, not its thread.
// Once every sending end is gone the receiver drains what is queued and then hears the end; once the
// receiver is gone, sends fail and what is still queued is dropped. Asio has none of its own.
//
//   auto [tx, rx] = make_channel<Item>();
//   tx.send(item);                                 // false when the receiver is gone
//   while (auto item = co_await rx.receive()) ...  // none at the end
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/asio.hpp"

namespace vam {

namespace detail {

template <class T>
struct ChannelState {
    std::mutex m;
    std::deque<T> queue;
    std::function<void()> waiter;  // the receiver's resumption while it waits
    std::size_t senders = 0;
    bool receiver_gone = false;

    // Wakes the waiting receiver, if any, outside the lock.
    void wake(std::unique_lock<std::mutex>& l) {
        auto w = std::exchange(waiter, nullptr);
        l.unlock();
        if (w) w();
    }
};

}  // namespace detail

template <class T>
class ChannelSender {
  public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { add(); }
    ChannelSender(const ChannelSender& o) : s_(o.s_) { add(); }
    ChannelSender(ChannelSender&& o) noexcept : s_(std::move(o.s_)) {}
    ChannelSender& operator=(ChannelSender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~ChannelSender() { reset(); }

    // Queues the value; false (the value dropped) when the receiver is gone or this end is empty.
    bool send(T value) const {
        if (!s_) return false;
        std::unique_lock l(s_->m);
        if (s_->receiver_gone) return false;
        s_->queue.push_back(std::move(value));
        s_->wake(l);
        return true;
    }
    // Queues all the values in order at once, moved out of `values`, and wakes the receiver once;
    // false (the values left as they were) when the receiver is gone or this end is empty.
    bool send_all(std::vector<T>& values) const {
        if (!s_) return false;
        std::unique_lock l(s_->m);
        if (s_->receiver_gone) return false;
        std::move(values.begin(), values.end(), std::back_inserter(s_->queue));
        s_->wake(l);
        return true;
    }
    void reset() {
        if (!s_) return;
        auto s = std::exchange(s_, nullptr);
        std::unique_lock l(s->m);
        if (--s->senders == 0) s->wake(l);
    }
    explicit operator bool() const { return s_ != nullptr; }

  private:
    void add() {
        if (!s_) return;
        std::lock_guard l(s_->m);
        ++s_->senders;
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class ChannelReceiver {
  public:
    ChannelReceiver() = default;
    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    // The next value, waiting while the channel is empty; none once it is empty with no sender left.
    // One receive at a time.
    [[nodiscard]] awaitable<std::optional<T>> receive() {
        auto s = s_;
        if (!s) co_return std::nullopt;
        co_await asio::async_initiate<decltype(use_awaitable), void()>(
            [s](auto handler) {
                auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
                auto resume = [h] {
                    auto ex = asio::get_associated_executor(*h);
                    asio::post(ex, [h]() mutable { std::move (*h)(); });
                };
                std::unique_lock l(s->m);
                if (!s->queue.empty() || s->senders == 0) {
                    l.unlock();
                    resume();
                    return;
                }
                s->waiter = std::move(resume);
            },
            use_awaitable);
        std::lock_guard l(s->m);
        if (s->queue.empty()) co_return std::nullopt;
        T v = std::move(s->queue.front());
        s->queue.pop_front();
        co_return std::optional<T>(std::move(v));
    }

    // Ends the receiving side: later sends fail and the queued values are dropped.
    void close() {
        if (!s_) return;
        auto s = std::exchange(s_, nullptr);
        std::deque<T> dropped;
        std::lock_guard l(s->m);
        s->receiver_gone = true;
        dropped.swap(s->queue);
    }

  private:
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {ChannelSender<T>(s), ChannelReceiver<T>(s)};
}

}  // namespace vam
