// The database manager: its connections, the direct write path before the queue starts, and the
// serialised write queue under concurrent writers.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "../support/database_fixture.hpp"
#include "database/db_manager.hpp"

namespace vam::test {
namespace {

using database::Connection;
using database::DatabaseManager;

// A temporary database with a log table and a manager on the same file. The tests write through
// the manager and check through the fixture's own connection, which sees only what has been
// committed.
struct ManagerDb : Db {
    std::shared_ptr<DatabaseManager> manager;
    ManagerDb() {
        // The growing id records the order in which the inserts ran, so sorting by it gives back
        // the order of the jobs.
        exec(conn, "CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT, writer INTEGER, seq INTEGER)");
        // A constructor cannot use the fatal assertions, since they return from the function. A
        // failure is recorded instead and `manager` stays null.
        auto m = DatabaseManager::create(path);
        if (!m.ok())
            ADD_FAILURE() << m.error();
        else
            manager = std::move(m).value();
    }
};

// Captures its numbers by value, so the job stays valid after the caller that submitted it has
// moved on.
database::WriteJob insert_job(int writer, int seq) {
    return [writer, seq](Connection& c) -> Status {
        VAM_TRY_VOID(c.execute("INSERT INTO log (writer, seq) VALUES (?1, ?2)", writer, seq));
        return {};
    };
}

TEST(DatabaseManager, OpeningFailuresNameTheConnection) {
    TempDir dir;
    // SQLite creates a missing file but not a missing folder, so opening fails. Each entry point
    // puts its own context in front of the same SQLite message.
    auto m = DatabaseManager::create(dir.file("missing/velkor_ark_manager.db"));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "Failed to open write connection: unable to open database file");
    auto c = DatabaseManager::create_connection(dir.file("missing/velkor_ark_manager.db"));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "Failed to create connection: unable to open database file");

    ManagerDb db;
    auto own = DatabaseManager::create_connection(db.manager->db_path());
    ASSERT_TRUE(own.ok()) << own.error();
    // WAL mode is stored in the file, but foreign key enforcement is off by default and belongs to
    // each connection. A new connection therefore has to switch it on itself.
    EXPECT_EQ(query_text(*own, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_text(*own, "PRAGMA foreign_keys"), "1");
}

TEST(DatabaseManager, WritesBeforeTheQueueStartsRunDirectly) {
    ManagerDb db;
    EXPECT_FALSE(db.manager->write_queue_started());
    auto ok = block_on(db.manager->execute_write(insert_job(1, 1)));
    EXPECT_TRUE(ok.ok()) << ok.error();
    // The error a job returns reaches the caller unchanged, without any text from the manager
    // around it.
    auto failed =
        block_on(db.manager->execute_write([](Connection&) -> Status { return err("my own failure"); }));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "my own failure");
    EXPECT_TRUE(db.manager->execute_write_blocking(insert_job(1, 2)).ok());
    EXPECT_EQ(query_rows(db.conn, "SELECT writer, seq FROM log ORDER BY id"), "1|1\n1|2");
}

TEST(DatabaseManager, QueuedJobsRunOneAtATimeInTheirOrder) {
    ManagerDb db;
    db.manager->start_write_queue();
    db.manager->start_write_queue();  // a second start changes nothing
    EXPECT_TRUE(db.manager->write_queue_started());

    // Counts the jobs that are inside their body at this moment. fetch_add returns the value
    // before the addition, so anything but 0 means that another job was already running.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    constexpr int kWriters = 8, kJobs = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int s = 0; s < kJobs; ++s) {
                auto r = db.manager->execute_write_blocking([&, w, s](Connection& c) -> Status {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    // Keeps each job inside for a moment, so that two jobs allowed to run together
                    // would very likely meet.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    auto st = c.execute("INSERT INTO log (writer, seq) VALUES (?1, ?2)", w, s);
                    // Lowered before the error return below. Otherwise one failed insert would
                    // make each later job look like an overlap.
                    running.fetch_sub(1);
                    if (!st.ok()) return err(st.error());
                    return {};
                });
                if (!r.ok()) ADD_FAILURE() << r.error();
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_FALSE(overlapped);
    // 8 writers with 40 jobs each make 320 rows, so no job was lost or run twice without being
    // noticed.
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM log"), std::to_string(kWriters * kJobs));
    // Each writer's jobs ran in the order it sent them.
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(query_text(db.conn,
                             "SELECT COUNT(*) FROM log a JOIN log b ON a.writer = b.writer AND a.id < b.id "
                             "AND a.seq > b.seq WHERE a.writer = " +
                                 std::to_string(w)),
                  "0");

    // Jobs sent without waiting keep the order in which they reached the queue.
    exec(db.conn, "DELETE FROM log");
    // The handles are kept so that all 100 jobs can be sent before the first wait. Waiting after
    // each one would force the order that is being tested.
    std::vector<std::shared_ptr<database::PendingWrite>> pending;
    for (int s = 0; s < 100; ++s) pending.push_back(*db.manager->submit_write(insert_job(9, s)));
    for (auto& p : pending) EXPECT_TRUE(p->wait_blocking().ok());
    // Joins the numbers once in id order and once in numeric order. SQLite gives 1 for equal
    // texts, so a single pair of swapped jobs turns the result into 0.
    EXPECT_EQ(query_text(db.conn,
                         "SELECT group_concat(seq) = (SELECT group_concat(seq) FROM (SELECT seq FROM log "
                         "ORDER BY seq)) FROM (SELECT seq FROM log ORDER BY id)"),
              "1");
}

TEST(DatabaseManager, TasksAwaitTheirOwnReplies) {
    ManagerDb db;
    db.manager->start_write_queue();
    // The manager is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while captures stay in the lambda object, which may be gone when the
    // coroutine resumes.
    auto results = block_on([](std::shared_ptr<DatabaseManager> m) -> awaitable<std::vector<Status>> {
        std::vector<Status> out;
        for (int s = 0; s < 5; ++s) out.push_back(co_await m->execute_write(insert_job(3, s)));
        // The failing job goes through the same queue as the five before it, and its error must
        // arrive only at the await that sent it.
        out.push_back(co_await m->execute_write([](Connection&) -> Status { return err("job says no"); }));
        co_return out;
    }(db.manager));
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(results[i].ok());
    EXPECT_EQ(results[5].error(), "job says no");
    EXPECT_EQ(query_rows(db.conn, "SELECT group_concat(seq) FROM log"), "0,1,2,3,4");
}

TEST(DatabaseManager, ACallerThatGivesUpDoesNotBlockTheQueue) {
    ManagerDb db;
    db.manager->start_write_queue();
    std::promise<void> release;
    // A shared future can be copied into the job, and it stays usable there while the promise
    // remains in the test.
    auto released = release.get_future().share();
    {
        auto slow = db.manager->submit_write([released](Connection& c) -> Status {
            // The limit keeps the queue from hanging forever if the test ends before it releases
            // the job.
            released.wait_for(std::chrono::seconds(10));
            VAM_TRY_VOID(c.execute("INSERT INTO log (writer, seq) VALUES (1, 1)"));
            return {};
        });
        ASSERT_TRUE(slow.ok());
        // False means that the wait ran out. The job cannot have finished, because the promise it
        // waits for is set only further down. The handle is then dropped at the end of this block.
        EXPECT_FALSE((*slow)->wait_for(std::chrono::milliseconds(50)));  // the caller stops waiting here
    }
    // Sent while the abandoned job still occupies the queue, and released only afterwards, so it
    // really has to wait behind it.
    auto next = db.manager->submit_write(insert_job(2, 2));
    ASSERT_TRUE(next.ok());
    release.set_value();
    EXPECT_TRUE((*next)->wait_blocking().ok());
    // The abandoned job ran all the same, first.
    EXPECT_EQ(query_rows(db.conn, "SELECT writer FROM log ORDER BY id"), "1\n2");
}

TEST(DatabaseManager, ReadsRunAlongsideAQueuedWrite) {
    ManagerDb db;
    db.manager->start_write_queue();
    exec(db.conn, "INSERT INTO log (writer, seq) VALUES (0, 0)");
    std::promise<void> job_started, read_done;
    auto read_finished = read_done.get_future().share();
    auto writing = db.manager->submit_write([&job_started, read_finished](Connection& c) -> Status {
        // BEGIN IMMEDIATE takes the write lock at once. The job signals only after the insert, so
        // the read below meets a transaction that has written and not committed.
        VAM_TRY_VOID(c.execute_batch("BEGIN IMMEDIATE; INSERT INTO log (writer, seq) VALUES (5, 5)"));
        job_started.set_value();
        // If the read were blocked by this transaction, neither side could go on. The limit ends
        // that standstill, and the job then reports it as an error.
        const bool seen = read_finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        VAM_TRY_VOID(c.execute_batch("COMMIT"));
        return seen ? Status{} : Status(err("the read waited for the writer"));
    });
    ASSERT_TRUE(writing.ok());
    job_started.get_future().wait();
    auto count = db.manager->read_blocking(
        [](Connection& c) -> Result<std::string> { return query_text(c, "SELECT COUNT(*) FROM log"); });
    // Must come before the wait on the job, which stays open until it sees this signal.
    read_done.set_value();
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, "1");  // the uncommitted write is not visible, and did not block the read
    // Waiting here also keeps `job_started` alive for as long as the job may use it, since the job
    // holds it by reference.
    EXPECT_TRUE((*writing)->wait_blocking().ok());
    auto after = block_on(db.manager->read(
        [](Connection& c) -> Result<std::string> { return query_text(c, "SELECT COUNT(*) FROM log"); }));
    EXPECT_EQ(*after, "2");
}

TEST(DatabaseManager, AJobThatThrowsPoisonsTheWriteLock) {
    ManagerDb db;
    db.manager->start_write_queue();
    auto thrown =
        db.manager->execute_write_blocking([](Connection&) -> Status { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown.ok());
    // The exception does not reach the caller and its text is not passed on; the caller learns
    // only that the write was cancelled.
    EXPECT_EQ(thrown.error(), "Write operation cancelled");
    // This job is sound, but the lock stays poisoned after the throw. Later writes are refused
    // before they run, so the table remains empty.
    auto next = db.manager->execute_write_blocking(insert_job(1, 1));
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error(), "Failed to acquire write lock: poisoned lock: another task failed inside");
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM log"), "0");

    // Reads have a connection and a lock of their own, which are poisoned separately here and
    // reported with their own message.
    db.manager->read_connection()->poison_for_test();
    auto read = db.manager->read_blocking([](Connection&) -> Result<int> { return 1; });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Failed to acquire read lock: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace vam::test
