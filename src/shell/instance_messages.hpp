#pragma once
// What later starts of the application tell the running instance through the single-instance
// guard: "focus" (an ordinary second start) or "make-way" (an elevated start this instance asked
// for, which waits for it to end).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace vam::shell {

class InstanceMessages {
  public:
    static constexpr const char* kFocus = "focus";
    static constexpr const char* kMakeWay = "make-way";

    explicit InstanceMessages(std::function<void()> on_focus = {}) : on_focus_(std::move(on_focus)) {}

    // Runs on the guard's thread.
    void received(const std::string& message) {
        if (message == kMakeWay) {
            std::lock_guard l(m_);
            make_way_ = true;
            cv_.notify_all();
        } else if (on_focus_) {
            on_focus_();
        }
    }
    // Forgets an earlier request, before asking for an elevated start.
    void expect_make_way() {
        std::lock_guard l(m_);
        make_way_ = false;
    }
    // True once an elevated start asked; false after `wait` or when `give_up` says so (checked
    // every `poll`).
    bool wait_for_make_way(std::chrono::milliseconds wait, const std::function<bool()>& give_up,
                           std::chrono::milliseconds poll = std::chrono::milliseconds(100)) {
        const auto until = std::chrono::steady_clock::now() + wait;
        std::unique_lock l(m_);
        while (!make_way_) {
            if (std::chrono::steady_clock::now() >= until) return false;
            l.unlock();
            if (give_up && give_up()) return false;
            l.lock();
            cv_.wait_for(l, poll, [this] { return make_way_; });
        }
        return true;
    }

  private:
    std::function<void()> on_focus_;
    std::mutex m_;
    std::condition_variable cv_;
    bool make_way_ = false;
};

}  // namespace vam::shell
