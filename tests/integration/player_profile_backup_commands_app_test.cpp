// Player profile backups on the running application, over its page server the way the pages call
// them: two installations holding Bob's profile file, backups checked with zipinfo, unzip and
// cmp, restores, browsing, storage use and the excluded servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "../support/zip_builder.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "platform/child_process.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One id in two spellings. A's file on disk uses the capitals and B's the small letters, so the
// tests show that the file search ignores case, that the recorded id is in small letters and that
// the file name keeps its own spelling.
constexpr const char* kPlayerProfileBackupCommandsAppId = "00aa11bb22cc33dd44ee55ff66778899";
constexpr const char* kIdCaps = "00AA11BB22CC33DD44EE55FF66778899";

// Runs a program for at most 60 s and returns what it printed. If it could not be run, the error
// text is returned instead, which then fails the caller's comparison. The exit code is written
// only after a run, as -1 when there was none.
std::string run(const std::string& program, std::vector<std::string> args, int* code = nullptr) {
    platform::ChildCommand cmd{program, std::move(args)};
    cmd.timeout = std::chrono::seconds(60);
    auto out = platform::run_child(cmd);
    if (!out.ok()) return "run failed: " + out.error();
    if (code) *code = out->exit_code.value_or(-1);
    return out->stdout_text;
}

// Starts the application on a home folder holding two installations and their profile rows, and
// gives the tests helpers for its commands, database, log and archives. The application object
// must be declared first, because the paths after it are built from its home folder.
struct PlayerBackupApp : ::testing::Test {
    testing::RunningApp app;
    fs::path a = app.home / "srv" / "A";
    fs::path b = app.home / "srv" / "B";
    fs::path backups = app.home / "backups";
    bool started = false;

    static fs::path map_dir(const fs::path& install, const std::string& map) {
        return install / "ShooterGame" / "Saved" / "SavedArks" / map;
    }
    fs::path profile_a() const { return map_dir(a, "TheIsland_WP") / (std::string(kIdCaps) + ".arkprofile"); }

    void SetUp() override {
        spit(profile_a(), "Bob on A, version 1");
        // Profiles of other players on the same map, so that taking any file but Bob's would show
        // in the restored text. They also turn up in the sample list of the refusal test.
        for (const char* other : {"ffffffffffffffffffffffffffffffff", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"})
            spit(map_dir(a, "TheIsland_WP") / (std::string(other) + ".arkprofile"), "someone else");
        spit(
            map_dir(b, "ScorchedEarth_WP") / (std::string(kPlayerProfileBackupCommandsAppId) + ".arkprofile"),
            "Bob on B");
        // The map argument decides which folder under SavedArks a backup reads and a restore
        // writes, so it has to match where the files were just put.
        ASSERT_TRUE(commands::set_map_argument(a.string(), "TheIsland_WP").ok());
        ASSERT_TRUE(commands::set_map_argument(b.string(), "ScorchedEarth_WP").ok());
        {
            // The rows must be there before the application starts, and the block closes this
            // connection first. Later backup records refer to these profiles by foreign key.
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            exec(*conn,
                 "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('uuid-a', 'A', '" +
                     a.string() + "', 'aaaa'), ('uuid-b', 'B', '" + b.string() + "', 'bbbb')");
        }
        app.start({"--no-window", "--port", "0"});
        // Set before the check below, so that an application that started but gave no page address
        // is still ended by TearDown.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // Turns both outcomes into one string to compare. Status 200 gives the body as it came, so a
    // text keeps its JSON quotes: "null" is a bare null and "\"...\"" a string. An error is
    // decoded and gets "ERR " in front, without quotes.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
    // The default id has the "EOS:" prefix and capitals, a form the application must reduce to the
    // bare id in small letters. The name is the uuid from its sixth character on: "uuid-a" gives
    // "a", and "../up", exactly five long, gives an empty name. A shorter uuid would make substr
    // throw.
    std::string backup(const std::string& uuid, const fs::path& install,
                       const std::string& eosid = "EOS:" + std::string(kIdCaps)) {
        return call("backup_player_profile", {{"request",
                                               {{"profile_uuid", uuid},
                                                {"profile_name", uuid.substr(5)},
                                                {"install_path", install.string()},
                                                {"player_eosid", eosid},
                                                {"player_name", "Bob"},
                                                {"backup_type", "manual"}}}});
    }
    // Opens its own connection to the file the running application is using, and waits up to 5 s
    // for a lock held there. An open error comes back as text and fails the comparison. Statements
    // that change rows are run through it too.
    std::string sql(const std::string& statement) {
        auto conn = database::Connection::open((app.home / database::kDatabaseFileName).string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return query_rows(*conn, statement);
    }
    // Joins the files of the log folder in whatever order the directory gives them, so search it
    // for single lines and not for an order across files. A missing folder gives an empty text.
    std::string app_log() const {
        std::string text;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(app.home / "logs", ec)) text += slurp(entry.path());
        return text;
    }
    // Counts every regular file below the backups folder, whatever its name. A folder that was
    // never created sets the error code and gives 0.
    std::size_t archives_on_disk() {
        std::size_t n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec))
            n += it->is_regular_file();
        return n;
    }
};

TEST_F(PlayerBackupApp, BackupRestoreListCheckDelete) {
    ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    const std::string reply = backup("uuid-a", a);
    const Json made = Json::parse(reply);
    std::vector<std::string> keys;
    for (const auto& [k, v] : made.items()) keys.push_back(k);
    // Compared as a list, so the order of the keys in the reply counts as well as their names.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "profile_uuid", "player_eosid", "player_name", "backup_type",
                                        "arkprofile_filename", "backup_path", "backup_size_bytes", "map_name",
                                        "created_at", "restored_at", "notes"}))
        << reply;
    // The id is recorded in small letters without its prefix, while the file name stays as found
    // on disk. A restore needs that exact name to find the entry in the archive.
    EXPECT_EQ(made["player_eosid"], kPlayerProfileBackupCommandsAppId);
    EXPECT_EQ(made["arkprofile_filename"], std::string(kIdCaps) + ".arkprofile");
    EXPECT_EQ(made["map_name"], "TheIsland_WP");
    EXPECT_TRUE(made["restored_at"].is_null() && made["notes"].is_null());
    const fs::path archive = made["backup_path"].get<std::string>();
    EXPECT_EQ(archive.parent_path(),
              backups / "player_profiles" / "uuid-a" / kPlayerProfileBackupCommandsAppId);
    EXPECT_THAT(archive.filename().string(), StartsWith("manual_"));
    EXPECT_EQ(made["backup_size_bytes"], fs::file_size(archive));

    const std::string info = run("zipinfo", {"-v", archive.string()});
    EXPECT_EQ(run("zipinfo", {"-1", archive.string()}),
              std::string(kIdCaps) + ".arkprofile\nbackup_metadata.json\n");
    // Counts the entries stored without compression. The label searched for is 19 characters long,
    // so the search for its value starts at +19, skips the blanks and compares four letters with
    // "none". Two hits stand for the profile and its metadata.
    std::size_t stored = 0;
    for (auto at = info.find("compression method:"); at != std::string::npos;
         at = info.find("compression method:", at + 1))
        stored += info.compare(info.find_first_not_of(' ', at + 19), 4, "none") == 0;
    EXPECT_EQ(stored, 2u) << info;
    int code = -1;
    run("unzip", {"-t", archive.string()}, &code);
    EXPECT_EQ(code, 0);
    const std::string meta = run("unzip", {"-p", archive.string(), "backup_metadata.json"});
    // The metadata is checked in two pieces, before and after the value of created_at, which
    // differs on every run. Its keys are in alphabetical order and the text has no line break.
    EXPECT_THAT(
        meta,
        StartsWith("{\"arkprofile_filename\":\"" + std::string(kIdCaps) +
                   ".arkprofile\",\"backup_type\":\"manual\",\"backup_version\":\"1.0\",\"created_at\":\""));
    EXPECT_THAT(meta, HasSubstr("\",\"map_name\":\"TheIsland_WP\",\"player_eosid\":\"" +
                                std::string(kPlayerProfileBackupCommandsAppId) +
                                "\",\"player_name\":\"Bob\",\"profile_uuid\":\"uuid-a\"}"));
    EXPECT_EQ(meta.find('\n'), std::string::npos);

    // A second backup at once gets an archive of its own.
    const Json again = Json::parse(backup("uuid-a", a));
    EXPECT_NE(again["backup_path"], made["backup_path"]);
    EXPECT_TRUE(fs::exists(archive) && fs::exists(again["backup_path"].get<std::string>()));
    const Json on_b = Json::parse(backup("uuid-b", b, kPlayerProfileBackupCommandsAppId));
    // Backups made within the same second would tie on created_at. Moving B's 100 s ahead makes it
    // the newest for certain, which the order of the list below relies on.
    sql("UPDATE player_profile_backups SET created_at = created_at + 100 WHERE profile_uuid = 'uuid-b'");

    // Restore over a changed file: the old one is kept beside it.
    spit(profile_a(), "Bob on A, version 2");
    const std::string id = std::to_string(made["id"].get<std::int64_t>());
    // The request names just the backup and the installation. The target folder follows from the
    // map configured there, not from the map recorded with the backup.
    auto restore = [&](const Json& backup_id) {
        return call("restore_player_profile",
                    {{"request", {{"backup_id", backup_id}, {"install_path", a.string()}}}});
    };
    EXPECT_EQ(restore(made["id"]), "\"Successfully restored Bob profile to " + profile_a().string() + "\"");
    // Extracts the entry with unzip and lets cmp compare it with the restored file, so the bytes
    // are checked by tools outside the application.
    spit(app.home / "archived", run("unzip", {"-p", archive.string(), std::string(kIdCaps) + ".arkprofile"}));
    run("cmp", {profile_a().string(), (app.home / "archived").string()}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(profile_a().string() + ".safety_backup"), "Bob on A, version 2");
    EXPECT_NE(sql("SELECT restored_at FROM player_profile_backups WHERE id = " + id), "NULL");

    // The installation's configured map decides where it lands.
    ASSERT_TRUE(commands::set_map_argument(a.string(), "Aberration_WP").ok());
    // A missing map folder is refused and not created. Once the test makes the folder, the same
    // request succeeds.
    EXPECT_EQ(restore(made["id"]),
              "ERR Destination directory not found: " + map_dir(a, "Aberration_WP").string());
    fs::create_directories(map_dir(a, "Aberration_WP"));
    EXPECT_EQ(restore(made["id"]),
              "\"Successfully restored Bob profile to " +
                  (map_dir(a, "Aberration_WP") / (std::string(kIdCaps) + ".arkprofile")).string() + "\"");
    // Back to the first map, because the checks below look for A's profile there.
    ASSERT_TRUE(commands::set_map_argument(a.string(), "TheIsland_WP").ok());

    // An archive without the profile entry restores nothing.
    const fs::path second = again["backup_path"].get<std::string>();
    // Replaces the second archive with one that holds only metadata. The restore must fail before
    // touching the live file, which still has version 1 from the first restore.
    spit(second, testing::ZipBuilder().add("backup_metadata.json", "{}").build());
    EXPECT_EQ(restore(again["id"]),
              "ERR Profile file " + std::string(kIdCaps) + ".arkprofile not found in backup archive");
    EXPECT_EQ(slurp(profile_a()), "Bob on A, version 1");
    EXPECT_EQ(restore(12345), "ERR Backup not found: Query returned no rows");

    const Json list =
        Json::parse(call("list_player_profile_backups",
                         {{"profileUuid", "uuid-a"}, {"playerEosid", kPlayerProfileBackupCommandsAppId}}));
    // Two backups from A and one from B: the list follows the player's id across servers, even
    // though uuid-a was passed. The id is matched as stored, so the capitals below find nothing.
    ASSERT_EQ(list.size(), 3u) << list;
    EXPECT_EQ(list[0]["id"], on_b["id"]);
    EXPECT_EQ(list[0]["profile_uuid"], "uuid-b");
    EXPECT_EQ(call("list_player_profile_backups", {{"profileUuid", "uuid-a"}, {"playerEosid", kIdCaps}}),
              "[]");

    EXPECT_EQ(call("check_player_profile_exists", {{"backupId", made["id"]}, {"installPath", a.string()}}),
              "true");
    // The check looks for the live file in the installation. With that gone the answer is false,
    // although the archive still exists.
    fs::remove(profile_a());
    EXPECT_EQ(call("check_player_profile_exists", {{"backupId", made["id"]}, {"installPath", a.string()}}),
              "false");

    EXPECT_EQ(call("delete_player_profile_backup", {{"backupId", made["id"]}}),
              "\"Successfully deleted backup for Bob\"");
    EXPECT_FALSE(fs::exists(archive));
    // Only the archive and its row go. The player's folder stays, and the second deletion finds no
    // row and is an error.
    EXPECT_TRUE(fs::is_directory(archive.parent_path()));
    EXPECT_EQ(call("delete_player_profile_backup", {{"backupId", made["id"]}}),
              "ERR Backup not found: Query returned no rows");
}

TEST_F(PlayerBackupApp, RefusalsWriteNothing) {
    EXPECT_EQ(backup("uuid-a", a, "abc"), "ERR Invalid EOSID 'abc' for player Bob");
    EXPECT_THAT(backup("../up", a), StartsWith("ERR Invalid profile UUID '../up'"));
    // The missing directory is told only once the profile file was found.
    EXPECT_EQ(backup("uuid-a", a),
              "ERR Backups directory not configured. Please set a backups directory in settings.");
    ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    // No profile has this uuid, so the foreign key refuses the record. That no file is found
    // afterwards shows that no archive is left behind without its row.
    EXPECT_EQ(backup("uuid-x", a), "ERR Failed to save backup record: FOREIGN KEY constraint failed");
    EXPECT_EQ(archives_on_disk(), 0u);

    fs::remove(profile_a());
    for (const char* other : {"11111111111111111111111111111111", "22222222222222222222222222222222",
                              "33333333333333333333333333333333", "44444444444444444444444444444444"})
        spit(map_dir(a, "TheIsland_WP") / (std::string(other) + ".arkprofile"), "x");
    // Without Bob's file the folder holds six others: the four written here and the two from
    // SetUp. The message names five in sorted order, so the one beginning with "ffff" is left out.
    EXPECT_EQ(backup("uuid-a", a),
              "ERR Exact profile file not found. Expected '" +
                  std::string(kPlayerProfileBackupCommandsAppId) + ".arkprofile' for player Bob (EOSID: " +
                  kPlayerProfileBackupCommandsAppId + ") in " + map_dir(a, "TheIsland_WP").string() +
                  ". Sample files: 11111111111111111111111111111111.arkprofile, "
                  "22222222222222222222222222222222.arkprofile, 33333333333333333333333333333333.arkprofile, "
                  "44444444444444444444444444444444.arkprofile, eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee.arkprofile");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM player_profile_backups"), "0");
}

TEST_F(PlayerBackupApp, StorageUsageAndExcludedServers) {
    ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    const Json one = Json::parse(backup("uuid-a", a));
    const Json two = Json::parse(backup("uuid-a", a));
    const Json three = Json::parse(backup("uuid-b", b));
    // The sizes come from the replies, so the totals need no fixed number of bytes. Each usage row
    // holds the id, the name, the bytes and the number of backups: two for A alone, three over
    // both servers.
    const auto on_a =
        one["backup_size_bytes"].get<std::int64_t>() + two["backup_size_bytes"].get<std::int64_t>();
    const auto all = on_a + three["backup_size_bytes"].get<std::int64_t>();
    EXPECT_EQ(call("get_player_backup_storage_usage", {{"profileUuid", "uuid-a"}}),
              "[[\"" + std::string(kPlayerProfileBackupCommandsAppId) + "\",\"Bob\"," + std::to_string(on_a) +
                  ",2]]");
    EXPECT_EQ(call("get_global_player_backup_storage_usage"),
              "[[\"" + std::string(kPlayerProfileBackupCommandsAppId) + "\",\"Bob\"," + std::to_string(all) +
                  ",3]]");
    EXPECT_EQ(call("get_player_backup_storage_usage", {{"profileUuid", "nobody"}}), "[]");

    EXPECT_EQ(call("get_player_profile_excluded_servers"), "[]");
    // The list is kept as given, with its duplicate, and is matched by exact case, so "a" is not
    // excluded. A single text in place of a list is refused as invalid arguments.
    EXPECT_EQ(call("set_player_profile_excluded_servers", {{"excludedUuids", {"A", "A"}}}), "null");
    EXPECT_EQ(call("get_player_profile_excluded_servers"), "[\"A\",\"A\"]");
    EXPECT_EQ(call("is_profile_excluded_from_player_profile_backup", {{"profileUuid", "A"}}), "true");
    EXPECT_EQ(call("is_profile_excluded_from_player_profile_backup", {{"profileUuid", "a"}}), "false");
    EXPECT_THAT(call("set_player_profile_excluded_servers", {{"excludedUuids", "A"}}),
                StartsWith("ERR invalid args"));
}

TEST_F(PlayerBackupApp, CleanupAndThePeriodicSchedule) {
    ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    const Json old = Json::parse(backup("uuid-a", a));
    const Json fresh = Json::parse(backup("uuid-b", b));
    EXPECT_EQ(call("run_player_profile_cleanup"), "ERR Player profile backups are not enabled");
    EXPECT_EQ(call("set_player_profile_backup_enabled", {{"enabled", true}}), "null");
    // Eight days back puts this backup beyond the retention of seven days. The other one keeps its
    // time and must survive.
    sql("UPDATE player_profile_backups SET created_at = created_at - 8 * 86400 WHERE id = " +
        std::to_string(old["id"].get<std::int64_t>()));
    EXPECT_EQ(call("run_player_profile_cleanup"), "\"Manual cleanup completed successfully\"");
    EXPECT_EQ(sql("SELECT id FROM player_profile_backups"), std::to_string(fresh["id"].get<std::int64_t>()));
    const fs::path archive = old["backup_path"].get<std::string>();
    EXPECT_FALSE(fs::exists(archive));
    // The folder stays even though its only archive was removed.
    EXPECT_TRUE(fs::is_directory(archive.parent_path()));
    EXPECT_EQ(call("run_player_profile_cleanup"), "\"Manual cleanup completed successfully\"");
    // The first run had one old backup to remove, so a line with 0 shows a run that found none and
    // still succeeded. It is polled in case the log is written a little after the reply.
    EXPECT_TRUE(testing::eventually([&] {
        return app_log().find("[PLAYER_CLEANUP_SERVICE] Found 0 backups older than 7 days") !=
               std::string::npos;
    }));
    // Cleanup has a switch of its own. Backups are still enabled here, and the refusal has a
    // different text from the one above.
    EXPECT_EQ(call("set_player_profile_cleanup_enabled", {{"enabled", false}}), "null");
    EXPECT_EQ(call("run_player_profile_cleanup"), "ERR Player profile cleanup is disabled");

    EXPECT_EQ(call("get_player_profile_periodic_backup_timing"), "null");
    // On, so that no check clears the time while it is read back.
    EXPECT_EQ(call("set_player_profile_backup_periodic", {{"enabled", true}}), "null");
    // Taken before the call, so the planned time cannot be earlier than this plus 30 minutes, or
    // 1,800,000 ms. The upper bound allows one minute for the call itself.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EXPECT_EQ(call("reschedule_player_profile_periodic_backup", {{"newIntervalMinutes", 30}}), "null");
    const auto next = Json::parse(call("get_player_profile_periodic_backup_timing")).get<std::int64_t>();
    EXPECT_GE(next, before + 30 * 60000);
    EXPECT_LT(next, before + 31 * 60000);
}

TEST_F(PlayerBackupApp, TheCleanupKeepsEachPlayersNewestWhateverTheirNames) {
    ASSERT_EQ(call("set_app_backups_directory", {{"path", backups.string()}}), "null");
    EXPECT_EQ(call("set_player_profile_backup_enabled", {{"enabled", true}}), "null");
    // One player, 60 backups as Ann and 5 newer ones as Annie, all within the retention; and an old
    // backup of another whose archive is a folder that cannot be removed.
    const fs::path dir = backups / "player_profiles" / "uuid-a" / kPlayerProfileBackupCommandsAppId;
    for (int n = 1; n <= 65; ++n) spit(dir / ("b" + std::to_string(n) + ".zip"), "zip");
    const fs::path stuck =
        backups / "player_profiles" / "uuid-b" / "ffffffffffffffffffffffffffffffff" / "old.zip";
    spit(stuck / "inside", "not empty");
    // Inserts rows b1 to b65 without making 65 real backups. Each created_at is a day ago plus n
    // seconds, so a higher n is newer and none is past the seven days. Only the limit on the
    // number kept can remove any of them.
    sql("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 65) "
        "INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
        "arkprofile_filename, backup_path, backup_size_bytes, created_at) SELECT 'uuid-a', '" +
        std::string(kPlayerProfileBackupCommandsAppId) +
        "', CASE WHEN n <= 60 THEN 'Ann' ELSE 'Annie' END, 'periodic', 'f', '" + dir.string() +
        "/b' || n || '.zip', 3, strftime('%s', 'now') - 86400 + n FROM k");
    // Nine days old, so the age rule selects it, but its archive path is the folder with a file
    // inside.
    sql("INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, "
        "arkprofile_filename, backup_path, backup_size_bytes, created_at) VALUES ('uuid-b', "
        "'ffffffffffffffffffffffffffffffff', 'Cy', 'periodic', 'f', '" +
        stuck.string() + "', 3, strftime('%s', 'now') - 9 * 86400)");
    ASSERT_EQ(sql("SELECT COUNT(*) FROM player_profile_backups"), "66");

    EXPECT_EQ(call("run_player_profile_cleanup"), "\"Manual cleanup completed successfully\"");
    // Fifty of the 65 remain, counted by id over both names: 60 - 15 = 45 as Ann and 5 as Annie. A
    // limit counted for each name would have left 50 as Ann.
    EXPECT_EQ(
        sql("SELECT player_name, COUNT(*) FROM player_profile_backups WHERE player_eosid = '" +
            std::string(kPlayerProfileBackupCommandsAppId) + "' GROUP BY player_name ORDER BY player_name"),
        "Ann|45\nAnnie|5");
    // The oldest fifteen went, archive and row.
    for (int n = 1; n <= 65; ++n) {
        const fs::path file = dir / ("b" + std::to_string(n) + ".zip");
        EXPECT_EQ(fs::exists(file), n > 15) << file;
        EXPECT_EQ(
            sql("SELECT COUNT(*) FROM player_profile_backups WHERE backup_path = '" + file.string() + "'"),
            n > 15 ? "1" : "0");
    }
    // The row is kept when its archive could not be deleted, so the database still knows of what
    // is left on disk. The run as a whole succeeds all the same.
    EXPECT_EQ(sql("SELECT backup_path FROM player_profile_backups WHERE player_name = 'Cy'"), stuck.string());
    std::size_t errors = 0;
    const std::string log = app_log();
    // The first search needs the full path, the following ones only the start of the message. A
    // total of one therefore means that this archive was tried once and that no other failure was
    // logged after it.
    for (auto at = log.find("[PLAYER_CLEANUP_SERVICE] Failed to delete backup file " + stuck.string() + ": ");
         at != std::string::npos;
         at = log.find("[PLAYER_CLEANUP_SERVICE] Failed to delete backup file", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << log;
}

}  // namespace
}  // namespace vam::test
