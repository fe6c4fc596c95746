#pragma once
// The shared command connection: the connection that start-up opened, behind one lock, handed to
// every command that asks for it. A command holds the lock for each database operation.
#include <memory>
#include <string>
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
};

// Runs fn(connection) on the blocking pool with the lock held for exactly that call, so a command
// task never blocks a worker thread on SQLite. A lock that cannot be had gives its
// "Database lock error: ..." text, which on_lock_error sees first (to log it).
template <class F, class OnLockError>
auto with_db(std::shared_ptr<DbConn> db, F fn, OnLockError on_lock_error)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    co_return co_await blocking([db = std::move(db), fn = std::move(fn), on_lock_error]() mutable -> R {
        auto guard = db->lock_db();
        if (!guard.ok()) {
            on_lock_error(guard.error());
            return R(err(guard.take_error()));
        }
        return fn(**guard);
    });
}

template <class F>
auto with_db(std::shared_ptr<DbConn> db, F fn) -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    return with_db(std::move(db), std::move(fn), [](const std::string&) {});
}

}  // namespace vam
