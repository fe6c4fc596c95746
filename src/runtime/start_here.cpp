#include "runtime/start_here.hpp"

#include <atomic>

namespace vam::start_here_detail {

namespace {
std::atomic<std::uint64_t> next_window{1};
thread_local Window* current = nullptr;
}  // namespace

Window::Window() : id_(next_window.fetch_add(1, std::memory_order_relaxed)), outer_(current) {
    current = this;
}

Window::~Window() {
    current = outer_;
}

Window* Window::open_on_this_thread(std::uint64_t id) {
    // Only the innermost window takes work: a task started from inside another one's first steps
    // queues for itself, and the outer task's own work meanwhile goes to the runtime.
    Window* w = current;
    return w && w->open_ && w->id_ == id ? w : nullptr;
}

void Window::run(std::size_t limit) {
    for (std::size_t n = 0; !steps_.empty() && n < limit; ++n) {
        auto step = std::move(steps_.front());
        steps_.pop_front();
        try {
            step->run();
        } catch (...) {
            report_task_exception(std::current_exception(), "task step");
        }
    }
    open_ = false;
    // What is left, and whatever it queues from now on, runs on the runtime.
    for (auto& step : steps_)
        asio::post(Runtime::get().io(), [s = std::shared_ptr<Step>(std::move(step))] { s->run(); });
    steps_.clear();
}

}  // namespace vam::start_here_detail
