#pragma once
// Starting a task on the calling thread: its first steps, up to where it first waits, run at once in
// the caller instead of waking a runtime worker for a task that may never wait at all (a short
// command answers without a thread switch). Every later step runs on the runtime as usual: the
// task's executor is the runtime's, so its timers, sockets and blocking calls belong to the runtime
// and resume there, and nothing it does is left to the calling thread once start_here returns.
// The one exception: a blocking step that ends on a thread that may block resumes the task there
// (a dispatch may run in place), so a command that reads the database and answers makes one
// hand-off, not two.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"
#include "runtime/thread_role.hpp"

namespace vam {

namespace start_here_detail {

// The steps queued for the calling thread while a task takes its first steps there.
class Window {
  public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::uint64_t id() const { return id_; }
    // The window open on this thread whose id is `id`, if any.
    static Window* open_on_this_thread(std::uint64_t id);

    template <class F>
    void push(F&& fn) {
        struct Holder final : Step {
            explicit Holder(F&& f) : fn(std::forward<F>(f)) {}
            void run() override { fn(); }
            std::decay_t<F> fn;
        };
        steps_.push_back(std::make_unique<Holder>(std::forward<F>(fn)));
    }

    // Runs the queued steps, and those they queue, until none is left; past `limit` steps the rest
    // go to the runtime, so that a task that never waits cannot keep the calling thread.
    void run(std::size_t limit);

  private:
    struct Step {
        virtual ~Step() = default;
        virtual void run() = 0;
    };
    std::uint64_t id_;
    Window* outer_;
    bool open_ = true;
    std::deque<std::unique_ptr<Step>> steps_;
};

// The runtime's executor, except that while the window `window` is open on the calling thread, work
// handed to it is queued there instead.
template <class Inner>
class Executor {
  public:
    Executor(Inner inner, std::uint64_t window) noexcept : inner_(std::move(inner)), window_(window) {}

    template <class P>
    requires asio::can_query<const Inner&, const P&>::value decltype(auto) query(const P& p) const noexcept {
        return asio::query(inner_, p);
    }

    template <class P>
    requires asio::can_require<const Inner&, const P&>::value auto require(const P& p) const {
        using Next = std::decay_t<decltype(asio::require(inner_, p))>;
        return Executor<Next>(asio::require(inner_, p), window_);
    }

    template <class F>
    void execute(F&& fn) const {
        if (Window* w = Window::open_on_this_thread(window_)) {
            w->push(std::forward<F>(fn));
            return;
        }
        if (resumes_in_place()) {
            fn();
            return;
        }
        asio::execution::execute(inner_, std::forward<F>(fn));
    }

    friend bool operator==(const Executor& a, const Executor& b) noexcept {
        return a.inner_ == b.inner_ && a.window_ == b.window_;
    }
    friend bool operator!=(const Executor& a, const Executor& b) noexcept { return !(a == b); }

  private:
    // A dispatch from a thread that may block (a blocking step of the task just ended there) goes on
    // with the task in place instead of waking a worker for its next steps: they run where the
    // step's result is. A post still goes to the runtime, and so does everything once it stops.
    bool resumes_in_place() const {
        return may_block_here() &&
               asio::query(inner_, asio::execution::blocking) !=
                   asio::execution::blocking_t(asio::execution::blocking.never) &&
               !Runtime::get().io().stopped();
    }

    Inner inner_;
    std::uint64_t window_;
};

// A task that goes on and on without waiting is handed to the runtime after this many steps.
inline constexpr std::size_t kStepLimit = 256;

}  // namespace start_here_detail

// Runs `task` on the runtime, its first steps on the calling thread (see above); `done` is called
// with the exception that escaped the task, if any.
template <class Done>
void start_here(awaitable<void> task, Done done) {
    start_here_detail::Window window;
    start_here_detail::Executor<asio::io_context::executor_type> ex(Runtime::get().executor(), window.id());
    asio::co_spawn(ex, std::move(task), std::move(done));
    window.run(start_here_detail::kStepLimit);
}

}  // namespace vam
