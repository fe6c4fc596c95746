// A database work runs where it is asked when it only reads, briefly, and the connection is free;
// a run in place that would write, wait or run long is cut before it changed anything and runs again
// whole on the blocking pool.
#include <gtest/gtest.h>

#include <thread>

#include "../support/database_fixture.hpp"
#include "database/db_conn.hpp"

namespace vam::test {
namespace {

using database::ShortRun;

struct ShortRunCase {
    const char* name;
    ShortRun::Mode mode;
    int budget_us;
    const char* sql;
    bool fails, cut, committed;
    const char* rows_after;
};

TEST(ShortRun, CutsAWriteAWaitAndALongStatementBeforeTheyChangeAnything) {
    // Long enough to reach the budget's first look, short enough for the tests.
    const char* long_read =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "SELECT count(*) FROM n";
    const ShortRunCase cases[] = {
        {"a read within its budget", ShortRun::Mode::Cut, 1'000'000, "SELECT count(*) FROM t", false, false,
         false, "1"},
        {"a read past its budget", ShortRun::Mode::Cut, 0, long_read, true, true, false, "1"},
        {"a write", ShortRun::Mode::Cut, 1'000'000, "INSERT INTO t VALUES (2)", true, true, false, "1"},
        {"a write in a transaction", ShortRun::Mode::Cut, 1'000'000,
         "BEGIN IMMEDIATE; INSERT INTO t VALUES (2); COMMIT", true, true, false, "1"},
        {"a watched write", ShortRun::Mode::Watch, 0, "INSERT INTO t VALUES (2)", false, false, true, "2"},
        {"a watched long read", ShortRun::Mode::Watch, 0, long_read, false, false, false, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db db;
        exec(db.conn, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)");
        bool cut = false, committed = false;
        Status ran;
        {
            ShortRun run(db.conn, c.mode, std::chrono::microseconds(c.budget_us));
            ran = db.conn.execute_batch(c.sql);
            cut = run.cut();
            committed = run.committed();
        }
        EXPECT_EQ(!ran.ok(), c.fails) << (ran.ok() ? "" : ran.error());
        EXPECT_EQ(cut, c.cut);
        EXPECT_EQ(committed, c.committed);
        // Nothing of a cut run stays: no open transaction, and the connection works as before.
        EXPECT_FALSE(db.conn.in_transaction());
        EXPECT_EQ(query_text(db.conn, "SELECT count(*) FROM t"), c.rows_after);
        exec(db.conn, "INSERT INTO t VALUES (3)");
        exec(db.conn, std::string("SELECT 1; ") + long_read);
    }
}

TEST(ShortRun, AStatementThatWouldWaitOnAnotherConnectionFailsAtOnce) {
    Db db;
    exec(db.conn, "CREATE TABLE t (v INTEGER)");
    auto other = database::Connection::open(db.path);
    ASSERT_TRUE(other.ok()) << other.error();
    exec(*other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)");
    {
        ShortRun run(db.conn, ShortRun::Mode::Cut, std::chrono::seconds(60));
        // A read never waits on the writer.
        EXPECT_EQ(query_text(db.conn, "SELECT count(*) FROM t"), "0");
        EXPECT_FALSE(run.cut());
        EXPECT_FALSE(db.conn.execute("INSERT INTO t VALUES (2)").ok());
        EXPECT_TRUE(run.cut());
    }
    exec(*other, "COMMIT");
    // The connection's own busy timeout is back.
    EXPECT_EQ(query_text(db.conn, "PRAGMA busy_timeout"), "5000");
}

// A work that notes each of its runs: the thread it ran on and what it read.
struct ShortPathRuns {
    std::mutex m;
    std::vector<std::pair<std::thread::id, std::size_t>> seen;
    void note(std::size_t rows) {
        std::lock_guard l(m);
        seen.emplace_back(std::this_thread::get_id(), rows);
    }
};

// Every value of t, in order.
struct ShortPathReadAll {
    std::shared_ptr<ShortPathRuns> runs;
    Result<std::vector<std::string>> operator()(database::Connection& c) const {
        std::vector<std::string> out;
        auto st = c.prepare("SELECT v FROM t ORDER BY rowid");
        if (!st.ok()) return err(st.take_error());
        while (true) {
            auto row = st->step();
            if (!row.ok()) {
                runs->note(out.size());
                return err(row.take_error());
            }
            if (!*row) break;
            out.push_back(*st->get_text(0));
        }
        runs->note(out.size());
        return out;
    }
};

// Adds one row when t has fewer than `up_to` rows.
struct ShortPathTopUp {
    std::shared_ptr<ShortPathRuns> runs;
    int up_to;
    Status operator()(database::Connection& c) const {
        runs->note(0);
        auto n = c.prepare("SELECT count(*) FROM t");
        if (!n.ok()) return err(n.take_error());
        if (auto row = n->step(); !row.ok()) return err(row.take_error());
        if (*n->get_i64(0) >= up_to) return {};
        auto added = c.execute("INSERT INTO t VALUES ('added')");
        if (!added.ok()) return err(added.take_error());
        return {};
    }
};

struct ShortPathDb : Db {
    std::shared_ptr<DbConn> shared;
    ShortPathDb() {
        exec(conn, "CREATE TABLE t (v TEXT)");
        shared = std::make_shared<DbConn>(std::move(conn));
    }
    // The work as a command task asks for it, and the thread that task ran on.
    template <class F>
    auto call(F fn, std::thread::id& caller) {
        return block_on([](std::shared_ptr<DbConn> db, F fn,
                           std::thread::id& at) -> awaitable<std::invoke_result_t<F, database::Connection&>> {
            at = std::this_thread::get_id();
            co_return co_await with_db(std::move(db), std::move(fn));
        }(shared, std::move(fn), caller));
    }
    void fill(int n, std::size_t width) {
        auto g = shared->lock();
        exec(**g, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(n) + ") INSERT INTO t SELECT printf('%0" + std::to_string(width) +
                      "d', i) FROM n");
    }
};

// Calls until a run on the pool found the work a short read (a run that a busy machine held past the
// budget leaves it on the pool, and the next run there learns again).
template <class F>
void learn_in_place(ShortPathDb& db, const F& fn, std::thread::id& caller) {
    auto& route = detail::db_route_of<F>;
    route.store(detail::DbRoute::Unknown);
    for (int tries = 0; tries < 5 && route.load() != detail::DbRoute::InPlace; ++tries)
        ASSERT_TRUE(db.call(fn, caller).ok());
    ASSERT_EQ(route.load(), detail::DbRoute::InPlace);
    ASSERT_NE(fn.runs->seen.back().first, caller);
}

TEST(WithDb, AShortReadRunsInPlaceAndALongOneMovesToThePoolWithinItsBudget) {
    ShortPathDb db;
    db.fill(10, 8);
    auto runs = std::make_shared<ShortPathRuns>();
    auto& route = detail::db_route_of<ShortPathReadAll>;
    std::thread::id caller;

    // New call sites run on the pool, watched; a short read runs on the calling thread after that.
    learn_in_place(db, ShortPathReadAll{runs}, caller);
    auto read = db.call(ShortPathReadAll{runs}, caller);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->size(), 10u);
    EXPECT_EQ(runs->seen.back(), std::pair(caller, std::size_t{10}));

    // 10,000 rows of a kilobyte each: the run in place is cut at its budget and the read is done
    // whole on the pool, every row once; the call site then stays on the pool.
    db.fill(10'000, 1000);
    route.store(detail::DbRoute::InPlace);
    runs->seen.clear();
    auto long_read = db.call(ShortPathReadAll{runs}, caller);
    ASSERT_TRUE(long_read.ok()) << long_read.error();
    ASSERT_EQ(long_read->size(), 10'010u);
    EXPECT_EQ(long_read->back(), std::string(995, '0') + "10000");
    ASSERT_EQ(runs->seen.size(), 2u);
    EXPECT_EQ(runs->seen[0].first, caller);
    EXPECT_LT(runs->seen[0].second, 10'010u);
    EXPECT_NE(runs->seen[1].first, caller);
    EXPECT_EQ(runs->seen[1].second, 10'010u);
    EXPECT_EQ(route.load(), detail::DbRoute::Pool);
    ASSERT_TRUE(db.call(ShortPathReadAll{runs}, caller).ok());
    EXPECT_EQ(runs->seen.size(), 3u);
    EXPECT_NE(runs->seen.back().first, caller);
}

TEST(WithDb, AWriteIsDoneOnceOnThePoolWhateverItsCallSiteLearnt) {
    ShortPathDb db;
    auto runs = std::make_shared<ShortPathRuns>();
    auto& route = detail::db_route_of<ShortPathTopUp>;
    std::thread::id caller;
    auto count = [&] {
        auto g = db.shared->lock();
        return query_text(**g, "SELECT count(*) FROM t");
    };

    // While it finds nothing to write it is a short read.
    db.fill(2, 1);
    learn_in_place(db, ShortPathTopUp{runs, 2}, caller);
    ASSERT_TRUE(db.call(ShortPathTopUp{runs, 2}, caller).ok());
    EXPECT_EQ(runs->seen.back().first, caller);

    // Now it writes: the run in place is cut at its commit, and the row is added once, on the pool,
    // which keeps the call site there.
    route.store(detail::DbRoute::InPlace);
    runs->seen.clear();
    ASSERT_TRUE(db.call(ShortPathTopUp{runs, 3}, caller).ok());
    EXPECT_EQ(count(), "3");
    ASSERT_EQ(runs->seen.size(), 2u);
    EXPECT_EQ(runs->seen[0].first, caller);
    EXPECT_NE(runs->seen[1].first, caller);
    EXPECT_EQ(route.load(), detail::DbRoute::Pool);
    ASSERT_TRUE(db.call(ShortPathTopUp{runs, 4}, caller).ok());
    EXPECT_EQ(count(), "4");
    EXPECT_EQ(runs->seen.size(), 3u);

    // A poisoned lock is reported in place as on the pool.
    db.shared->poison_for_test();
    for (auto where : {detail::DbRoute::InPlace, detail::DbRoute::Pool}) {
        detail::db_route_of<ShortPathReadAll>.store(where);
        auto refused = db.call(ShortPathReadAll{runs}, caller);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), std::string("Database lock error: ") + kPoisonedLock);
    }
}

}  // namespace
}  // namespace vam::test
