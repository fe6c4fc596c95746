// Automated backups and the two clean-ups on the running application, over its page server and its
// event stream the way the pages use them: schedules refused or saved, a cron schedule backing up
// the profile not excluded with its countdown, old backups and old game-log rows deleted.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/database_fixture.hpp"
#include "../support/zip_builder.hpp"
#include "database/db_manager.hpp"
#include "database/profiles.hpp"
#include "database/rcon_game_logs.hpp"
#include "utils/time.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture fills a database with two profiles and three game-log rows first, then starts the
// application on the same home directory, so everything is in place when the program reads it.
// Tests then act only through the page server and the event stream, apart from reading files and
// the database to check the outcome. TearDown ends the program and expects a clean exit, so each
// test also covers the shutdown from the state it leaves behind.
class AutomatedBackupApp : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string tag = database::new_tracking_id().substr(0, 8);
        kept = "auto-kept-" + tag;
        excluded = "auto-skip-" + tag;
        // Both profiles get a real installation with a configuration file. When no backup of the
        // second one appears, the exclusion is the reason and not a missing folder.
        for (const auto& [uuid, name] : {std::pair{kept, "Kept"}, std::pair{excluded, "Skipped"}}) {
            const fs::path config =
                app.home / "srv" / name / "ShooterGame" / "Saved" / "Config" / "WindowsServer";
            fs::create_directories(config);
            std::ofstream(config / "GameUserSettings.ini") << "[ServerSettings]\n";
        }
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + kept +
                              "', 'Kept', '" + (app.home / "srv" / "Kept").string() + "', '" +
                              database::new_tracking_id() + "'), ('" + excluded + "', 'Skipped', '" +
                              (app.home / "srv" / "Skipped").string() + "', '" + database::new_tracking_id() +
                              "')");
        now = unix_seconds_now();
        // Against a retention of 30 days the ages of 31 days, 29 days and zero leave one row to
        // delete and two to keep.
        for (std::int64_t age : {31 * 86400, 29 * 86400, 0}) {
            auto row =
                database::insert_rcon_game_log(*conn, kept, "line", "game_log", "GetGameLog", now - age);
            ASSERT_TRUE(row.ok()) << row.error();
        }
        // Port 0 lets the system pick a free port, so the test does not collide with another
        // program. The tests ask app.port() for the number.
        app.start({"--no-window", "--port", "0"});
        // Set before the next assertion, so TearDown still ends the process when that one fails.
        // gtest runs TearDown after a fatal failure in SetUp too, and when an earlier step fails
        // nothing has been started yet.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // Gives success and failure the same shape, so one string comparison checks either. Status 200
    // returns the body as sent; anything else must be 400 or above, and its body, a JSON string,
    // is decoded and prefixed, so "x" in quotes becomes ERR x.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
    // Payloads come back in the order of the frames, so at(0) is the first event of that name.
    // Each frame has to be valid JSON, since a parse error throws and fails the test.
    std::vector<Json> payloads(EventWatcher& events, const std::string& name) {
        std::vector<Json> out;
        for (const auto& f : events.frames()) {
            const Json frame = Json::parse(f);
            if (frame["event"] == name) out.push_back(frame["payload"]);
        }
        return out;
    }
    std::string log_text() {
        std::string all;
        // Iterating a folder that does not exist throws. Returning empty text instead lets a
        // caller that polls try again.
        if (!fs::exists(app.home / "logs")) return all;
        // Files are joined in directory order, which is unspecified, so the result is good for
        // finding a line but not for comparing the order of lines.
        for (const auto& e : fs::directory_iterator(app.home / "logs")) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    // A finished archive of 110 bytes (one stored entry of 10).
    void backup_file(const fs::path& p, std::chrono::system_clock::duration age) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement. The time must be set after
        // that, because a later write would replace it with the present.
        std::ofstream(p, std::ios::binary)
            << testing::ZipBuilder().add("d", std::string(10, 'z'), testing::ZipBuilder::Store).build();
        fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - age));
    }

    // Must stay the first member: db_path and backups are initialised from app.home, and members
    // are initialised in the order of declaration.
    RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    fs::path backups = app.home / "backups";
    std::string kept, excluded;
    std::int64_t now = 0;
    bool started = false;
};

TEST_F(AutomatedBackupApp, ACronScheduleBacksUpTheProfileNotExcludedWithItsCountdown) {
    // Connected before the first command, so the exact event counts further down miss nothing.
    EventWatcher events(app.port(), app.token());
    EXPECT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    EXPECT_EQ(call("set_excluded_profile_uuids", {{"excludedUuids", {excluded}}}), "null");
    // Compared as text, so the order of the fields is checked along with their values.
    const std::string defaults =
        R"({"enabled":false,"schedule_type":"interval","schedule_value":"{}","interval_minutes":60,"is_running":false})";
    EXPECT_EQ(call("get_automated_backup_settings"), defaults);

    // Refused before anything is saved.
    EXPECT_EQ(
        call("set_automated_backup_settings",
             {{"enabled", true}, {"scheduleType", "Interval"}, {"scheduleValue", R"({"interval":60})"}}),
        "ERR Invalid schedule type: Interval. Must be 'interval', 'daily', or 'cron'");
    // Four is one below the smallest interval allowed.
    EXPECT_EQ(call("set_automated_backup_settings",
                   {{"enabled", true}, {"scheduleType", "interval"}, {"scheduleValue", R"({"interval":4})"}}),
              "ERR Interval must be at least 5 minutes");
    // Still the defaults, so neither refused call has stored a part of its arguments.
    EXPECT_EQ(call("get_automated_backup_settings"), defaults);
    // Saved, but the service cannot start on it.
    EXPECT_EQ(call("set_automated_backup_settings",
                   {{"enabled", true}, {"scheduleType", "daily"}, {"scheduleValue", "{}"}}),
              "ERR Missing 'time' in daily schedule");
    // Saving and starting are separate steps: the row now says enabled while nothing runs. A daily
    // schedule reports its interval as 24 * 60 = 1440 minutes.
    EXPECT_EQ(
        call("get_automated_backup_settings"),
        R"({"enabled":true,"schedule_type":"daily","schedule_value":"{}","interval_minutes":1440,"is_running":false})");

    // Every minute is the shortest step a five-field cron expression has, which keeps the wait for
    // a real run short.
    EXPECT_EQ(call("set_automated_backup_settings", {{"enabled", true},
                                                     {"scheduleType", "cron"},
                                                     {"scheduleValue", R"({"expression":"* * * * *"})"}}),
              "null");
    ASSERT_TRUE(eventually([&] { return events.count("\"automated_backup_service_started\"") == 1; }));
    const Json started_payload = payloads(events, "automated_backup_service_started").at(0);
    // The first event of this name belongs to the cron schedule, so the daily start that failed
    // before it sent none.
    EXPECT_EQ(started_payload["schedule_type"], "cron");
    // Cron times fall on whole minutes, so the timestamp divides by 60.
    EXPECT_EQ(started_payload["next_backup_timestamp"].get<std::int64_t>() % 60, 0);
    const Json timing = Json::parse(call("get_automated_backup_timing_status"));
    EXPECT_EQ(timing["is_running"], true);
    // A run may have fallen due since.
    EXPECT_GE(timing["next_backup_timestamp"].get<std::int64_t>(),
              started_payload["next_backup_timestamp"].get<std::int64_t>());
    EXPECT_LE(timing["seconds_until_next"].get<std::int64_t>(), 60);

    // The first run can be almost a minute away and the backup itself takes time, hence the longer
    // limit.
    ASSERT_TRUE(eventually([&] { return events.count("\"automated_backup_completed\"") == 1; }, 120s));
    // Read at once, because the schedule goes on and the next minute's run adds another event. A
    // single one here means the excluded profile was passed over before its backup began.
    const auto begun = payloads(events, "automated_backup_started");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0], (Json{{"profile_name", "Kept"}, {"profile_uuid", kept}}));
    const Json done = payloads(events, "automated_backup_completed").at(0);
    EXPECT_EQ(done["profile_uuid"], kept);
    const std::string display = done["backup_info"]["display_name"].get<std::string>();
    EXPECT_TRUE(display.ends_with(" - Automated backup")) << display;
    EXPECT_TRUE(fs::exists(done["backup_info"]["file_path"].get<std::string>()));
    // Not even an empty folder is made for the excluded profile.
    EXPECT_FALSE(fs::exists(backups / excluded));

    ASSERT_TRUE(eventually([&] { return events.count("\"automated_backup_timing_heartbeat\"") >= 2; }));
    const auto beats = payloads(events, "automated_backup_timing_heartbeat");
    for (const auto& b : beats) {
        const auto next = b["next_backup_timestamp"].get<std::int64_t>();
        const auto current = b["current_timestamp"].get<std::int64_t>();
        // The countdown stops at zero when a run is overdue: with next at 1200 and current at 1203
        // it is 0, not -3.
        EXPECT_EQ(b["seconds_until_next"].get<std::int64_t>(), std::max<std::int64_t>(0, next - current))
            << b;
    }
    const Json after = Json::parse(call("get_automated_backup_timing_status"));
    // Strictly later: the run that has finished moved the countdown on to another minute.
    EXPECT_GT(after["next_backup_timestamp"].get<std::int64_t>(),
              started_payload["next_backup_timestamp"].get<std::int64_t>());

    EXPECT_EQ(call("stop_automated_backup_service"), "null");
    EXPECT_EQ(call("stop_automated_backup_service"), "ERR Automated backup service is not running");
    const Json stopped = Json::parse(call("get_automated_backup_timing_status"));
    // A stopped service reports null, not the time it would have run next.
    EXPECT_TRUE(stopped["next_backup_timestamp"].is_null());
    EXPECT_TRUE(stopped["seconds_until_next"].is_null());
    // A failed start raised the instance number, so the cron schedule ran as instance 2.
    EXPECT_EQ(call("start_automated_backup_service"), "null");
    // Searched in the log files. The old schedule ends by itself some time after the stop has
    // returned, and it must do so although a new one has been started meanwhile.
    EXPECT_TRUE(eventually(
        [&] {
            return log_text().find("[AUTOMATED_BACKUP] Backup scheduler ended (instance 2)") !=
                   std::string::npos;
        },
        120s));
}

TEST_F(AutomatedBackupApp, CleanupsDeleteOldBackupsAndOldGameLogRows) {
    EventWatcher events(app.port(), app.token());
    EXPECT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    // Ten days past the retention used below, so the files of this age that survive do so for
    // their place or their name.
    const auto old = 40 * 24h;
    backup_file(backups / "loose.zip", old);
    backup_file(backups / kept / "a.ZIP", old);
    backup_file(backups / kept / ".zip", old);
    backup_file(backups / kept / "a.zip.tmp", old);
    // One hour inside the retention of 30 days.
    backup_file(backups / kept / "recent.zip", 30 * 24h - 1h);
    backup_file(backups / kept / "old.zip", old);
    // Ages of one to five days are all within the retention, so only the limit of three can remove
    // files here: b4 and b5.
    for (int i = 1; i <= 5; ++i)
        backup_file(backups / excluded / ("b" + std::to_string(i) + ".zip"), i * 24h);

    // The two values just outside the range on either side.
    for (std::uint32_t days : {0u, 366u})
        EXPECT_EQ(call("set_backup_cleanup_settings", {{"enabled", true},
                                                       {"retentionDays", days},
                                                       {"maxBackupCountEnabled", true},
                                                       {"maxBackupCount", 3}}),
                  "ERR Retention days must be between 1 and 365");
    // The count is checked even while its switch is off, so a bad value cannot be stored for
    // later.
    EXPECT_EQ(call("set_backup_cleanup_settings", {{"enabled", true},
                                                   {"retentionDays", 30},
                                                   {"maxBackupCountEnabled", false},
                                                   {"maxBackupCount", 501}}),
              "ERR Max backup count must be between 1 and 500");
    EXPECT_EQ(
        call("get_backup_cleanup_settings"),
        R"({"enabled":false,"retention_days":30,"max_backup_count_enabled":false,"max_backup_count":50})");

    // Twice in a row: the second restarts the first's schedule, which then ends without a run.
    const Json settings = {
        {"enabled", true}, {"retentionDays", 30}, {"maxBackupCountEnabled", true}, {"maxBackupCount", 3}};
    EXPECT_EQ(call("set_backup_cleanup_settings", settings), "null");
    EXPECT_EQ(call("set_backup_cleanup_settings", settings), "null");
    EXPECT_EQ(call("get_backup_cleanup_service_status"), "true");

    // The reply is the number of files and the bytes freed: old.zip by age, b4.zip and b5.zip by
    // count, three files of 110 bytes each.
    EXPECT_EQ(call("run_manual_backup_cleanup"), "[3,330]");
    ASSERT_TRUE(eventually([&] { return events.count("\"backup_cleanup_completed\"") == 1; }));
    for (const char* kept_name : {"a.ZIP", ".zip", "a.zip.tmp", "recent.zip"})
        EXPECT_TRUE(fs::exists(backups / kept / kept_name)) << kept_name;
    EXPECT_TRUE(fs::exists(backups / "loose.zip"));
    EXPECT_FALSE(fs::exists(backups / kept / "old.zip"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(fs::exists(backups / excluded / ("b" + std::to_string(i) + ".zip")), i <= 3) << i;
    const std::string out = app.out();
    // Files over the limit go from the newer to the older, so b4 is reported before b5.
    EXPECT_LT(
        out.find("Deleted excess backup (enforcing max count): " + (backups / excluded / "b4.zip").string()),
        out.find("Deleted excess backup (enforcing max count): " + (backups / excluded / "b5.zip").string()));

    // The game-log clean-up runs by hand with its switch off; the row within the retention stays.
    EXPECT_EQ(call("get_log_cleanup_settings"), R"({"enabled":false,"retention_days":30})");
    EXPECT_EQ(call("run_manual_log_cleanup"), "1");
    // The first run has already deleted the 31-day row, so a repeat finds nothing.
    EXPECT_EQ(call("run_manual_log_cleanup"), "0");
    {
        // A connection of the test's own, opened beside the running program. The block closes it
        // before the test goes on.
        auto conn = database::DatabaseManager::create_connection(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        EXPECT_EQ(test::query_text(*conn, "SELECT COUNT(*) FROM rcon_game_logs"), "2");
    }

    // One schedule left: the replaced one ends at its first look, the other keeps the service on.
    ASSERT_TRUE(app.wait_for_out("Backup cleanup scheduler stopped\n"));
    // The end of the replaced schedule must not mark the service as stopped, since its successor
    // is still at work.
    EXPECT_EQ(call("get_backup_cleanup_service_status"), "true");
    const std::string later = app.out();
    std::size_t ended = 0;
    // Each search starts one character past the last hit, so every line is counted once. Two would
    // mean that the second schedule had ended as well.
    for (auto at = later.find("Backup cleanup scheduler stopped"); at != std::string::npos;
         at = later.find("Backup cleanup scheduler stopped", at + 1))
        ++ended;
    EXPECT_EQ(ended, 1u);
    EXPECT_EQ(call("stop_backup_cleanup_service"), "null");
    EXPECT_EQ(call("stop_backup_cleanup_service"), "ERR Backup cleanup service is not running");
}

}  // namespace
}  // namespace vam::testing
