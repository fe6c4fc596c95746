// The config scheduler on a real database file with its write queue and a set clock: what a pass
// stores and hands to the apply and revert steps, and that starts and stops leave one loop.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "rcon_fixture.hpp"
#include "services/config_scheduler_service.hpp"

namespace vam {
namespace {

using testing::eventually;
constexpr std::int64_t kConfigSchedulerNow = 1'780'000'000;

class ConfigScheduler : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        db_manager = queued_db_manager();
        ASSERT_TRUE(db_manager);
        service = std::make_shared<ConfigSchedulerService>(app, db_manager, markers);
        service->clock = [this] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now.load()));
        };
        service->period = std::chrono::milliseconds(20);
        state->manage(service);
    }
    void TearDown() override {
        if (service->is_running()) EXPECT_TRUE(service->stop().ok());
        // The loops hold the service; each has ended before the database goes.
        EXPECT_TRUE(eventually([&] {
            return count("[CONFIG_SCHEDULER] Scheduler loop ended") ==
                   count("[CONFIG_SCHEDULER] Scheduler loop started");
        }));
        RconFixture::TearDown();
    }

    // A row as stored; `columns` and `values` add to the required ones.
    std::int64_t add(const std::string& name, const std::string& type, const std::string& value,
                     const std::string& columns = "", const std::string& values = "") {
        exec(
            "INSERT INTO config_scheduled_changes (name, config_type, key, value, schedule_type, "
            "schedule_value, "
            "created_at, updated_at" +
            columns + ") VALUES ('" + name + "', 'game_ini', 'K', 'V', '" + type + "', '" + value +
            "', 1, 1" + values + ")");
        return std::stoll(sql("SELECT MAX(id) FROM config_scheduled_changes"));
    }
    std::string times(std::int64_t id) {
        return sql(
            "SELECT IFNULL(next_apply_at, 'NULL'), IFNULL(next_revert_at, 'NULL'), updated_at FROM "
            "config_scheduled_changes WHERE id = " +
            std::to_string(id));
    }
    void pass() {
        auto done = block_on(service->process_scheduled_changes());
        EXPECT_TRUE(done.ok()) << done.error();
    }
    long count(const std::string& line) {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool mentions(const std::string& text) { return log.contains(text); }

    test::LogCapture log{"services::config_scheduler_service"};
    MarkerManager markers;
    std::atomic<std::int64_t> now{kConfigSchedulerNow};
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<ConfigSchedulerService> service;
};

TEST_F(ConfigScheduler, APassStoresMissingTimesAndHandsOnTheDueChanges) {
    const std::string t = std::to_string(kConfigSchedulerNow);
    const std::string past = std::to_string(kConfigSchedulerNow - 5);
    const auto interval = add("Interval", "interval", R"({"interval": 10})");
    const auto zero =
        add("Zero", "interval", R"({"interval": 1, "unit": "hours"})", ", next_apply_at", ", 0");
    const auto once = add("Once", "one_time", R"({"datetime": "2020-01-01T10:00"})");
    const auto weekly = add("Weekly", "weekly", "{}");
    const auto due = add("Due", "interval", R"({"interval": 10})", ", next_apply_at", ", " + past);
    const auto no_schedule =
        add("NoRevertSchedule", "interval", "{}", ", is_currently_applied, auto_revert", ", 1, 1");
    const auto kept =
        add("KeptApplied", "interval", "{}", ", is_currently_applied, next_revert_at", ", 1, " + past);
    const auto inactive =
        add("Inactive", "interval", "{}", ", is_active, is_currently_applied, auto_revert, next_revert_at",
            ", 0, 1, 1, " + past);
    const auto revert_due = add("RevertDue", "interval", "{}",
                                ", is_currently_applied, auto_revert, next_revert_at", ", 1, 1, " + past);
    const auto revert_later =
        add("RevertLater", "interval", "{}",
            ", is_currently_applied, auto_revert, revert_schedule_type, revert_schedule_value",
            ", 1, 1, 'interval', '{\"interval\": 2, \"unit\": \"hours\"}'");

    pass();
    EXPECT_EQ(times(interval), std::to_string(kConfigSchedulerNow + 600) + "|NULL|" + t);
    EXPECT_EQ(times(zero), std::to_string(kConfigSchedulerNow + 3600) + "|NULL|" + t);
    EXPECT_EQ(times(revert_later), "NULL|" + std::to_string(kConfigSchedulerNow + 7200) + "|" + t);
    EXPECT_EQ(times(weekly), "NULL|NULL|1");
    const std::string id = std::to_string(weekly);
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Failed to calculate next apply time for change " + id +
                    ": Unknown schedule type: weekly"),
              1);
    // A one-time change in the past is stored with that time and handed on in the same pass.
    EXPECT_NE(times(once), "NULL|NULL|1");
    for (auto [name, change] : {std::pair{"Once", once}, std::pair{"Due", due}}) {
        EXPECT_EQ(count("[CONFIG_SCHEDULER] Applying scheduled change: " + std::string(name) +
                        " (id=" + std::to_string(change) + ")"),
                  1)
            << name;
        // No server is installed: the apply finds no target and backs off.
        EXPECT_TRUE(mentions("[CONFIG_SCHEDULER] All targets failed for change '" + std::string(name) +
                             "' (id=" + std::to_string(change) + ")"));
    }
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Reverting scheduled change: RevertDue (id=" +
                    std::to_string(revert_due) + ")"),
              1);
    // Not due, not evaluated (their apply schedules "{}" would fail) or left alone: no line at all.
    for (auto change : {interval, zero, no_schedule, kept, inactive, revert_later}) {
        EXPECT_FALSE(mentions("(id=" + std::to_string(change) + ")")) << change;
        EXPECT_FALSE(mentions("change " + std::to_string(change) + ":")) << change;
    }

    // Its own time, read again from the row, is due once the clock has reached it.
    now = kConfigSchedulerNow + 600;
    pass();
    EXPECT_EQ(
        count("[CONFIG_SCHEDULER] Applying scheduled change: Interval (id=" + std::to_string(interval) + ")"),
        1);
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Failed to calculate next apply time for change " + id +
                    ": Unknown schedule type: weekly"),
              2);
    EXPECT_EQ(times(weekly), "NULL|NULL|1");
}

TEST_F(ConfigScheduler, TheCommandsStartStopAndReportTheLoop) {
    const auto change = add("Interval", "interval", R"({"interval": 10})");
    testing::CommandHarness commands(app);
    // A long period: the first pass comes at once, and a stop does not wait for the sleep.
    service->period = std::chrono::hours(1);
    EXPECT_EQ(commands.call("start_config_scheduler"), "null");
    EXPECT_EQ(commands.call("get_config_scheduler_status"), R"({"is_running":true})");
    EXPECT_TRUE(eventually([&] {
        return sql("SELECT IFNULL(next_apply_at, 0) FROM config_scheduled_changes") ==
               std::to_string(kConfigSchedulerNow + 600);
    }));
    EXPECT_EQ(commands.error_of("start_config_scheduler"), "Config scheduler service is already running");
    EXPECT_EQ(commands.call("stop_config_scheduler"), "null");
    EXPECT_EQ(commands.call("get_config_scheduler_status"), R"({"is_running":false})");
    EXPECT_EQ(commands.error_of("stop_config_scheduler"), "Config scheduler service is not running");
    EXPECT_TRUE(eventually([&] { return count("[CONFIG_SCHEDULER] Scheduler loop ended") == 1; }));
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Scheduler loop started"), 1);
    EXPECT_EQ(sql("SELECT next_apply_at FROM config_scheduled_changes WHERE id = " + std::to_string(change)),
              std::to_string(kConfigSchedulerNow + 600));
}

TEST_F(ConfigScheduler, AStopAndAStartInOneBreathLeaveOneLoop) {
    ASSERT_TRUE(service->start().ok());
    ASSERT_TRUE(service->stop().ok());
    ASSERT_TRUE(service->start().ok());
    // The first loop ends although the flag is set again; the second keeps passing.
    EXPECT_TRUE(eventually([&] { return count("[CONFIG_SCHEDULER] Scheduler loop ended") == 1; }));
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Scheduler loop started"), 2);
    const auto id = add("Interval", "interval", R"({"interval": 10})");
    EXPECT_TRUE(eventually([&] { return times(id) != "NULL|NULL|1"; }));
    EXPECT_TRUE(service->is_running());
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Scheduler loop ended"), 1);
}

}  // namespace
}  // namespace vam
