#pragma once
// The one injected clock. A service keeps it in its member `clock` and reads every time it stamps,
// stores or compares from it, never from the system directly, so a test sets the time instead of
// waiting for it. Wall time is what is shown and stored (and compared with stored times); steady
// time is for waits and ages, which a change of the system clock must not move.
//
// A test sets a wall reading as it would set any function (`service.clock = [] { return when; };`),
// a steady reading the same way, or a wall reading counted in whole seconds or milliseconds since
// 1970 (`Clock::seconds(...)`, `Clock::millis(...)`).
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace vam {

struct Clock {
    using Wall = std::chrono::system_clock::time_point;
    using Steady = std::chrono::steady_clock::time_point;

    std::function<Wall()> wall = [] { return std::chrono::system_clock::now(); };
    std::function<Steady()> steady = [] { return std::chrono::steady_clock::now(); };

    Clock() = default;
    // A wall reading; steady time stays the system's.
    template <class F>
    requires(!std::same_as<std::decay_t<F>, Clock> && std::is_invocable_r_v<Wall, F&>) Clock(F f)
        : wall(std::move(f)) {}
    // A steady reading; wall time stays the system's.
    template <class F>
    requires(!std::same_as<std::decay_t<F>, Clock> && !std::is_invocable_r_v<Wall, F&> &&
             std::is_invocable_r_v<Steady, F&>) Clock(F f)
        : steady(std::move(f)) {}

    // A wall reading in whole seconds, or milliseconds, since 1970.
    template <class F>
    static Clock seconds(F f) {
        return Clock([f = std::move(f)]() mutable { return Wall(std::chrono::seconds(f())); });
    }
    template <class F>
    static Clock millis(F f) {
        return Clock([f = std::move(f)]() mutable { return Wall(std::chrono::milliseconds(f())); });
    }

    // The wall time.
    Wall operator()() const { return wall(); }
    // The wall time in whole seconds since 1970, or in milliseconds (0 before 1970).
    std::int64_t unix_seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(wall().time_since_epoch()).count();
    }
    std::uint64_t unix_millis() const {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(wall().time_since_epoch()).count();
        return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    }
};

}  // namespace vam
