// A wipe of the running application killed in the middle of its backup: the backup folder keeps
// the name that says it is incomplete, and the next launch closes the session as interrupted and
// does not run the one-time wipe a second time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "database/server_wipe.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// A MySQL server that takes the connection and never greets: a dump waits on it for the client's
// whole connect limit.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    SilentListener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

database::WipeScheduleSettings one_time_wipe(WipeOptions options, bool backup) {
    database::WipeScheduleSettings settings;
    settings.schedule_type = "one_time";
    settings.schedule_value = R"({"datetime":"2020-01-01T00:00:00Z"})";
    settings.wipe_options = std::move(options);
    settings.backup_before_wipe = backup;
    return settings;
}

TEST(InterruptedWipeApp, AWipeKilledMidBackupIsClosedAsInterruptedAtTheNextLaunchAndNotRunAgain) {
    testing::RunningApp app;
    testing::TempDir install{"wipe-kill-install"};
    testing::TempDir backups{"wipe-kill-backups"};
    SilentListener mysql;
    ASSERT_NE(mysql.port, 0);
    const fs::path saved = install.path() / "ShooterGame" / "Saved";
    fs::create_directories(saved / "SavedArks");
    fs::create_directories(saved / "Logs");
    std::ofstream(saved / "SavedArks" / "TheIsland.ark") << "world";
    std::ofstream(saved / "Logs" / "ShooterGame.log") << "log";

    DatabaseWipeConfig silent;
    silent.enabled = true;
    silent.host = "127.0.0.1";
    silent.port = mysql.port;
    silent.user = "u";
    silent.database = "plugins";
    silent.drop_entire_database = true;
    WipeOptions options;
    options.wipe_logs = true;
    options.wipe_saved_arks = true;
    options.database_wipes = {silent};
    {
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                        install.path().string() + "', 't1')");
        exec(*conn, "UPDATE backup_settings SET backups_directory = '" + backups.path().string() + "'");
        ASSERT_TRUE(
            database::insert_wipe_schedule(*conn, "p1", one_time_wipe(options, true), 1577836800, 1577836800)
                .ok());
    }
    AppCalls calls{app};
    ASSERT_EQ(calls.sql("SELECT backups_directory FROM backup_settings"), backups.path().string());

    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    // The folders are copied and emptied; the dump waits on the server that never answers.
    ASSERT_TRUE(testing::eventually([&] {
        return calls.sql("SELECT progress_percentage FROM server_wipe_sessions") == "90";
    })) << app.out()
        << app.err();
    ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
    (void)app.wait_exit();

    const std::string wipe_id = calls.sql("SELECT wipe_id FROM server_wipe_sessions");
    const fs::path complete = backups.path() / "automated_wipe_backups" / wipe_id;
    const fs::path incomplete = backups.path() / "automated_wipe_backups" / (wipe_id + ".incomplete");
    EXPECT_FALSE(fs::exists(complete));
    EXPECT_EQ(slurp(incomplete / "SavedArks" / "TheIsland.ark"), "world");
    EXPECT_EQ(fs::status(incomplete).permissions(), fs::perms::owner_all);
    EXPECT_EQ(calls.sql("SELECT is_active, current_stage FROM server_wipe_sessions"), "1|deleting");

    // A second server's one-time wipe, due as early but stored later: once it has run, the first
    // pass after the launch has been past the interrupted one.
    {
        auto conn = database::Connection::open(calls.db_path.string());
        ASSERT_TRUE(conn.ok());
        exec(*conn,
             "PRAGMA foreign_keys = ON; INSERT INTO profiles (uuid, name, install_path, tracking_id) "
             "VALUES ('p2', 'Center', '" +
                 install.path().string() + "', 't2')");
        ASSERT_TRUE(database::insert_wipe_schedule(*conn, "p2", one_time_wipe(WipeOptions{}, false),
                                                   1577836800, 1577836800)
                        .ok());
    }
    testing::RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.out() << again.err();
    // Closed before the first command is answered: a page that reads at once sees no wipe under way.
    AppCalls again_calls{again};
    EXPECT_EQ(again_calls.call("get_active_server_wipe_session", {{"profileUuid", "p1"}}), "null");
    EXPECT_TRUE(testing::eventually([&] {
        return calls.sql("SELECT current_stage FROM server_wipe_sessions WHERE profile_uuid = 'p2'") ==
               "completed";
    })) << again.out()
        << again.err();
    EXPECT_EQ(calls.sql("SELECT COUNT(*) FROM server_wipe_sessions WHERE profile_uuid = 'p1'"), "1");
    EXPECT_EQ(calls.sql("SELECT is_active, current_stage, error_message FROM server_wipe_sessions WHERE "
                        "profile_uuid = 'p1'"),
              std::string("0|interrupted|") + database::kWipeInterruptedMessage);
    EXPECT_EQ(calls.sql("SELECT enabled FROM server_wipe_schedules WHERE profile_uuid = 'p1'"), "0");
    EXPECT_TRUE(fs::exists(incomplete / "Logs" / "ShooterGame.log"));
    EXPECT_FALSE(fs::exists(complete));
    EXPECT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
