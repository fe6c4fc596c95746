// The game-log clean-up on a real database file: which rows a cleanup deletes, what it reports, and
// that one schedule runs however starts and stops meet.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../support/running_app.hpp"
#include "../support/temp_dir.hpp"
#include "database/rcon_game_logs.hpp"
#include "database/schema.hpp"
#include "database/settings.hpp"
#include "ipc/events.hpp"
#include "services/log_cleanup_service.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kLogCleanupServiceNow = 1'750'000'000;

class LogCleanupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto conn = database::init_database((dir / "velkor_ark_manager.db").string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        // The rows need no profile of their own here.
        ASSERT_TRUE(conn->execute_batch("PRAGMA foreign_keys = OFF").ok());
        db = std::make_shared<DbConn>(std::move(conn).value());
        app = ipc::make_app_handle(std::make_shared<AppState>());
        service = std::make_shared<LogCleanupService>(db, app, markers);
        service->clock = Clock::seconds([] { return kLogCleanupServiceNow; });
        for (const char* name : {"log_cleanup_completed", "log_cleanup_error", "log_cleanup_service_started",
                                 "log_cleanup_service_stopped"}) {
            app.events->listen(name, [this, name](const std::string& payload) {
                std::lock_guard l(m);
                events.push_back(std::string(name) + " " + payload);
            });
        }
    }
    void TearDown() override { markers.log_cleanup_running->store(false); }

    void set(const std::string& key, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(database::set_setting_if_changed(**g, key, value).ok());
    }
    void add_row(std::int64_t timestamp) {
        auto g = db->lock();
        auto r = database::insert_rcon_game_log(**g, "p1", "line", "game_log", "GetGameLog", timestamp);
        ASSERT_TRUE(r.ok()) << r.error();
    }
    std::vector<std::int64_t> remaining() {
        auto g = db->lock();
        auto st = (*g)->prepare("SELECT timestamp FROM rcon_game_logs ORDER BY timestamp");
        std::vector<std::int64_t> out;
        while (st->step().value_or(false)) out.push_back(st->get_i64(0).value());
        return out;
    }
    std::vector<std::string> seen() {
        std::lock_guard l(m);
        return events;
    }
    std::size_t count_of(const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& e : seen()) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    testing::TempDir dir{"logclean"};
    std::shared_ptr<DbConn> db;
    ipc::AppHandle app;
    MarkerManager markers;
    std::shared_ptr<LogCleanupService> service;
    std::mutex m;
    std::vector<std::string> events;
};

TEST_F(LogCleanupTest, ManualCleanupDeletesRowsBeforeTheCutoffOnly) {
    struct Case {
        const char* retention;
        std::vector<std::int64_t> stamps;
        std::vector<std::int64_t> kept;
    };
    const std::int64_t cutoff30 = kLogCleanupServiceNow - 30 * 86400;
    const std::vector<Case> cases = {
        {"30", {cutoff30 - 1, cutoff30, kLogCleanupServiceNow}, {cutoff30, kLogCleanupServiceNow}},
        {"+7",
         {kLogCleanupServiceNow - 7 * 86400 - 1, kLogCleanupServiceNow - 7 * 86400},
         {kLogCleanupServiceNow - 7 * 86400}},
        {"0", {kLogCleanupServiceNow - 1, kLogCleanupServiceNow}, {kLogCleanupServiceNow}},
        // The cutoff falls before 1970: nothing goes.
        {"4294967295", {0, 1}, {0, 1}},
    };
    // Cleanup is off: a manual cleanup runs all the same.
    set("log_cleanup_enabled", "false");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retention);
        {
            auto g = db->lock();
            ASSERT_TRUE((*g)->execute("DELETE FROM rcon_game_logs").ok());
        }
        set("log_cleanup_retention_days", c.retention);
        for (auto s : c.stamps) add_row(s);
        auto deleted = service->manual_cleanup();
        ASSERT_TRUE(deleted.ok()) << deleted.error();
        EXPECT_EQ(*deleted, c.stamps.size() - c.kept.size());
        EXPECT_EQ(remaining(), c.kept);
    }
    // Only the cleanups that deleted something report it.
    EXPECT_EQ(seen(), (std::vector<std::string>{
                          R"(log_cleanup_completed {"cleaned_count":1,"retention_days":30})",
                          R"(log_cleanup_completed {"cleaned_count":1,"retention_days":7})",
                          R"(log_cleanup_completed {"cleaned_count":1,"retention_days":0})",
                      }));
}

TEST_F(LogCleanupTest, BadSettingsAndAFailingStatementAreReported) {
    set("log_cleanup_retention_days", "-1");
    EXPECT_EQ(service->manual_cleanup().error(), "Invalid retention days value");
    set("log_cleanup_enabled", "true");
    EXPECT_EQ(service->start().error(), "Invalid retention days value");
    EXPECT_FALSE(service->is_running());

    set("log_cleanup_retention_days", "30");
    {
        auto g = db->lock();
        ASSERT_TRUE((*g)->execute("DROP TABLE rcon_game_logs").ok());
    }
    auto failed = service->manual_cleanup();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Failed to delete old logs: ", 0), 0u) << failed.error();

    db->poison_for_test();
    EXPECT_EQ(service->manual_cleanup().error(),
              "Database lock error: poisoned lock: another task failed inside");
}

TEST_F(LogCleanupTest, StartRefusesWhenOffOrRunningAndTheScheduleCleansUp) {
    EXPECT_EQ(service->start().error(), "Log cleanup is disabled");
    set("log_cleanup_enabled", "True");
    EXPECT_EQ(service->start().error(), "Log cleanup is disabled");
    EXPECT_TRUE(seen().empty());

    set("log_cleanup_enabled", "true");
    add_row(kLogCleanupServiceNow - 31 * 86400);
    add_row(kLogCleanupServiceNow - 32 * 86400);
    add_row(kLogCleanupServiceNow);
    service->first_cleanup_delay = 50ms;
    service->period = 1h;
    ASSERT_TRUE(service->start().ok());
    EXPECT_EQ(service->start().error(), "Log cleanup service is already running");
    EXPECT_TRUE(markers.log_cleanup_running->load());
    ASSERT_TRUE(testing::eventually([&] { return count_of("log_cleanup_completed") == 1; })) << seen().size();
    EXPECT_EQ(remaining(), std::vector<std::int64_t>{kLogCleanupServiceNow});
    EXPECT_EQ(seen().front(), "log_cleanup_service_started {}");
    EXPECT_EQ(count_of("log_cleanup_service_started"), 1u);

    service->stop();
    EXPECT_FALSE(markers.log_cleanup_running->load());
    EXPECT_EQ(seen().back(), "log_cleanup_service_stopped {}");
}

// Each schedule reports every failed cleanup after the first as one error event, so the number of
// events after the first pair of cleanups is the number of schedules.
TEST_F(LogCleanupTest, OneScheduleRunsAfterAQuickRestartOrTwoStartsThatMeet) {
    set("log_cleanup_enabled", "true");
    {
        auto g = db->lock();
        ASSERT_TRUE((*g)->execute("DROP TABLE rcon_game_logs").ok());
    }
    service->first_cleanup_delay = 300ms;
    service->period = 1h;

    ASSERT_TRUE(service->start().ok());
    service->stop();
    ASSERT_TRUE(service->start().ok());
    ASSERT_TRUE(testing::eventually([&] { return count_of("log_cleanup_error") >= 1; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count_of("log_cleanup_error"), 1u);
    service->stop();

    MarkerManager fresh;
    auto second = std::make_shared<LogCleanupService>(db, app, fresh);
    second->first_cleanup_delay = 300ms;
    second->period = 1h;
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < 4; ++i) starters.emplace_back([&] { started += second->start().ok(); });
    for (auto& t : starters) t.join();
    EXPECT_EQ(started.load(), 1);
    ASSERT_TRUE(testing::eventually([&] { return count_of("log_cleanup_error") >= 2; }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count_of("log_cleanup_error"), 2u);
    fresh.log_cleanup_running->store(false);
}

}  // namespace
}  // namespace vam
