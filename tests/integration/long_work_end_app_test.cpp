// Long work that the program's end overtakes, on the running application: a backup or a wipe that
// reaches its outcome while the end runs keeps it (archive listed, session completed, backup folder
// named whole) and is not recorded as interrupted; a backup the end cuts leaves no file of its own
// and is recorded, and its call is answered with the end's reason. The work is held at its last
// step by the program's test hook until the end has begun (or has cut it).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "database/server_wipe.hpp"
#include "services/long_work.hpp"
#include "utils/zip_archive.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEndUuid = "6c0e8d2a-4b1f-4e3a-9d7c-2a5b8f1e0c34";

std::string ended_work_log(const fs::path& home) {
    std::string text;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(home / "logs", ec)) text += slurp(f.path());
    return text;
}

std::vector<std::string> files_in_end_folder(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct LongWorkEndApp : ::testing::Test {
    testing::RunningApp app;
    AppCalls calls{app};
    fs::path install = app.home / "srv" / "island";
    fs::path backups = app.home / "backups";
    bool running = false;

    // The profile and its saves, with the backups directory set, in the database of the first start.
    void seed(const std::string& more_sql = "") {
        const fs::path saved = install / "ShooterGame" / "Saved";
        spit(saved / "SavedArks" / "TheIsland.ark", "world");
        spit(saved / "Logs" / "ShooterGame.log", "log");
        auto conn = database::init_database(calls.db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                        std::string(kEndUuid) + "', 'Island', '" + install.string() + "', 't1');" +
                        "UPDATE backup_settings SET backups_directory = '" + backups.string() + "';" +
                        more_sql);
    }
    void start(const std::string& held) {
        app.env = {{long_work::kHoldVariable, held}};
        app.start({"--no-window", "--port", "0"});
        running = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err() << ended_work_log(app.home.path());
        if (!running) return;
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    bool held(const std::string& what) {
        return testing::eventually(
            [&] { return ended_work_log(app.home.path()).find("Holding " + what) != std::string::npos; },
            std::chrono::seconds(90));
    }
    std::future<std::pair<long, std::string>> backup() {
        const Json request = {
            {"request",
             {{"profile_uuid", kEndUuid}, {"profile_name", "Island"}, {"install_path", install.string()}}}};
        return std::async(std::launch::async, [this, request] {
            return app.invoke("create_server_backup", json_write(request), std::chrono::seconds(120));
        });
    }
};

TEST_F(LongWorkEndApp, ABackupThatFinishesDuringARestartIsAnsweredListedWholeAndNotRecordedAsInterrupted) {
    seed();
    start("backup");
    auto reply = backup();
    ASSERT_TRUE(held("the backup until the end begins"));
    EXPECT_EQ(calls.call("restart_application"), "null");
    const auto [status, body] = reply.get();
    ASSERT_EQ(status, 200) << body;
    const std::string filename = Json::parse(body)["filename"].get<std::string>();
    ASSERT_TRUE(testing::eventually([&] { return testing::ui_lines(app.out()).size() == 2; }))
        << app.out() << app.err();

    // The restarted program runs without the hold: nothing of the backup was cut.
    EXPECT_EQ(calls.call("get_interrupted_work"), "[]");
    EXPECT_EQ(files_in_end_folder(backups / kEndUuid), std::vector<std::string>{filename});
    EXPECT_TRUE(utils::zip_file_is_sound(backups / kEndUuid / filename));
    const Json listed = calls.call_json("list_server_backups", {{"profileUuid", kEndUuid}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["filename"], filename);
    EXPECT_EQ(ended_work_log(app.home.path()).find("was interrupted"), std::string::npos);
}

TEST_F(LongWorkEndApp, ABackupTheEndCutsLeavesNoFileIsAnsweredWithTheEndAndRecorded) {
    seed();
    start("backup:cut");
    auto reply = backup();
    ASSERT_TRUE(held("the backup until the end cuts it"));
    ASSERT_TRUE(app.terminate().ok());
    const auto [status, body] = reply.get();
    EXPECT_GE(status, 400);
    EXPECT_EQ(body, "\"The backup was ended: the Server Manager was closed\"");
    EXPECT_EQ(app.wait_exit(), 0);
    running = false;

    EXPECT_EQ(files_in_end_folder(backups / kEndUuid), std::vector<std::string>{});
    EXPECT_EQ(calls.sql("SELECT kind, profile_uuid, label, reason FROM interrupted_work WHERE dismissed = 0"),
              std::string("backup|") + kEndUuid + "|the backup|The Server Manager was closed");
}

TEST_F(LongWorkEndApp, AWipeThatFinishesDuringTheEndCompletesItsSessionAndNamesItsBackupWhole) {
    WipeOptions options;
    options.wipe_logs = true;
    options.wipe_saved_arks = true;
    database::WipeScheduleSettings settings;
    settings.schedule_type = "one_time";
    settings.schedule_value = R"({"datetime":"2020-01-01T00:00:00Z"})";
    settings.wipe_options = options;
    settings.backup_before_wipe = true;
    seed();
    {
        auto conn = database::Connection::open(calls.db_path.string());
        ASSERT_TRUE(conn.ok());
        ASSERT_TRUE(database::insert_wipe_schedule(*conn, kEndUuid, settings, 1577836800, 1577836800).ok());
    }
    start("wipe");
    ASSERT_TRUE(held("the wipe until the end begins"));
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
    running = false;

    const std::string wipe_id = calls.sql("SELECT wipe_id FROM server_wipe_sessions");
    const fs::path folder = backups / "automated_wipe_backups" / wipe_id;
    EXPECT_EQ(slurp(folder / "SavedArks" / "TheIsland.ark"), "world");
    EXPECT_FALSE(fs::exists(fs::path(folder.string() + ".incomplete")));
    EXPECT_EQ(calls.sql("SELECT is_active, current_stage FROM server_wipe_sessions"), "0|completed");
    EXPECT_EQ(calls.sql("SELECT COUNT(*) FROM interrupted_work"), "0");
    EXPECT_FALSE(fs::exists(install / "ShooterGame" / "Saved" / "SavedArks" / "TheIsland.ark"));

    // The next launch finds nothing to close.
    testing::RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.out() << again.err();
    EXPECT_EQ(AppCalls{again}.call("get_interrupted_work"), "[]");
    EXPECT_EQ(calls.sql("SELECT is_active, current_stage FROM server_wipe_sessions"), "0|completed");
    EXPECT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
}

// A kill that came once a wipe's operations had ended, before its completion was written: the next
// launch completes it, where one killed before that is closed as interrupted.
TEST_F(LongWorkEndApp, TheNextLaunchCompletesAWipeWhoseOperationsHadEndedAndClosesTheOtherAsInterrupted) {
    seed();
    {
        auto conn = database::Connection::open(calls.db_path.string());
        ASSERT_TRUE(conn.ok());
        database::WipeScheduleSettings settings;
        settings.schedule_type = "one_time";
        settings.schedule_value = R"({"datetime":"2999-01-01T00:00:00Z"})";
        auto schedule = database::insert_wipe_schedule(*conn, kEndUuid, settings, 1577836800, 1577836800);
        ASSERT_TRUE(schedule.ok());
        for (const auto& [wipe_id, progress] : {std::pair{"ended", 100}, std::pair{"cut", 70}})
            exec(*conn,
                 "INSERT INTO server_wipe_sessions (profile_uuid, schedule_id, schedule_name, wipe_id, "
                 "current_stage, progress_percentage, wipe_options, started_at) VALUES ('" +
                     std::string(kEndUuid) + "', " + std::to_string(*schedule) + ", 'One time', '" + wipe_id +
                     "', 'deleting', " + std::to_string(progress) + ", '{}', 1577836800)");
    }
    start("");
    EXPECT_EQ(calls.call("get_active_server_wipe_session", {{"profileUuid", kEndUuid}}), "null");
    EXPECT_EQ(calls.sql("SELECT wipe_id, is_active, current_stage FROM server_wipe_sessions ORDER BY id"),
              "ended|0|completed\ncut|0|interrupted");
}

}  // namespace
}  // namespace vam::test
