#pragma once
// The background services' way to the database: one write connection on which write jobs run
// strictly one at a time, in the order they were sent, and one read connection for queries, which
// runs alongside the writer thanks to the write-ahead log.
//
// How the queue works: until start_write_queue() a write runs directly on the write connection
// under its lock. Afterwards every write becomes a message of an unbounded queue; one processor
// task on the runtime takes the messages in order and runs each job on the blocking pool (SQLite
// blocks), holding the write lock for exactly that job, then hands the result back. A caller that
// stops waiting (drops its PendingWrite) never holds the queue up: the job still runs and its
// result is dropped.
//
//   auto r = co_await manager->execute_write([id](database::Connection& c) -> Status { ... });
//   auto rows = co_await manager->read([](database::Connection& c) { return list_something(c); });
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "database/db_conn.hpp"
#include "database/sqlite.hpp"
#include "runtime/runtime.hpp"
#include "utils/locked.hpp"

namespace vam::database {

using WriteJob = std::function<Status(Connection&)>;
using SharedConnection = std::shared_ptr<Locked<Connection>>;

class WriteChannel;
class WriteReceiver;
class ReplySlot;

// The reply of one queued write. Dropping it gives up waiting; the job still runs.
class PendingWrite {
  public:
    explicit PendingWrite(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    // The job's result, or "Write operation cancelled" when the processor dropped the job.
    [[nodiscard]] awaitable<Status> wait();
    // Blocks the calling thread (never a runtime worker); none when the time ran out first.
    std::optional<Status> wait_for(std::chrono::steady_clock::duration timeout);
    Status wait_blocking();

  private:
    std::shared_ptr<ReplySlot> slot_;
};

class DatabaseManager {
  public:
    // Opens the write connection, then the read connection, each with the connection settings.
    // Failures: "Failed to open write connection: ", "Failed to open read connection: " or
    // "Failed to configure connection: " followed by the cause.
    static Result<std::shared_ptr<DatabaseManager>> create(const std::string& path);

    // A connection of the caller's own, with the connection settings and none of the table steps.
    // Failures: "Failed to create connection: " or "Failed to configure connection: " and the cause.
    static Result<Connection> create_connection(const std::string& db_path);

    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    const std::string& db_path() const { return db_path_; }

    // Starts the processor once; later calls only log that it runs already.
    void start_write_queue();
    bool write_queue_started();

    // Runs the job (queued, or directly before the queue starts) and returns its result unchanged.
    [[nodiscard]] awaitable<Status> execute_write(WriteJob job);
    // Sends the job and returns at once; the caller may wait for the reply or drop it.
    Result<std::shared_ptr<PendingWrite>> submit_write(WriteJob job);
    // For code outside the runtime's tasks: waits on the calling thread.
    Status execute_write_blocking(WriteJob job);

    // Runs a query function on the read connection under its lock, as with_db runs its work: in
    // place when it is a short read and the connection is free, else on the blocking pool.
    template <class F>
    [[nodiscard]] auto read(F fn) -> awaitable<std::invoke_result_t<F, Connection&>>;
    // The same on the calling thread.
    template <class F>
    auto read_blocking(F fn) -> std::invoke_result_t<F, Connection&>;
    // The same as `read`, under the name its first callers gave the short path.
    template <class F>
    [[nodiscard]] auto read_now(F fn) -> awaitable<std::invoke_result_t<F, Connection&>>;

    // The connections themselves, for the few services that lend them to other operations.
    const SharedConnection& write_connection() const { return write_conn_; }
    const SharedConnection& read_connection() const { return read_conn_; }

  private:
    DatabaseManager(std::string path, Connection write, Connection read);
    // A copy of the queue's sending end; empty before the queue starts.
    Result<std::shared_ptr<WriteChannel>> current_sender();
    [[nodiscard]] static awaitable<void> run_write_queue(std::shared_ptr<WriteReceiver> receiver,
                                                         SharedConnection write_conn);
    // Runs a job under the write lock (the direct path and the processor both use it).
    static Status run_job(const SharedConnection& write_conn, WriteJob& job);
    template <class F>
    static auto run_read(const SharedConnection& conn, F& fn) -> std::invoke_result_t<F, Connection&>;

    std::string db_path_;
    Locked<std::shared_ptr<WriteChannel>> write_sender_;
    SharedConnection read_conn_;
    SharedConnection write_conn_;
    Locked<bool> processor_started_;
};

template <class F>
auto DatabaseManager::run_read(const SharedConnection& conn, F& fn) -> std::invoke_result_t<F, Connection&> {
    using R = std::invoke_result_t<F, Connection&>;
    auto guard = conn->lock();
    if (!guard.ok()) return R(err("Failed to acquire read lock: " + guard.error()));
    return fn(**guard);
}

template <class F>
auto DatabaseManager::read_blocking(F fn) -> std::invoke_result_t<F, Connection&> {
    return run_read(read_conn_, fn);
}

template <class F>
auto DatabaseManager::read(F fn) -> awaitable<std::invoke_result_t<F, Connection&>> {
    using R = std::invoke_result_t<F, Connection&>;
    return vam::detail::db_work(read_conn_, std::move(fn), [](const std::string& cause) {
        return R(err("Failed to acquire read lock: " + cause));
    });
}

template <class F>
auto DatabaseManager::read_now(F fn) -> awaitable<std::invoke_result_t<F, Connection&>> {
    return read(std::move(fn));
}

}  // namespace vam::database
