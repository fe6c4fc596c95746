#pragma once
// The shared command connection: the connection that start-up opened, behind one lock, handed to
// every command that asks for it. A command holds the lock for each database operation.
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "database/sqlite.hpp"
#include "runtime/runtime.hpp"
#include "utils/locked.hpp"

namespace vam {

class DbConn : public Locked<database::Connection> {
  public:
    DbConn() = default;
    explicit DbConn(database::Connection c) : Locked<database::Connection>(std::move(c)) {}

    // The lock, or "Database lock error: " followed by the lock's failure when an earlier holder
    // failed while holding it.
    Result<Guard> lock_db() {
        auto g = lock();
        if (!g.ok()) return err("Database lock error: " + g.error());
        return g;
    }

    // The same for blocking code that logs a lock it cannot have: on_lock_error sees the
    // "Database lock error: ..." text first (lock_cause gives the cause for the log line). One that
    // returns an Err words the failure itself, from the lock's own cause, as with with_db.
    template <class OnLockError>
    Result<Guard> lock_db(OnLockError on_lock_error) {
        auto g = lock();
        if (g.ok()) return g;
        if constexpr (std::is_convertible_v<std::invoke_result_t<OnLockError, const std::string&>, Err>) {
            return on_lock_error(g.error());
        } else {
            auto text = "Database lock error: " + g.error();
            on_lock_error(text);
            return err(std::move(text));
        }
    }
};

// Runs fn(connection) on the blocking pool with the lock held for exactly that call, so a command
// task never blocks a worker thread on SQLite. A lock that cannot be had gives its
// "Database lock error: ..." text, which on_lock_error sees first (to log it).
template <class F, class OnLockError>
[[nodiscard]] auto with_db(std::shared_ptr<DbConn> db, F fn, OnLockError on_lock_error)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    return blocking([db = std::move(db), fn = std::move(fn), on_lock_error]() mutable -> R {
        auto guard = db->lock_db();
        if (!guard.ok()) {
            on_lock_error(guard.error());
            return R(err(guard.take_error()));
        }
        return fn(**guard);
    });
}

// The same, for a caller that words a lock it cannot have itself: the call gives
// lock_failed(cause), the cause being the lock's own failure without the "Database lock error: "
// prefix, so a pass keeps the texts it always logged and returned.
template <class F, class OnLockError>
requires std::convertible_to<std::invoke_result_t<OnLockError, const std::string&>,
                             std::invoke_result_t<F, database::Connection&>>
[[nodiscard]] auto with_db(std::shared_ptr<DbConn> db, F fn, OnLockError lock_failed)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    return blocking([db = std::move(db), fn = std::move(fn), lock_failed]() mutable -> R {
        auto guard = db->lock();
        if (!guard.ok()) return lock_failed(guard.error());
        return fn(**guard);
    });
}

template <class F>
[[nodiscard]] auto with_db(std::shared_ptr<DbConn> db, F fn)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    return with_db(std::move(db), std::move(fn), [](const std::string&) {});
}

// A short read: fn(connection) right on the calling thread when the connection is free, as with_db
// otherwise. For reads that cost less than the hand-off to the blocking pool and back.
template <class F, class OnLockError>
[[nodiscard]] auto read_db_now(std::shared_ptr<DbConn> db, F fn, OnLockError on_lock_error)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    if (auto guard = db->try_lock(); guard && guard->ok()) co_return fn(***guard);
    co_return co_await with_db(std::move(db), std::move(fn), std::move(on_lock_error));
}

// The lock's own failure inside a "Database lock error: ..." text from with_db or lock_db.
inline std::string lock_cause(std::string_view error) {
    constexpr std::string_view prefix = "Database lock error: ";
    if (error.substr(0, prefix.size()) == prefix) error.remove_prefix(prefix.size());
    return std::string(error);
}

}  // namespace vam
