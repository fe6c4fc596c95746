/*
 * Turns two hub events into a value that a coroutine can wait for. The hub's callbacks check the
 * session id and put the end into a one-place slot, then raise a change signal; `wait` sleeps on
 * that signal and empties the slot through `take`. Until `watch` names a session the id is empty,
 * so ends are ignored.
 */
#include "services/shutdown_end_watch.hpp"

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "model/json.hpp"
#include "runtime/change_signal.hpp"
#include "utils/console.hpp"
#include "utils/locked.hpp"

namespace vam {

// Capacity one: a second end while one is unread is dropped.
struct ShutdownEndWatch::State {
    Locked<std::optional<ShutdownEnd>> value;
    Locked<std::string> session_id;
    ChangeSignal signal;

    // An unset id matches nothing, not even an event whose payload is an empty string.
    bool is_for(const std::string& id) {
        auto g = session_id.lock();
        return g.ok() && !(*g)->empty() && **g == id;
    }
    void offer(ShutdownEnd end) {
        {
            auto g = value.lock();
            if (!g.ok() || (*g)->has_value()) return;
            **g = end;
        }
        // Notified after the slot's lock is released, so a woken waiter can take the value at
        // once.
        signal.notify();
    }
};

ShutdownEndWatch::ShutdownEndWatch(std::shared_ptr<ipc::EventHub> hub)
    : state_(std::make_shared<State>()), hub_(std::move(hub)) {
    // The callbacks own the state and not the watch, so one still running during destruction
    // touches live memory.
    const auto on_event = [state = state_](ShutdownEnd end) {
        return [state, end](const std::string& payload) {
            // Parsing without exceptions: malformed text gives a discarded value, which fails the
            // string test below.
            auto j = Json::parse(payload, nullptr, false);
            if (!j.is_string() || !state->is_for(j.get<std::string>())) return;
            print_line_out(std::string(end == ShutdownEnd::Completed
                                           ? "Received shutdown completion for session: "
                                           : "Received shutdown cancellation for session: ") +
                           j.get<std::string>());
            state->offer(end);
        };
    };
    complete_id_ = hub_->listen(std::string(ipc::event::shutdown_complete), on_event(ShutdownEnd::Completed));
    cancel_id_ = hub_->listen(std::string(ipc::event::shutdown_cancelled), on_event(ShutdownEnd::Cancelled));
}

ShutdownEndWatch::~ShutdownEndWatch() {
    hub_->unlisten(complete_id_);
    hub_->unlisten(cancel_id_);
}

void ShutdownEndWatch::watch(const std::string& session_id) {
    if (auto g = state_->session_id.lock(); g.ok()) **g = session_id;
}

std::optional<ShutdownEnd> ShutdownEndWatch::take() {
    auto g = state_->value.lock();
    if (!g.ok()) return std::nullopt;
    auto v = **g;
    (*g)->reset();
    return v;
}

awaitable<std::optional<ShutdownEnd>> ShutdownEndWatch::wait(std::chrono::steady_clock::duration limit) {
    // Read before the slot is looked at: an end offered between the look and the sleep then counts
    // as a change since `seen`.
    const auto seen = state_->signal.generation();
    if (auto v = take()) co_return v;
    co_await state_->signal.wait(seen, limit);
    co_return take();
}

}  // namespace vam
