// The set-up hook of the running application: the services it registers and the launch tasks that
// start them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../support/database_fixture.hpp"
#include "../support/running_app.hpp"
#include "database/schema.hpp"
#include "database/sqlite.hpp"
#include "model/json.hpp"
#include "services/setup_context.hpp"

namespace vam {
namespace {

using testing::RunningApp;

TEST(SetupHook, LaunchTasksStartTheServicesOnce) {
    RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_TRUE(app.wait_for_out("RCON connectivity service started\n")) << app.out() << app.err();
    ASSERT_TRUE(app.wait_for_out("RCON game log service started\n")) << app.out();
    ASSERT_TRUE(app.wait_for_out("Alert queue processor started (rate limit: 100ms)\n")) << app.out();
    // Log cleanup is off in a new database, so its launch task reports the refusal.
    ASSERT_TRUE(app.wait_for_out("Log cleanup service not started: Log cleanup is disabled\n")) << app.out();

    // The registered services answer the pages.
    for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"get_rcon_connectivity_status", R"({"profileUuid":"none"})"},
             {"get_server_status_v2", R"({"trackingId":"none"})"},
             {"get_log_cleanup_service_status", "{}"},
             {"get_cpu_info", "{}"},
             {"remove_server_from_resource_monitoring", R"({"trackingId":"none"})"}}) {
        auto [status, body] = app.invoke(command, args);
        EXPECT_EQ(body.find("state not managed"), std::string::npos) << command << ": " << body;
    }

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.err(), "");
}

// Calls sent the moment the address is printed meet a set-up that has finished: the writes of four
// clients at once are all stored and acknowledged, and no start aborts.
TEST(SetupHook, WritesAtTheFirstMomentOfTheAddressAreAllStored) {
    constexpr int kStarts = 6, kWriters = 4, kWrites = 5;
    for (int start = 0; start < kStarts; ++start) {
        RunningApp app;
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        std::atomic<int> acknowledged{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; i < kWrites; ++i) {
                    const Json setting = {{"setting",
                                           {{"key", "probe_" + std::to_string(w) + "_" + std::to_string(i)},
                                            {"value", "stored"}}}};
                    if (app.invoke("create_app_setting", setting.dump()).first == 200) ++acknowledged;
                }
            });
        for (auto& t : writers) t.join();
        EXPECT_EQ(acknowledged.load(), kWriters * kWrites) << "start " << start;
        ASSERT_TRUE(app.terminate().ok());
        ASSERT_EQ(app.wait_exit(), 0) << "start " << start << ": " << app.err();

        auto db = database::Connection::open((app.home / "velkor_ark_manager.db").string());
        ASSERT_TRUE(db.ok()) << db.error();
        EXPECT_EQ(test::query_text(
                      *db, "SELECT count(*) FROM settings WHERE key LIKE 'probe_%' AND value = 'stored'"),
                  std::to_string(kWriters * kWrites))
            << "start " << start;
    }
}

// A file that another connection holds for longer than the busy timeout: the service's connection
// is opened once it lets go, and the set-up goes on.
TEST(SetupHook, ABusyDatabaseIsWaitedFor) {
    testing::TempDir dir;
    const std::string path = dir.file("velkor_ark_manager.db");
    auto holder = database::init_database(path);
    ASSERT_TRUE(holder.ok()) << holder.error();
    ASSERT_TRUE(
        holder
            ->execute_batch("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "UPDATE settings SET value = 'held' WHERE key = 'shutdown_timer_minutes';")
            .ok());
    std::atomic<bool> opened{false};
    std::thread release([&] {
        // Past the 5 s busy timeout of the first attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        EXPECT_FALSE(opened.load());
        ASSERT_TRUE(
            holder->execute_batch("COMMIT; PRAGMA locking_mode = NORMAL; SELECT 1 FROM settings;").ok());
    });
    SetupContext ctx;
    ctx.database_path = path;
    auto conn = ctx.open_background_connection("Failed to initialize a test connection");
    opened = true;
    release.join();
    ASSERT_TRUE(conn);
    auto guard = conn->lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_EQ(test::query_text(**guard, "SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"),
              "held");
}

}  // namespace
}  // namespace vam
