#pragma once
// The shared command connection: the connection that start-up opened, behind one lock, handed to
// every command that asks for it. A command holds the lock for each database operation.
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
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

namespace detail {

// Where a call site's work runs. Each function type given to with_db is one call site.
enum class DbRoute : std::uint8_t { Unknown, InPlace, Pool };
template <class F>
inline std::atomic<DbRoute> db_route_of{DbRoute::Unknown};

// The longest a work may hold the thread that asked for it before it moves to the blocking pool.
inline constexpr std::chrono::microseconds kInPlaceBudget{1000};

template <class R>
concept OkResult = requires(const R& r) {
    { r.ok() } -> std::convertible_to<bool>;
};

// One call of with_db behind one interface, so that its task is one coroutine for each result type
// rather than one for each of the hundreds of call sites.
template <class R>
struct DbWork {
    virtual ~DbWork() = default;
    // The result of a lock that cannot be had, from the lock's own failure.
    virtual R refuse(const std::string& cause) = 0;
    // On a thread that must not wait: a run of a copy of the work, cut (and none) when it would
    // write, wait on another connection or run past the budget.
    virtual std::optional<R> run_in_place(database::Connection& c) = 0;
    // On the blocking pool: the work, watched, so that the call site learns whether it can run in
    // place.
    virtual R run(database::Connection& c) = 0;
    std::atomic<DbRoute>* route = nullptr;
};

template <class R, class F, class Refuse>
struct DbWorkOf final : DbWork<R> {
    DbWorkOf(F f, Refuse r) : fn(std::move(f)), refuse_with(std::move(r)) { this->route = &db_route_of<F>; }
    R refuse(const std::string& cause) override { return refuse_with(cause); }
    std::optional<R> run_in_place(database::Connection& c) override {
        if constexpr (std::is_copy_constructible_v<F>) {
            std::optional<R> out;
            bool cut = false;
            {
                database::ShortRun watch(c, database::ShortRun::Mode::Cut, kInPlaceBudget);
                F attempt = fn;
                out.emplace(attempt(c));
                cut = watch.cut();
                if (cut || watch.over_budget()) this->route->store(DbRoute::Pool, std::memory_order_relaxed);
            }
            if (cut) out.reset();
            return out;
        } else {
            return std::nullopt;
        }
    }
    R run(database::Connection& c) override {
        database::ShortRun watch(c, database::ShortRun::Mode::Watch, kInPlaceBudget);
        R out = fn(c);
        bool done = true;
        if constexpr (OkResult<R>) done = out.ok();
        // A failed run says nothing about the work's cost.
        if (done) {
            const bool short_read =
                std::is_copy_constructible_v<F> && !watch.committed() && !watch.over_budget();
            this->route->store(short_read ? DbRoute::InPlace : DbRoute::Pool, std::memory_order_relaxed);
        }
        return out;
    }
    F fn;
    Refuse refuse_with;
};

template <class R>
[[nodiscard]] awaitable<R> run_db_work(std::shared_ptr<Locked<database::Connection>> db,
                                       std::unique_ptr<DbWork<R>> work) {
    if (work->route->load(std::memory_order_relaxed) == DbRoute::InPlace) {
        if (auto guard = db->try_lock()) {
            if (!guard->ok()) co_return work->refuse(guard->error());
            if (auto out = work->run_in_place(***guard)) co_return std::move(*out);
        }
    }
    co_return co_await blocking([db = std::move(db), work = std::move(work)]() -> R {
        auto guard = db->lock();
        if (!guard.ok()) return work->refuse(guard.error());
        return work->run(**guard);
    });
}

template <class F, class Refuse>
[[nodiscard]] auto db_work(std::shared_ptr<Locked<database::Connection>> db, F fn, Refuse refuse)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    return run_db_work<R>(std::move(db), std::unique_ptr<DbWork<R>>(
                                             new DbWorkOf<R, F, Refuse>(std::move(fn), std::move(refuse))));
}

}  // namespace detail

// Runs fn(connection) with the lock held for exactly that call. A short read runs right where it is
// asked when the connection is free; everything else runs on the blocking pool, so that a command
// task never holds a worker thread on SQLite for more than about a millisecond. Each run on the
// pool is watched: a call site (the type of fn) whose last run there committed nothing and took
// less than kInPlaceBudget runs in place from then on, on a copy of fn. A run in place that would
// commit, wait on another connection's lock or run past its budget is cut before it changed
// anything and runs again whole on the pool, which decides where the call site's next run goes. So
// fn must be copyable to run in place, and must leave nothing but its result and the database
// behind: its other effects may happen twice. A lock that cannot be had gives its
// "Database lock error: ..." text, which on_lock_error sees first (to log it).
template <class F, class OnLockError>
[[nodiscard]] auto with_db(std::shared_ptr<DbConn> db, F fn, OnLockError on_lock_error)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    using R = std::invoke_result_t<F, database::Connection&>;
    return detail::db_work(std::move(db), std::move(fn), [on_lock_error](const std::string& cause) mutable {
        auto text = "Database lock error: " + cause;
        on_lock_error(text);
        return R(err(std::move(text)));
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
    return detail::db_work(
        std::move(db), std::move(fn),
        [lock_failed](const std::string& cause) mutable -> R { return lock_failed(cause); });
}

template <class F>
[[nodiscard]] auto with_db(std::shared_ptr<DbConn> db, F fn)
    -> awaitable<std::invoke_result_t<F, database::Connection&>> {
    return with_db(std::move(db), std::move(fn), [](const std::string&) {});
}

// The lock's own failure inside a "Database lock error: ..." text from with_db or lock_db.
inline std::string lock_cause(std::string_view error) {
    constexpr std::string_view prefix = "Database lock error: ";
    if (error.substr(0, prefix.size()) == prefix) error.remove_prefix(prefix.size());
    return std::string(error);
}

}  // namespace vam
