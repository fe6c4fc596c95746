// The settings and start-up settings commands, called by name through the router with the JSON a
// page sends, on a real database file.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "commands/startup_settings_commands.hpp"
#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "platform/process.hpp"

namespace vam::test {
namespace {

// Takes the connection the base fixture opened and moves it into a DbConn that both the app state
// and this struct hold. Commands and the direct SQL of a test therefore work on the same
// connection and the same lock. The inherited `conn` is moved from once the constructor has run,
// so a test goes through sql() and run() instead.
struct CommandDb : Db {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> shared;

    CommandDb() {
        shared = std::make_shared<DbConn>(std::move(conn));
        state->manage<DbConn>(shared);
    }

    // The reply body exactly as the page receives it; errors are prefixed with "ERR ".
    std::string call(const std::string& name, const char* payload = "{}") {
        // A harness is built for each call, so what one command leaves for the next has to live in
        // the shared state or in the database.
        return testing::CommandHarness({state, nullptr}).call(name, Json::parse(payload));
    }

    // Returns the rows as plain text, with columns joined by `|` and rows by a newline. The lock
    // is released on return, before the next command needs it.
    std::string sql(const std::string& query) {
        auto g = shared->lock();
        return query_rows(**g, query);
    }
    // Changes the database behind the commands' back, on the same connection and under the same
    // lock.
    void run(const std::string& statements) {
        auto g = shared->lock();
        exec(**g, statements);
    }
};

TEST(DatabaseCommands, EveryCommandOfTheSettingsPagesIsRegistered) {
    const std::pair<const char*, std::vector<const char*>> modules[] = {
        {"commands::settings_commands",
         {"create_app_setting",
          "delete_app_setting",
          "get_all_app_settings",
          "get_app_backups_directory",
          "get_app_cache_directory",
          "get_app_curseforge_api_key",
          "get_app_install_directory",
          "get_app_server_shutdown_settings",
          "get_app_setting_by_key",
          "get_default_server_shutdown_settings",
          "get_player_profile_backup_enabled",
          "get_player_profile_backup_on_connect_setting",
          "get_player_profile_backup_on_disconnect_setting",
          "get_player_profile_backup_settings",
          "set_app_backups_directory",
          "set_app_cache_directory",
          "set_app_curseforge_api_key",
          "set_app_server_shutdown_settings",
          "set_player_profile_backup_enabled",
          "set_player_profile_backup_interval",
          "set_player_profile_backup_on_connect",
          "set_player_profile_backup_on_disconnect",
          "set_player_profile_backup_periodic",
          "set_player_profile_cleanup_enabled",
          "set_player_profile_max_backups_per_player",
          "set_player_profile_retention_days",
          "update_app_setting"}},
        {"commands::startup_settings_commands",
         {"check_update_before_start_conflict", "delete_startup_settings", "get_startup_settings",
          "update_startup_settings"}},
    };
    std::size_t total = 0;
    for (const auto& [module, names] : modules) {
        for (const char* name : names) {
            const auto* e = command_table().find(name);
            // Fatal, because the entry is dereferenced on the next lines. The first name that is
            // not registered ends the test and is printed.
            ASSERT_NE(e, nullptr) << name;
            EXPECT_EQ(e->module, module) << name;
            EXPECT_EQ(e->kind, ipc::Kind::Async) << name;
            ++total;
        }
    }
    // 27 settings commands and 4 start-up ones. The number guards the list above, so adding or
    // removing a name there means changing it too. A command that is in the table but not in the
    // list goes unnoticed.
    EXPECT_EQ(total, 31u);
}

TEST(DatabaseCommands, GenericSettings) {
    CommandDb db;
    const std::string all = db.call("get_all_app_settings");
    // A fresh database already holds 34 settings, which is why the first row created below gets id
    // 35.
    EXPECT_EQ(Json::parse(all).size(), 34u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The row with id
    // 33 comes first because the list is ordered by key and not by id.
    EXPECT_EQ(all.rfind(R"([{"id":33,"key":"admin_list_server_enabled","value":"false"},)", 0), 0u) << all;

    // An unknown key is an answer of null and not an error.
    EXPECT_EQ(db.call("get_app_setting_by_key", R"({"key":"nope"})"), "null");
    EXPECT_EQ(db.call("get_app_setting_by_key", R"({"key":"shutdown_timer_minutes"})"),
              R"({"id":22,"key":"shutdown_timer_minutes","value":"10"})");
    // Create only inserts. A key that exists is refused and its value stays as it was, here 10 and
    // not 3.
    EXPECT_EQ(db.call("create_app_setting", R"({"setting":{"key":"shutdown_timer_minutes","value":"3"}})"),
              R"(ERR "Failed to insert setting: UNIQUE constraint failed: settings.key")");
    EXPECT_EQ(db.sql("SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"), "10");
    EXPECT_EQ(db.call("create_app_setting", R"({"setting":{"key":"Zeta","value":"z"}})"),
              R"({"id":35,"key":"Zeta","value":"z"})");
    // The arguments are decoded before anything is stored, so a setting without a value leaves no
    // row. The next new row gets id 36, directly after 35.
    EXPECT_EQ(db.call("create_app_setting", R"({"setting":{"key":"k"}})"),
              R"(ERR "invalid args `setting` for command `create_app_setting`: missing field `value`")");
    // Unlike create, update accepts a key that does not exist yet and inserts it.
    EXPECT_EQ(db.call("update_app_setting", R"({"key":"fresh","update":{"value":"v"}})"),
              R"({"id":36,"key":"fresh","value":"v"})");
    EXPECT_EQ(
        db.call("update_app_setting", R"({"key":"fresh","update":{"value":5}})"),
        R"(ERR "invalid args `update` for command `update_app_setting`: invalid type: integer `5`, expected a string")");
    EXPECT_EQ(Json::parse(db.call("get_all_app_settings"))[0]["key"], "Zeta");  // byte order: capitals first

    // Deleting is idempotent: a key that was never there gets the same reply as one that was.
    EXPECT_EQ(db.call("delete_app_setting", R"({"key":"never"})"), "null");
    EXPECT_EQ(db.call("delete_app_setting", R"({"key":"cache_directory"})"), "null");
    EXPECT_EQ(db.call("get_app_cache_directory"), R"("")");
    // The row was deleted just above, so the setter has to create it again and cannot rely on an
    // existing one. The relative path is stored and returned exactly as given.
    EXPECT_EQ(db.call("set_app_cache_directory", R"({"path":"not/there"})"), "null");
    EXPECT_EQ(db.call("get_app_cache_directory"), R"("not/there")");

    db.run("DELETE FROM settings");
    EXPECT_EQ(db.call("get_all_app_settings"), "[]");
}

// The list a read keeps serves the next only while the table is unchanged: every write, by a
// settings command, another module or another connection, is in the next read.
TEST(DatabaseCommands, EveryWriteOfTheSettingsIsInTheNextListRead) {
    CommandDb db;
    // A second connection to the same file plays the writer that the commands know nothing about.
    // Its changes do not pass through the shared DbConn, so a kept list has to notice them from
    // the database itself.
    auto other = database::init_database(db.path);
    ASSERT_TRUE(other.ok()) << other.error();
    auto listed = [&](const std::string& key) -> std::string {
        for (const auto& s : Json::parse(db.call("get_all_app_settings")))
            if (s["key"] == key) return s["value"];
        return "<none>";
    };
    EXPECT_EQ(listed("shutdown_timer_minutes"), "10");
    // No write lies between these two reads, so the second is the one that may be answered from
    // the kept list.
    EXPECT_EQ(listed("shutdown_timer_minutes"), "10");
    // From here each write follows a read that has filled the kept list. Keep that order when
    // adding a case: without the read before it, a write could not reveal a list that was kept too
    // long.
    EXPECT_EQ(db.call("update_app_setting", R"({"key":"shutdown_timer_minutes","update":{"value":"7"}})"),
              R"({"id":22,"key":"shutdown_timer_minutes","value":"7"})");
    EXPECT_EQ(listed("shutdown_timer_minutes"), "7");
    ASSERT_TRUE(database::update_setting(*other, "shutdown_timer_minutes", "8").ok());
    EXPECT_EQ(listed("shutdown_timer_minutes"), "8");
    exec(*other, "INSERT INTO settings (key, value) VALUES ('added', 'a')");
    EXPECT_EQ(listed("added"), "a");
    // The deletion uses the shared connection but no settings command, so dropping the kept list
    // inside the commands alone would not be enough.
    db.run("DELETE FROM settings WHERE key = 'added'");
    EXPECT_EQ(listed("added"), "<none>");
    EXPECT_EQ(db.call("set_app_cache_directory", R"({"path":"c"})"), "null");
    EXPECT_EQ(listed("cache_directory"), "c");
    EXPECT_EQ(db.call("set_app_curseforge_api_key", R"({"apiKey":"cf-key"})"), "null");
    EXPECT_EQ(listed("curseforge_api_key"), "cf-key");
    // Another connection's change is in the list once committed, and never when rolled back.
    exec(*other, "BEGIN; UPDATE settings SET value = 'open' WHERE key = 'shutdown_timer_minutes'");
    // The other connection still has its transaction open. The read neither waits for it nor sees
    // `open`, and gets the last committed value, 8.
    EXPECT_EQ(listed("shutdown_timer_minutes"), "8");
    exec(*other, "COMMIT");
    EXPECT_EQ(listed("shutdown_timer_minutes"), "open");
    exec(*other, "BEGIN; UPDATE settings SET value = 'undone' WHERE key = 'shutdown_timer_minutes'");
    EXPECT_EQ(listed("shutdown_timer_minutes"), "open");
    exec(*other, "ROLLBACK");
    EXPECT_EQ(listed("shutdown_timer_minutes"), "open");
    // The kept reply is the text a fresh read writes, byte for byte.
    auto rows = database::list_settings(*other);
    ASSERT_TRUE(rows.ok()) << rows.error();
    // The expected text is built from rows read through the other connection, so the kept reply
    // cannot end up on both sides of the comparison.
    EXPECT_EQ(db.call("get_all_app_settings"), json_write_typed(*rows));
}

TEST(DatabaseCommands, FoldersAndTheModServiceKey) {
    CommandDb db;
    // In the raw literal the two backslashes are JSON for one, so the path stored is rel\dir. The
    // reply escapes it again and looks the same as what was sent.
    EXPECT_EQ(db.call("set_app_backups_directory", R"({"path":"rel\\dir"})"), "null");
    EXPECT_EQ(db.call("get_app_backups_directory"), R"("rel\\dir")");
    // The backups folder belongs to the backup_settings row and not to a key in settings. Emptying
    // that table at the end of this test is what makes the getter fail.
    EXPECT_EQ(db.sql("SELECT value FROM settings WHERE key = 'backups_directory'"), "");

    auto exe = platform::current_exe_path();
    ASSERT_TRUE(exe.ok());
    // The install directory is the folder of the running executable, which here is the test
    // binary. The expected value goes through json_write so that characters that need escaping
    // match.
    EXPECT_EQ(db.call("get_app_install_directory"), json_write(Json(exe->parent_path().string())));

    // The capture has to exist before the calls whose log lines are checked below.
    LogCapture log("commands::settings_commands");
    EXPECT_EQ(db.call("get_app_curseforge_api_key"), R"("")");
    EXPECT_EQ(db.call("set_app_curseforge_api_key", R"({"apiKey":"sekrit-123"})"), "null");
    EXPECT_EQ(db.call("get_app_curseforge_api_key"), R"("sekrit-123")");
    // The key can also be changed through the generic update command, so both ways of writing it
    // must keep the value out of the log.
    EXPECT_EQ(
        db.call("update_app_setting", R"({"key":"curseforge_api_key","update":{"value":"sekrit-456"}})"),
        R"({"id":3,"key":"curseforge_api_key","value":"sekrit-456"})");
    EXPECT_TRUE(log.contains("[SETTINGS] Setting CurseForge API key"));
    // Both test keys begin with `sekrit`, so one search covers the value set by either command.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("sekrit"), std::string::npos) << line;

    db.run("DELETE FROM backup_settings");
    // A missing backup_settings row is an error for the page, and the same text is logged with its
    // own prefix.
    EXPECT_EQ(db.call("get_app_backups_directory"),
              R"(ERR "Failed to get backup settings: Query returned no rows")");
    EXPECT_TRUE(
        log.contains("[SETTINGS] Failed to retrieve backups directory: Failed to get backup settings: Query "
                     "returned no rows"));
}

TEST(DatabaseCommands, ServerShutdownSettings) {
    CommandDb db;
    const Json stored = Json::parse(db.call("get_app_server_shutdown_settings"));
    // The defaults come from a command that needs no connection, while the stored settings are
    // read from the database.
    const Json defaults = Json::parse(db.call("get_default_server_shutdown_settings"));
    // The reply is parsed first, so this looks for two real newlines before the placeholder and
    // not for escaped ones.
    EXPECT_EQ(stored["warning_message"].get<std::string>().find("\n\n{reason}") != std::string::npos, true);
    EXPECT_EQ(defaults["cancel_message"], "Server shutdown has been cancelled.\n{reason}");
    EXPECT_EQ(stored["warning_percentages"], Json::parse("[100,75,50,25,10]"));
    EXPECT_EQ(stored["timer_minutes"], 10);
    // `cancel_message` would come before this key in alphabetical order. The check therefore holds
    // only when the reply keeps the order in which its fields were written.
    EXPECT_EQ(stored.begin().key(), "check_players_online");

    // The request needs every field, so the change starts from the complete defaults and alters
    // three of them.
    Json change = defaults;
    // A negative timer is accepted and stored as it is; the command makes no range check here.
    change["timer_minutes"] = -1;
    change["warning_message"] = "";
    change["warning_percentages"] = Json::parse("[100,50]");
    EXPECT_EQ(db.call("set_app_server_shutdown_settings", json_write(Json{{"settings", change}}).c_str()),
              "null");
    // Sorting by key gives the timer, the message and the percentages, one row each. The list of
    // percentages is stored as JSON text in a single value.
    EXPECT_EQ(
        db.sql(
            "SELECT value FROM settings WHERE key IN ('shutdown_timer_minutes', 'shutdown_warning_message', "
            "'shutdown_warning_percentages') ORDER BY key"),
        "-1\n\n[100,50]");
    // Comparing the whole object shows that each field survives being split into rows and put
    // together again, the unchanged ones included.
    EXPECT_EQ(Json::parse(db.call("get_app_server_shutdown_settings")), change);

    Json partial = change;
    // One field is removed and another changed in the same request. If the command stored fields
    // before finding the missing one, the timer would become 99; the last check finds it still at
    // -1.
    partial.erase("reason_label");
    partial["timer_minutes"] = 99;
    EXPECT_EQ(db.call("set_app_server_shutdown_settings", json_write(Json{{"settings", partial}}).c_str()),
              "ERR \"invalid args `settings` for command `set_app_server_shutdown_settings`: missing field "
              "`reason_label`\"");
    EXPECT_EQ(db.sql("SELECT value FROM settings WHERE key = 'shutdown_timer_minutes'"), "-1");
}

TEST(DatabaseCommands, PlayerProfileBackupSettings) {
    CommandDb db;
    // The cases run from top to bottom on one database, so a later one sees what the earlier ones
    // stored. A case with an error as its reply has no column to look at.
    struct Case {
        const char* command;
        const char* payload;
        const char* reply;
        const char* column;  // checked when the reply is null
        const char* stored;
    } cases[] = {
        {"set_player_profile_backup_interval", R"({"minutes":0})", "null",
         "player_profile_backup_interval_minutes", "0"},
        {"set_player_profile_retention_days", R"({"days":0})", "null", "player_profile_retention_days", "0"},
        {"set_player_profile_max_backups_per_player", R"({"max":0})", "null",
         "player_profile_max_backups_per_player", "0"},
        {"set_player_profile_retention_days", R"({"days":4294967295})", "null",
         "player_profile_retention_days", "4294967295"},
        {"set_player_profile_retention_days", R"({"days":4294967296})",
         "ERR \"invalid args `days` for command `set_player_profile_retention_days`: invalid value: integer "
         "`4294967296`, expected u32\"",
         nullptr, nullptr},
        {"set_player_profile_retention_days", R"({"days":-1})",
         "ERR \"invalid args `days` for command `set_player_profile_retention_days`: invalid value: integer "
         "`-1`, "
         "expected u32\"",
         nullptr, nullptr},
        {"set_player_profile_retention_days", R"({"days":7.5})",
         "ERR \"invalid args `days` for command `set_player_profile_retention_days`: invalid type: floating "
         "point "
         "`7.5`, expected u32\"",
         nullptr, nullptr},
        {"set_player_profile_retention_days", R"({"days":"7"})",
         "ERR \"invalid args `days` for command `set_player_profile_retention_days`: invalid type: string "
         "\\\"7\\\", "
         "expected u32\"",
         nullptr, nullptr},
        {"set_player_profile_backup_interval", R"({"minutes":9223372036854775808})",
         "ERR \"Integer 9223372036854775808 is out of range for a database integer (parameter 1)\"", nullptr,
         nullptr},
        {"set_player_profile_backup_enabled", R"({"enabled":"true"})",
         "ERR \"invalid args `enabled` for command `set_player_profile_backup_enabled`: invalid type: string "
         "\\\"true\\\", expected a boolean\"",
         nullptr, nullptr},
        {"set_player_profile_backup_enabled", R"({})",
         "ERR \"invalid args `enabled` for command `set_player_profile_backup_enabled`: command "
         "set_player_profile_backup_enabled missing required key enabled\"",
         nullptr, nullptr},
        {"set_player_profile_backup_enabled", R"({"enabled":true})", "null", "player_profile_backups_enabled",
         "1"},
        {"set_player_profile_backup_on_connect", R"({"enabled":false})", "null",
         "player_profile_backup_on_connect", "0"},
        {"set_player_profile_backup_on_disconnect", R"({"enabled":false})", "null",
         "player_profile_backup_on_disconnect", "0"},
        {"set_player_profile_cleanup_enabled", R"({"enabled":false})", "null",
         "player_profile_cleanup_enabled", "0"},
        {"set_player_profile_cleanup_enabled", R"({"enabled":false})", "null",
         "player_profile_cleanup_enabled", "0"},
    };
    // 4294967295 is the largest 32-bit unsigned value and is stored; 4294967296, -1, 7.5 and the
    // string "7" are refused while decoding. The interval accepts larger numbers:
    // 9223372036854775808 is 2^63, one more than a signed 64-bit database integer can hold, so it
    // passes decoding and fails only when bound. The last case repeats the one before it, because
    // saving the value already stored must succeed too.
    for (const auto& c : cases) {
        EXPECT_EQ(db.call(c.command, c.payload), c.reply) << c.command << " " << c.payload;
        // Error cases carry null pointers here, which must not reach the string concatenation or
        // the comparison.
        if (c.column)
            EXPECT_EQ(db.sql(std::string("SELECT ") + c.column + " FROM backup_settings"), c.stored)
                << c.command;
    }
    // The refused values came after the largest accepted one, so this shows that none of them
    // replaced it.
    EXPECT_EQ(db.sql("SELECT player_profile_retention_days FROM backup_settings"), "4294967295");

    // The column holds 0 or 1, but the page receives a JSON boolean.
    EXPECT_EQ(db.call("get_player_profile_backup_enabled"), "true");
    EXPECT_EQ(db.call("get_player_profile_backup_on_connect_setting"), "false");
    EXPECT_EQ(db.call("get_player_profile_backup_on_disconnect_setting"), "false");
    const Json before = Json::parse(db.call("get_player_profile_backup_settings"));
    EXPECT_EQ(db.call("set_player_profile_backup_periodic", R"({"enabled":true})"), "null");
    Json after = Json::parse(db.call("get_player_profile_backup_settings"));
    EXPECT_EQ(after["player_profile_backup_periodic"], true);
    // Putting the one changed field back and comparing everything shows that the setter touched no
    // other column. It relies on the periodic option being off in a fresh database.
    after["player_profile_backup_periodic"] = false;
    EXPECT_EQ(after, before);

    // Without the row nothing can be stored, and the setters say so.
    LogCapture log("commands::settings_commands");
    db.run("DELETE FROM backup_settings");
    // An update that matches no row is not an SQL error, so the setter has to notice it by itself
    // instead of replying null.
    EXPECT_EQ(db.call("set_player_profile_backup_on_disconnect", R"({"enabled":true})"),
              R"(ERR "Query returned no rows")");
    EXPECT_TRUE(log.contains("[SETTINGS] Failed to set backup on disconnect: Query returned no rows"));
    EXPECT_EQ(db.call("set_player_profile_backup_interval", R"({"minutes":5})"),
              R"(ERR "Query returned no rows")");
    EXPECT_EQ(db.call("get_player_profile_backup_on_connect_setting"), R"(ERR "Query returned no rows")");
    // The command that reads all the settings adds its own context to the error, while the single
    // getters pass on the bare text.
    EXPECT_EQ(db.call("get_player_profile_backup_settings"),
              R"(ERR "Failed to get backup settings: Query returned no rows")");
}

TEST(DatabaseCommands, APoisonedConnectionIsReportedByEveryCommand) {
    CommandDb db;
    LogCapture log("commands::settings_commands");
    // Leaves the lock in the state it has after a task failed while holding it. sql() and run()
    // take this same lock, so from here on the test checks only replies and log lines.
    db.shared->poison_for_test();
    const std::string poisoned = R"(ERR "Database lock error: poisoned lock: another task failed inside")";
    EXPECT_EQ(db.call("get_all_app_settings"), poisoned);
    EXPECT_EQ(db.call("set_player_profile_backup_enabled", R"({"enabled":true})"), poisoned);
    // No profile `p` exists, yet the reply is the lock error, so the lock is taken before the
    // profile can matter.
    EXPECT_EQ(db.call("get_startup_settings", R"({"profileUuid":"p"})"), poisoned);
    EXPECT_EQ(
        db.call("check_update_before_start_conflict", R"({"profileUuid":"p","source":"startup_settings"})"),
        poisoned);
    EXPECT_TRUE(log.contains("[SETTINGS] Database lock error: poisoned lock: another task failed inside"));
    // The defaults need no connection, so this command still answers.
    EXPECT_EQ(db.call("get_default_server_shutdown_settings").rfind("{\"check_players_online\":true", 0), 0u);
}

TEST(DatabaseCommands, StartupSettings) {
    CommandDb db;
    // The log lines name the profile by looking up this row, hence `One (p1)` below. For a uuid
    // without a row the name is `Unknown`.
    db.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'One', '/one', 't')");
    LogCapture log("commands::startup_settings_commands");
    // A known profile without saved settings gets null and not a set of defaults.
    EXPECT_EQ(db.call("get_startup_settings", R"({"profileUuid":"p1"})"), "null");
    // The first save creates the row. The option left out of the request counts as false, as both
    // the log line and the stored row show.
    EXPECT_EQ(db.call("update_startup_settings",
                      R"({"profileUuid":"p1","request":{"enabled":true,"delete_mods_before_start":true}})"),
              "null");
    EXPECT_TRUE(
        log.contains("[STARTUP_SETTINGS] [One (p1)] Updating - enabled: true, delete_mods: true, "
                     "update_before_start: false"));
    const Json first = Json::parse(db.call("get_startup_settings", R"({"profileUuid":"p1"})"));
    EXPECT_EQ(first["profile_uuid"], "p1");
    EXPECT_EQ(first["update_before_start"], false);
    // The first save writes one and the same time to both columns, so a later difference means the
    // row has been updated.
    EXPECT_EQ(first["created_at"], first["updated_at"]);
    const std::string created = first["created_at"];
    // The last six characters are the UTC offset, and index 10 is the character right after a date
    // of ten characters such as 2000-01-31.
    EXPECT_EQ(created.substr(created.size() - 6), "+00:00");
    EXPECT_EQ(created[10], 'T');

    EXPECT_EQ(db.call("update_startup_settings", R"({"profileUuid":"p1","request":{"enabled":false,
              "delete_mods_before_start":false,"update_before_start":true}})"),
              "null");
    const Json second = Json::parse(db.call("get_startup_settings", R"({"profileUuid":"p1"})"));
    EXPECT_EQ(second["created_at"], first["created_at"]);
    // The two saves follow each other without a pause, so the stored time must be fine enough to
    // tell them apart.
    EXPECT_NE(second["updated_at"], first["updated_at"]);
    EXPECT_EQ(second["update_before_start"], true);
    // Null is not the same as leaving the option out: a missing option becomes false, an explicit
    // null is refused.
    EXPECT_EQ(
        db.call("update_startup_settings",
                R"({"profileUuid":"p1","request":{"enabled":true,"delete_mods_before_start":true,
                      "update_before_start":null}})"),
        "ERR \"invalid args `request` for command `update_startup_settings`: invalid type: null, expected a "
        "boolean\"");

    // `source` is the side that asks, and the other side is the one examined. Asked for automated
    // restarts, the check finds the option on in the start-up settings. The conflict is a normal
    // reply with a message, not an error.
    EXPECT_EQ(
        db.call("check_update_before_start_conflict",
                R"({"profileUuid":"p1","source":"automated_restarts"})"),
        R"("'Update Before Start' is already enabled in Startup Settings for this profile. Please disable it there first.")");
    // The option is on in the start-up settings themselves, which is no conflict for the side that
    // asks.
    EXPECT_EQ(
        db.call("check_update_before_start_conflict", R"({"profileUuid":"p1","source":"startup_settings"})"),
        "null");
    // The source is compared exactly, including upper and lower case.
    EXPECT_EQ(
        db.call("check_update_before_start_conflict", R"({"profileUuid":"p1","source":"Startup_Settings"})"),
        R"(ERR "Invalid source: Startup_Settings")");

    // A disabled automated restart with its own option on still blocks the save; nothing is written.
    db.run(
        "UPDATE startup_settings SET update_before_start = 0;"
        "INSERT INTO automated_restarts (profile_uuid, enabled, restart_time, update_before_start) "
        "VALUES ('p1', 0, '04:00', 1)");
    // The whole row is compared as text, so even a changed `updated_at` in the refused save would
    // be seen.
    const std::string row = db.sql("SELECT * FROM startup_settings");
    EXPECT_EQ(
        db.call("update_startup_settings", R"({"profileUuid":"p1","request":{"enabled":true,
              "delete_mods_before_start":false,"update_before_start":true}})"),
        R"(ERR "Cannot enable 'Update Before Start' in startup settings while it is already enabled in automated restarts for this profile. Please disable it in automated restarts first.")");
    EXPECT_EQ(db.sql("SELECT * FROM startup_settings"), row);
    // The same save without the option goes through, so the restart's setting blocks only a
    // request that would turn it on.
    EXPECT_EQ(db.call("update_startup_settings", R"({"profileUuid":"p1","request":{"enabled":true,
              "delete_mods_before_start":false}})"),
              "null");
    // The question that was answered with null earlier now reports a conflict, although the
    // restart itself is disabled.
    EXPECT_EQ(
        db.call("check_update_before_start_conflict", R"({"profileUuid":"p1","source":"startup_settings"})"),
        R"("'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it there first.")");

    EXPECT_EQ(db.call("delete_startup_settings", R"({"profileUuid":"p1"})"), "null");
    EXPECT_EQ(db.call("get_startup_settings", R"({"profileUuid":"p1"})"), "null");
    // Deleting for a profile that does not exist also succeeds, and it is logged like any other
    // deletion.
    EXPECT_EQ(db.call("delete_startup_settings", R"({"profileUuid":"ghost"})"), "null");
    EXPECT_TRUE(log.contains("[STARTUP_SETTINGS] [Unknown (ghost)] Deleting startup settings"));
    EXPECT_TRUE(log.contains("[STARTUP_SETTINGS] [Unknown (ghost)] Successfully deleted startup settings"));
}

TEST(DatabaseCommands, DeleteModCacheFolder) {
    using commands::startup_settings_commands::delete_mod_cache_folder;
    TempDir install;
    // A missing folder is a success with the value false, so a caller can tell nothing to delete
    // from a failure.
    auto none = delete_mod_cache_folder(install.path());
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);

    // Two folders on this path have the same name. Only the inner one, below Win64, is the cache;
    // the outer one holds the whole tree.
    const auto cache = install.path() / "ShooterGame" / "Binaries" / "Win64" / "ShooterGame";
    // A file two levels down makes sure that the deletion works on a folder that is not empty.
    std::filesystem::create_directories(cache / "Mods" / "123");
    std::ofstream(cache / "Mods" / "123" / "data.bin") << "x";
    auto deleted = delete_mod_cache_folder(install.path());
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    EXPECT_TRUE(*deleted);
    EXPECT_FALSE(std::filesystem::exists(cache));
    // Only the cache folder goes and its parent stays. The next step needs that parent to create a
    // file in the cache's place.
    EXPECT_TRUE(std::filesystem::exists(cache.parent_path()));

    std::ofstream(cache) << "a file in its place";
    auto refused = delete_mod_cache_folder(install.path());
    ASSERT_FALSE(refused.ok());
    // A plain file at that path is refused and left alone. The number and wording are those of
    // Linux for ENOTDIR.
    EXPECT_EQ(refused.error(), "Failed to delete mod cache folder: Not a directory (os error 20)");
    EXPECT_TRUE(std::filesystem::exists(cache));
}

}  // namespace
}  // namespace vam::test
