#pragma once
// What later starts of the application tell the running instance through the single-instance
// guard: "focus" (an ordinary second start) or "make-way" (an elevated start this instance asked
// for, which waits for it to end), and what it answers. A focus is answered with what the later start
// should tell its user: "ok" (the window was brought forward), "headless <page address>" (there is
// no window to bring forward) or "starting" (the running instance has not opened its pages yet).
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
    static constexpr const char* kWindowAnswer = "ok";
    static constexpr const char* kHeadlessAnswer = "headless ";
    static constexpr const char* kStartingAnswer = "starting";
    // How long a focus waits for the instance to say whether it has a window.
    static constexpr std::chrono::seconds kShellWait{5};

    explicit InstanceMessages(std::function<void()> on_focus = {},
                              std::chrono::milliseconds shell_wait = kShellWait)
        : on_focus_(std::move(on_focus)), shell_wait_(shell_wait) {}

    // Runs on the guard's thread; the answer to send back.
    std::string received(const std::string& message) {
        if (message == kMakeWay) {
            std::lock_guard l(m_);
            make_way_ = true;
            cv_.notify_all();
            return kWindowAnswer;
        }
        if (on_focus_) on_focus_();
        // A start that comes while this one is still setting up waits briefly for its shell.
        std::unique_lock l(m_);
        cv_.wait_for(l, shell_wait_, [this] { return shell_known_; });
        if (!shell_known_) return kStartingAnswer;
        return page_address_.empty() ? std::string(kWindowAnswer) : kHeadlessAnswer + page_address_;
    }
    // Once the shell is up: a native window, or none, the pages then being at `page_address`.
    void running_with_window() { set_shell(""); }
    void running_headless(const std::string& page_address) { set_shell(page_address); }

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
    void set_shell(const std::string& page_address) {
        std::lock_guard l(m_);
        shell_known_ = true;
        page_address_ = page_address;
        cv_.notify_all();
    }

    std::function<void()> on_focus_;
    std::chrono::milliseconds shell_wait_;
    std::mutex m_;
    std::condition_variable cv_;
    bool make_way_ = false;
    bool shell_known_ = false;
    std::string page_address_;
};

}  // namespace vam::shell
