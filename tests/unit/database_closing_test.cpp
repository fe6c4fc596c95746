// The end of the program closes every connection it has, the shared ones under their locks, and
// leaves the database file whole without its write-ahead log; a connection still in use is left
// open, and the file holds everything committed even then.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "../support/database_fixture.hpp"
#include "database/closing.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct ClosingFiles {
    TempDir dir{"closing"};
    std::string path = dir.file(database::kDatabaseFileName);

    std::shared_ptr<DbConn> shared() {
        auto opened = database::DatabaseManager::create_connection(path);
        EXPECT_TRUE(opened.ok()) << opened.error();
        auto conn = std::make_shared<DbConn>(std::move(opened).value());
        database::close_under_lock_at_exit(conn);
        return conn;
    }
    // What a copy of the database file alone holds: the file as a restore would find it.
    std::string rows_of_copy() {
        const auto copy = dir.path() / "copy.db";
        fs::remove(copy);
        fs::copy_file(path, copy);
        auto conn = database::Connection::open_read_only(copy.string());
        if (!conn.ok()) return conn.error();
        return query_rows(*conn, "SELECT name FROM kept ORDER BY name");
    }
    bool log_exists() const { return fs::exists(path + "-wal"); }
};

void write_row(database::Connection& c, const std::string& name) {
    auto done = c.execute("INSERT INTO kept (name) VALUES (?1)", name);
    ASSERT_TRUE(done.ok()) << done.error();
}

TEST(DatabaseClosing, EveryConnectionClosesAndTheFileAloneHoldsEverything) {
    ClosingFiles files;
    auto command = files.shared();
    auto manager = database::DatabaseManager::create(files.path);
    ASSERT_TRUE(manager.ok()) << manager.error();
    auto own = database::DatabaseManager::create_connection(files.path);
    ASSERT_TRUE(own.ok()) << own.error();
    {
        auto g = command->lock_db();
        exec(**g, "CREATE TABLE kept (name TEXT)");
        write_row(**g, "command");
    }
    ASSERT_TRUE((*manager)
                    ->execute_write_blocking([](database::Connection& c) -> Status {
                        write_row(c, "manager");
                        return {};
                    })
                    .ok());
    write_row(*own, "own");
    // A statement kept from the last use is no use in progress.
    ASSERT_TRUE(own->prepare("SELECT 1").ok());
    ASSERT_TRUE(files.log_exists());

    const auto closed = database::close_every_connection(true, milliseconds(100));
    EXPECT_EQ(closed.closed, 4u);
    EXPECT_EQ(closed.left, 0u);
    EXPECT_FALSE(own->is_open());
    EXPECT_FALSE(files.log_exists());
    EXPECT_EQ(files.rows_of_copy(), "command\nmanager\nown");
    // A job that comes after the end finds the connection closed, not a freed handle.
    auto g = command->lock_db();
    ASSERT_TRUE(g.ok());
    EXPECT_EQ((*g)->prepare("SELECT 1").error(), "database connection is closed");
}

TEST(DatabaseClosing, AConnectionInUseIsLeftOpenAndTheFileStillHoldsEverything) {
    ClosingFiles files;
    auto command = files.shared();
    auto held_by_job = files.shared();
    auto own = database::DatabaseManager::create_connection(files.path);
    ASSERT_TRUE(own.ok()) << own.error();
    {
        auto g = command->lock_db();
        exec(**g, "CREATE TABLE kept (name TEXT)");
        write_row(**g, "before");
    }
    // A blocking job holds one shared connection a while, then lets go: the end waits for it.
    std::promise<void> holding;
    std::thread job([&] {
        auto g = held_by_job->lock_db();
        write_row(**g, "job");
        holding.set_value();
        std::this_thread::sleep_for(milliseconds(300));
    });
    holding.get_future().wait();
    // A statement held on a connection of no lock: in use, so left open; and so is every
    // connection of no lock while some job may still run.
    auto statement = own->prepare("SELECT name FROM kept");
    ASSERT_TRUE(statement.ok());
    auto unlocked = database::DatabaseManager::create_connection(files.path);
    ASSERT_TRUE(unlocked.ok());

    const auto closed = database::close_every_connection(false, milliseconds(5000));
    job.join();
    EXPECT_EQ(closed.closed, 2u);
    EXPECT_EQ(closed.left, 2u);
    EXPECT_TRUE(own->is_open());
    EXPECT_TRUE(unlocked->is_open());
    EXPECT_EQ(files.rows_of_copy(), "before\njob");

    // Once nothing else runs, the idle one closes; the one with its statement still stays.
    EXPECT_EQ(database::close_every_connection(true, milliseconds(100)).left, 1u);
    EXPECT_FALSE(unlocked->is_open());
}

}  // namespace
}  // namespace vam::test
