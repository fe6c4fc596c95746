// Applying scheduled config changes on a real database file with its write queue and a set clock:
// the staging INI files and DynamicConfig.txt written, the values before them recorded once, the
// history rows and pushed events, the outcome with its back-off, the live refresh over RCON against
// fake game servers, and the history commands.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/config_scheduler_commands.hpp"
#include "rcon_fixture.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/config_scheduler_service/config_files.hpp"

namespace vam {
namespace {

using testing::eventually;
// The set clock's reading in seconds, which the due times in these tests are offsets from: an
// interval of 30 without a unit means minutes, so 30 * 60 gives kApplyNow + 1800, and a change
// that failed on its targets is due again at kApplyNow + 300.
constexpr std::int64_t kApplyNow = 1'780'000'000;
const std::string kApplyNowText = std::to_string(kApplyNow);

// Fixture that wires a ConfigSchedulerService to a real database, a temporary directory and a
// fixed clock. Tests insert a change row with raw SQL, run it through the application's commands,
// then compare files, table rows, log lines and pushed events. Derived fixtures swap the console
// through console().
class ConfigApply : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        db_manager = queued_db_manager();
        ASSERT_TRUE(db_manager);
        // console() is called here and not in a constructor, so the override of a derived fixture
        // is reached and that fixture's members already exist.
        service = std::make_shared<ConfigSchedulerService>(app, db_manager, markers, console());
        // The clock is set before the service is handed to the state, so a command that reaches it
        // there reads the fixed time.
        service->clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kApplyNow));
        };
        // Files of global groups are written below this directory, as
        // file_hosting_global/<group>/DynamicConfig.txt.
        service->working_dir = files.path();
        state->manage(service);
        capture("config_change_event");
    }
    virtual std::shared_ptr<ConfigSchedulerConsole> console() {
        return std::make_shared<commands::ConfigSchedulerRconConsole>(app);
    }

    // An installation with the server executable (no server runs), known as profile `uuid`.
    std::filesystem::path installed(const std::string& uuid) {
        // Each uuid gets a directory of its own. No staging file is made: a test that needs old
        // values writes one first, otherwise applying the change creates it.
        const auto install = files / uuid;
        testing::write_file(install / "ShooterGame/Binaries/Win64/ArkAscendedServer.exe", "MZ");
        add_profile(uuid, uuid, install.string(), "t-" + uuid);
        return install;
    }
    static std::filesystem::path staging(const std::filesystem::path& install) {
        return install / "ShooterGame/Saved/Config/WindowsServer/staging_configs/GameUserSettings.ini";
    }
    // Inserts a change and returns its id. `columns` is empty or begins with a comma; `values`
    // must start with config_type, section, key, value, schedule_type and schedule_value in that
    // order, followed by the extra columns in theirs. The name is fixed to X, which the expected
    // log lines and errors quote.
    std::int64_t add(const std::string& columns, const std::string& values) {
        exec(
            "INSERT INTO config_scheduled_changes (name, created_at, updated_at, config_type, section, key, "
            "value, schedule_type, schedule_value" +
            columns + ") VALUES ('X', 1, 1, " + values + ")");
        return std::stoll(sql("SELECT MAX(id) FROM config_scheduled_changes"));
    }
    // XPMultiplier=2 and DifficultyOffset=1 in GameUserSettings.ini's [ServerSettings] on u1 and u2.
    std::int64_t two_entry_change() {
        // The section, key and value columns stay empty because the entries come from
        // config_entries. XPMultiplier is listed first, which decides the order of the pushed
        // events.
        return add(", profile_uuids, config_entries",
                   "'game_user_settings', NULL, '', '', 'interval', '{\"interval\":30}', '[\"u1\",\"u2\"]', "
                   "'[{\"section\":\"ServerSettings\",\"key\":\"XPMultiplier\",\"value\":\"2\"},"
                   "{\"section\":\"ServerSettings\",\"key\":\"DifficultyOffset\",\"value\":\"1\"}]'");
    }
    // A change of GameUserSettings.ini's [ServerSettings] on the listed profiles.
    std::int64_t ini_change(const std::string& uuids, const std::string& key, const std::string& value,
                            const std::string& columns = "", const std::string& values = "") {
        // `columns` and `values` are either both empty or both begin with a comma and match in
        // order, for example ", is_multikey" with ", 1". Texts are placed between single quotes as
        // they are, so they must not contain one.
        return add(", profile_uuids" + columns, "'game_user_settings', 'ServerSettings', '" + key + "', '" +
                                                    value + "', 'interval', '{\"interval\":30}', '" + uuids +
                                                    "'" + values);
    }
    std::string apply_error(std::int64_t id) {
        return error_of("apply_config_change_now", {{"change_id", id}});
    }
    // The command has no result to return, so success is the JSON text null.
    void apply(std::int64_t id) {
        EXPECT_EQ(body_ok("apply_config_change_now", {{"change_id", id}}), "null");
    }
    // A change that no target took is answered as a failure, after it is backed off as for the loop.
    void apply_fails(std::int64_t id) {
        EXPECT_EQ(apply_error(id), "Failed to apply change 'X' to any target");
    }
    // SQL NULL is spelled out as NULL to tell it from an empty text. Sorting by profile, key and
    // action makes the comparison independent of the order in which the rows were written.
    std::string history(std::int64_t id) {
        return sql(
            "SELECT profile_uuid, action, IFNULL(section, 'NULL'), key, IFNULL(old_value, 'NULL'), "
            "IFNULL(new_value, 'NULL'), IFNULL(error_message, 'NULL') FROM config_scheduler_history "
            "WHERE scheduled_change_id = " +
            std::to_string(id) + " ORDER BY profile_uuid, key, action");
    }
    // History rows can land after the command has answered, so they are polled for. The count must
    // be exactly n: with too many rows this also ends in false. Call it before reading history().
    bool history_rows(std::int64_t id, long n) {
        return eventually([&] {
            return sql("SELECT COUNT(*) FROM config_scheduler_history WHERE scheduled_change_id = " +
                       std::to_string(id)) == std::to_string(n);
        });
    }
    std::string row(std::int64_t id, const std::string& columns) {
        return sql("SELECT " + columns + " FROM config_scheduled_changes WHERE id = " + std::to_string(id));
    }
    // Counts captured lines equal to the whole text. Where a message ends in a part that varies,
    // the tests use log.contains with its fixed beginning.
    long count(const std::string& line) {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }

    testing::TempDir files{"config-apply"};
    test::LogCapture log{"services::config_scheduler_service"};
    MarkerManager markers;
    std::shared_ptr<database::DatabaseManager> db_manager;
    std::shared_ptr<ConfigSchedulerService> service;
};

// Runs one change twice. The first run covers file formats, recorded values, history and events;
// the second shows that values already recorded are kept when the target list changes.
TEST_F(ConfigApply, TwoEntriesOnTwoServersAreRecordedReportedAndWritten) {
    const auto one = installed("u1");
    const auto two = installed("u2");
    // The section is followed by a blank line and another section, so the missing key has to go
    // after MaxPlayers=70, before the blank line, and not at the end of the file.
    testing::write_file(staging(one),
                        "[ServerSettings]\r\nXPMultiplier=1\r\nMaxPlayers=70\r\n\r\n[SessionSettings]\r\n");
    // This file starts with a byte-order mark and has no final line end. The added key becomes the
    // last line, again without a line end.
    testing::write_file(staging(two), "\xEF\xBB\xBF[ServerSettings]\nXPMultiplier=1");
    const auto id = two_entry_change();
    apply(id);

    EXPECT_EQ(test::slurp(staging(one)),
              "[ServerSettings]\r\nXPMultiplier=2\r\nMaxPlayers=70\r\nDifficultyOffset=1\r\n\r\n"
              "[SessionSettings]\r\n")
        << "a CR LF file stays CR LF, with its final line end";
    EXPECT_EQ(test::slurp(staging(two)), "\xEF\xBB\xBF[ServerSettings]\nXPMultiplier=2\nDifficultyOffset=1")
        << "the file with a byte-order mark is edited in place and keeps it";
    // Compared as parsed JSON, so the order of members does not matter. A null says the key was
    // absent before the change, which a revert needs to know to remove the key instead of writing
    // a value.
    EXPECT_EQ(*json_parse_value(row(id, "original_values")),
              *json_parse_value(R"({"u1":{"XPMultiplier":"1","DifficultyOffset":null},)"
                                R"("u2":{"XPMultiplier":"1","DifficultyOffset":null}})"));
    EXPECT_EQ(row(id, "is_currently_applied, original_values_captured, next_apply_at, last_applied_at"),
              "1|1|" + std::to_string(kApplyNow + 1800) + "|" + kApplyNowText);
    // Two entries on two servers give four rows.
    ASSERT_TRUE(history_rows(id, 4));
    EXPECT_EQ(history(id),
              "u1|applied|ServerSettings|DifficultyOffset|NULL|1|NULL\n"
              "u1|applied|ServerSettings|XPMultiplier|1|2|NULL\n"
              "u2|applied|ServerSettings|DifficultyOffset|NULL|1|NULL\n"
              "u2|applied|ServerSettings|XPMultiplier|1|2|NULL");
    const auto pushed = event_texts("config_change_event");
    ASSERT_EQ(pushed.size(), 4u);
    // Events follow the order of targets and entries, so the first is u1 with XPMultiplier, while
    // history() sorts DifficultyOffset before it.
    EXPECT_EQ(pushed[0], R"({"change_id":)" + std::to_string(id) +
                             R"(,"change_name":"X","profile_uuid":"u1","action":"applied",)"
                             R"("config_type":"game_user_settings","key":"XPMultiplier","old_value":"1",)"
                             R"("new_value":"2","error_message":null})");
    EXPECT_EQ(
        count("[CONFIG_SCHEDULER] Applied change 'X' to server u2 | Config: game_user_settings | Section: "
              "[ServerSettings] | Key: DifficultyOffset | Old: '<not set>' -> New: '1'"),
        1);

    // A second run reports the recorded values and keeps them; a target new to the change is added.
    const auto three = installed("u3");
    testing::write_file(staging(three), "[ServerSettings]\nXPMultiplier=3");
    // u2 leaves the target list and u3 joins it. The record of u2 must survive, since its file
    // still holds the changed values.
    exec("UPDATE config_scheduled_changes SET profile_uuids = '[\"u1\",\"u3\"]' WHERE id = " +
         std::to_string(id));
    // The file of u1 already holds XPMultiplier=2 by now. Recording it again would replace the
    // true original 1 with 2, and a later revert would restore nothing.
    apply(id);
    EXPECT_EQ(*json_parse_value(row(id, "original_values")),
              *json_parse_value(R"({"u1":{"XPMultiplier":"1","DifficultyOffset":null},)"
                                R"("u2":{"XPMultiplier":"1","DifficultyOffset":null},)"
                                R"("u3":{"XPMultiplier":"3","DifficultyOffset":null}})"));
    ASSERT_TRUE(history_rows(id, 8));
    // The three rows are u1 and u2 from the first run and u1 from the second, which reports the
    // recorded 1 and not the 2 found in the file. The row of u3 has the old value 3.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduler_history WHERE old_value = '1' AND new_value = '2'"),
              "3");
}

// Covers a multi-key entry that is applied, then entries refused at three different stages, each
// of which must leave the files as they were.
TEST_F(ConfigApply, MultiKeyAndRefusedEntriesAreReportedAndLeaveTheFile) {
    const auto install = installed("u1");
    testing::write_file(staging(install), "[ServerSettings]\nK=1\nK=2");
    // A pair with a match rewrites the line holding that value, so K=1 becomes K=5. A pair without
    // one adds a line, K=9. The line K=2 matches neither and stays.
    const auto pairs =
        ini_change("[\"u1\"]", "K", R"([{"match":"1","value":"5"},{"value":"9"}])", ", is_multikey", ", 1");
    apply(pairs);
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nK=5\nK=2\nK=9");
    // The record holds the pairs as a JSON text inside the JSON, not the old lines of the file. A
    // revert works by swapping the two sides of each pair.
    EXPECT_EQ(row(pairs, "original_values"),
              R"({"u1":{"K":"[{\"match\":\"1\",\"value\":\"5\"},{\"value\":\"9\"}]"}})")
        << "a multi-key entry records its own pairs";

    const std::string before = test::slurp(staging(install));
    const auto bare = installed("u2");  // no staging file yet: the new section is its first line
    struct Refused {
        std::int64_t id;
        std::string error_start;
    };
    // The cases are a pair without a value, which fails to parse; an empty section name, which the
    // check of the new content rejects before writing; and a config type that does not exist.
    const Refused refused[] = {
        {ini_change("[\"u1\"]", "K", R"([{"match":"1"}])", ", is_multikey", ", 1"),
         "Failed to parse multikey pairs: "},
        {add(", profile_uuids",
             "'game_user_settings', '', 'K', '3', 'interval', '{\"interval\":30}', '[\"u2\"]'"),
         "Failed to write INI file: Content validation failed: Empty section name at line 1 - original "
         "unchanged"},
        {add(", profile_uuids", "'other', 'S', 'K', '3', 'interval', '{\"interval\":30}', '[\"u1\"]'"),
         "Unknown config type: other"},
    };
    for (const auto& r : refused) {
        apply_fails(r.id);
        EXPECT_EQ(test::slurp(staging(install)), before) << r.error_start;
        EXPECT_FALSE(std::filesystem::exists(staging(bare))) << r.error_start;
        ASSERT_TRUE(history_rows(r.id, 1));
        // Only the beginning of the message is compared, because the parser's own text may follow
        // it.
        EXPECT_EQ(sql("SELECT action, substr(error_message, 1, " + std::to_string(r.error_start.size()) +
                      ") FROM config_scheduler_history WHERE scheduled_change_id = " + std::to_string(r.id)),
                  "failed|" + r.error_start);
        // 300 seconds is the back-off. The 30 minute interval of the change would have given 1800.
        EXPECT_EQ(row(r.id, "is_currently_applied, next_apply_at"), "0|" + std::to_string(kApplyNow + 300))
            << "every entry failed: backed off";
    }
}

// Separates three outcomes: no usable target backs the change off, one usable target out of two
// counts as success, and a failure to store the old values ends the run without a back-off.
TEST_F(ConfigApply, TargetsThatCannotBeUsedBackOffOrStop) {
    installed("u1");
    // The profile exists in the database, but its directory is never created, so the server counts
    // as not installed.
    add_profile("gone", "gone", (files / "missing").string(), "t-gone");
    // No target at all.
    const auto none = ini_change("[]", "XPMultiplier", "2");
    // An empty target list is handled like a list whose targets all failed: an error, a back-off
    // and no applied mark.
    apply_fails(none);
    EXPECT_EQ(count("[CONFIG_SCHEDULER] All targets failed for change 'X' (id=" + std::to_string(none) +
                    "), backing off until " + std::to_string(kApplyNow + 300)),
              1);
    EXPECT_EQ(row(none, "is_currently_applied, next_apply_at"), "0|" + std::to_string(kApplyNow + 300));

    // A profile without its server: a failed row without an event; the other target is applied.
    const auto mixed = ini_change("[\"gone\",\"u1\"]", "XPMultiplier", "2");
    // One target that takes the change is enough for the command to succeed.
    apply(mixed);
    ASSERT_TRUE(history_rows(mixed, 2));
    EXPECT_EQ(history(mixed), "gone|failed|ServerSettings|XPMultiplier|NULL|NULL|Server not installed at " +
                                  (files / "missing").string() +
                                  "\nu1|applied|ServerSettings|XPMultiplier|NULL|2|NULL");
    EXPECT_EQ(event_texts("config_change_event").size(), 1u);
    // The failed target gets no entry, so a revert has nothing to restore for it.
    EXPECT_EQ(row(mixed, "original_values"), R"({"u1":{"XPMultiplier":null}})");

    // Values that cannot be stored stop the run before any file changes.
    const auto install = installed("u2");
    testing::write_file(staging(install), "[ServerSettings]\nXPMultiplier=1");
    // The trigger makes each update that sets original_values fail for the rest of the test, so it
    // must come after the changes that are meant to succeed.
    exec(
        "CREATE TRIGGER refuse_store BEFORE UPDATE OF original_values ON config_scheduled_changes "
        "BEGIN SELECT RAISE(ABORT, 'store refused'); END");
    const auto refused = ini_change("[\"u2\"]", "XPMultiplier", "2");
    EXPECT_EQ(apply_error(refused), "Failed to update original values: store refused");
    // The old values are stored before the file is written. In the other order a failed store
    // would leave a changed file with no way back.
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nXPMultiplier=1");
    // No due time is set, unlike the 300 second back-off for failed targets.
    EXPECT_EQ(row(refused, "is_currently_applied, next_apply_at"), "0|NULL");

    EXPECT_EQ(apply_error(999), "Failed to get scheduled config change: Query returned no rows");
}

// Compares two one-time changes that differ in auto_revert: without it the change is finished once
// applied, with it the change must stay active until the revert has run.
TEST_F(ConfigApply, OneTimeChangesEndInactiveUnlessTheyRevert) {
    installed("u1");
    const auto once = ini_change("[\"u1\"]", "A", "1");
    // ini_change writes an interval schedule, so the row is turned into a one-time change
    // afterwards. The date is long past, which does not stop the command from applying it.
    exec(
        "UPDATE config_scheduled_changes SET schedule_type = 'one_time', schedule_value = "
        "'{\"datetime\":\"2020-01-01T10:00\"}' WHERE id = " +
        std::to_string(once));
    const auto reverting =
        ini_change("[\"u1\"]", "B", "1", ", auto_revert, revert_schedule_type, revert_schedule_value",
                   ", 1, 'interval', '{\"interval\":2,\"unit\":\"hours\"}'");
    exec(
        "UPDATE config_scheduled_changes SET schedule_type = 'one_time', schedule_value = "
        "'{\"datetime\":\"2020-01-01T10:00\"}' WHERE id = " +
        std::to_string(reverting));
    apply(once);
    apply(reverting);
    // Inactive but still marked as applied: the value remains in the file, and neither an apply
    // nor a revert is due.
    EXPECT_EQ(
        row(once,
            "is_active, is_currently_applied, IFNULL(next_apply_at, 'NULL'), IFNULL(next_revert_at, 'NULL')"),
        "0|1|NULL|NULL");
    // The revert is due 2 hours after the apply, 2 * 3600 = 7200 seconds. It stays active because
    // the loop still has this revert to do.
    EXPECT_EQ(
        row(reverting, "is_active, is_currently_applied, IFNULL(next_apply_at, 'NULL'), next_revert_at"),
        "1|1|NULL|" + std::to_string(kApplyNow + 7200));
}

// Without a console the broadcast's sends fail at once, each logged.
class ConfigApplyNoConsole : public ConfigApply {
  protected:
    // The base SetUp passes this null pointer to the service, which then answers each send with an
    // error instead of reaching a server.
    std::shared_ptr<ConfigSchedulerConsole> console() override { return nullptr; }
};

// A global group has one shared file instead of one per server. The test checks that file, its
// record and history, the broadcast to installed servers, and two changes that are refused
// outright.
TEST_F(ConfigApplyNoConsole, GlobalGroupFileAndBroadcast) {
    installed("u1");
    installed("u2");
    // The directory of u3 has no server executable, so the broadcast counts 2 servers although
    // three profiles exist.
    add_profile("u3", "u3", (files / "bare").string(), "t-u3");
    const auto id = add(", global_group_name, apply_immediately",
                        "'dynamic_config', NULL, 'Rate', '5', 'interval', '{\"interval\":30}', 'G', 1");
    apply(id);
    EXPECT_EQ(test::slurp(files / "file_hosting_global/G/DynamicConfig.txt"), "Rate=5");
    // The group takes the place of a profile uuid under the name global:G, both here and in the
    // history.
    EXPECT_EQ(row(id, "original_values"), R"({"global:G":{"Rate":null}})");
    // One row and one event for the whole group, however many servers are told.
    ASSERT_TRUE(history_rows(id, 1));
    EXPECT_EQ(history(id), "global:G|applied|NULL|Rate|NULL|5|NULL");
    EXPECT_EQ(event_texts("config_change_event").size(), 1u);
    // Polled because the sends may still be running when the command has answered.
    EXPECT_TRUE(eventually([&] {
        return count(
                   "[CONFIG_SCHEDULER] Sending RCON ForceUpdateDynamicConfig to 2 servers for global group "
                   "'G'") == 1 &&
               count(
                   "[CONFIG_SCHEDULER] Failed to send RCON to server u2 for global group 'G' | Error: RCON "
                   "command "
                   "failed: RCON manager not available") == 1;
    }));

    const auto ini =
        add(", global_group_name", "'game_ini', 'S', 'K', '1', 'interval', '{\"interval\":30}', 'G'");
    EXPECT_EQ(
        apply_error(ini),
        "Config type 'game_ini' is not supported for global groups. Only 'dynamic_config' is supported.");
    EXPECT_EQ(row(ini, "IFNULL(next_apply_at, 'NULL'), original_values_captured"), "NULL|0") << "no back-off";
    // Used as a directory name, .. would lead from file_hosting_global back up to the working
    // directory. The last check looks for a file in exactly that place.
    const auto escaping =
        add(", global_group_name", "'dynamic_config', NULL, 'K', '1', 'interval', '{\"interval\":30}', '..'");
    EXPECT_EQ(apply_error(escaping), "Invalid global group name: ..");
    EXPECT_FALSE(std::filesystem::exists(files / "DynamicConfig.txt"));
}

// Waits on fake game servers, one of them silent until the RCON time limit.
class ConfigApplyRcon : public ConfigApply {};

// Applies a DynamicConfig change to a server that answers and to one that does not. The file is
// what makes a change applied; the RCON refresh is only reported.
TEST_F(ConfigApplyRcon, DynamicConfigRefreshedOverRcon) {
    testing::FakeArkServer answering("cfg-rcon");
    testing::FakeArkServer silent("cfg-silent");
    // Written before the start, so the server is silent from its first command.
    silent.write_control({{"rcon_never_answer", true}});
    answering.start();
    silent.start();
    add_profile("a1", "a1", answering.install_path(), "t-a1");
    add_profile("s1", "s1", silent.install_path(), "t-s1");
    for (const auto* uuid : {"a1", "s1"}) {
        // One change per server, so the silent server cannot affect the outcome of the other. The
        // change for a1 is inserted first and has the lowest id.
        const auto id = add(", profile_uuids, apply_immediately",
                            "'dynamic_config', NULL, 'Rate', '5', 'interval', "
                            "'{\"interval\":30}', '[\"" +
                                std::string(uuid) + "\"]', 1");
        apply(id);
        // For s1 too: a refresh that fails neither undoes the file nor backs the change off.
        EXPECT_EQ(row(id, "is_currently_applied"), "1") << uuid;
    }
    EXPECT_EQ(test::slurp(answering.install() / "ShooterGame/Saved/DynamicConfig.txt"), "Rate=5");
    EXPECT_EQ(test::slurp(silent.install() / "ShooterGame/Saved/DynamicConfig.txt"), "Rate=5");
    const auto sent = answering.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ForceUpdateDynamicConfig"), 1);
    EXPECT_EQ(sql("SELECT command, execution_type FROM rcon_command_history WHERE profile_uuid = 'a1'"),
              "ForceUpdateDynamicConfig|config_scheduler");
    EXPECT_EQ(
        count(
            "[CONFIG_SCHEDULER] DynamicConfig applied immediately via RCON on server a1 | Key: Rate | Value: "
            "'5' | RCON Response: 'Server received. But no response!!'"),
        1);
    // Only the fixed beginning is checked, since the text of the RCON error follows the quote.
    EXPECT_TRUE(log.contains(
        "[CONFIG_SCHEDULER] DynamicConfig file updated but RCON apply failed on server s1 | Key: "
        "Rate | RCON Error: '"));

    // The key was the file's only line: the revert leaves the file empty and the server is told again.
    const auto first = std::stoll(sql("SELECT MIN(id) FROM config_scheduled_changes"));
    EXPECT_EQ(body_ok("revert_config_change_now", {{"change_id", first}}), "null");
    const auto reverted = answering.install() / "ShooterGame/Saved/DynamicConfig.txt";
    EXPECT_TRUE(std::filesystem::exists(reverted));
    EXPECT_EQ(test::slurp(reverted), "");
    const auto again = answering.commands();
    // The list of commands is cumulative: one from the apply and one from the revert.
    EXPECT_EQ(std::count(again.begin(), again.end(), "ForceUpdateDynamicConfig"), 2);
}

// Two history rows, one recent and one very old, are enough to tell the filters, the order of rows
// and the pruning limits apart.
TEST_F(ConfigApply, HistoryCommandsFilterAndPrune) {
    installed("u1");
    const auto id = ini_change("[\"u1\"]", "A", "1");
    const auto other = ini_change("[\"u1\"]", "B", "1");
    apply(id);
    apply(other);
    // Both rows must be in the table before their timestamps are rewritten. One arriving later
    // would keep the timestamp it was written with.
    ASSERT_TRUE(history_rows(id, 1) && history_rows(other, 1));
    // The pruning counts from the real time.
    exec("UPDATE config_scheduler_history SET timestamp = CAST(strftime('%s', 'now') AS INTEGER)");
    // 1000 seconds after the start of 1970 is older than any limit in days used here.
    exec("UPDATE config_scheduler_history SET timestamp = 1000 WHERE scheduled_change_id = " +
         std::to_string(other));
    const auto rows = call_ok("get_config_scheduler_history",
                              {{"change_id", id}, {"action", "applied"}, {"limit", 10}, {"offset", 0}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["key"], "A");
    EXPECT_EQ(rows[0]["profile_uuid"], "u1");
    EXPECT_EQ(call_ok("get_config_scheduler_history", {{"action", "reverted"}}).size(), 0u);
    EXPECT_EQ(call_ok("get_config_scheduler_history", Json::object()).size(), 2u);
    // With a limit of 1 the row for A is returned, so the newest row comes first. Matching the raw
    // text also pins the names and order of the members.
    EXPECT_THAT(body_ok("get_config_scheduler_history", {{"limit", 1}}),
                ::testing::MatchesRegex(
                    R"(\[\{"id":[0-9]+,"scheduled_change_id":[0-9]+,"scheduled_change_name":"X",)"
                    R"("profile_uuid":"u1","action":"applied","config_type":"game_user_settings",)"
                    R"("section":"ServerSettings","key":"A","old_value":null,"new_value":"1",)"
                    R"("error_message":null,"timestamp":[0-9]+\}\])"));

    EXPECT_EQ(error_of("delete_old_config_scheduler_history", {{"days", -1}}), "Days must not be negative");
    // INT64_MAX / 1000 still fits as a number of days, but multiplied by the 86400 seconds of a
    // day it would overflow. It has to be refused before anything is deleted, as the count of 2
    // below confirms.
    EXPECT_EQ(error_of("delete_old_config_scheduler_history", {{"days", INT64_MAX / 1000}}),
              "Days value out of range");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduler_history"), "2");
    // The answer is the number of deleted rows. Only the row with timestamp 1000 is older than 30
    // days.
    EXPECT_EQ(body_ok("delete_old_config_scheduler_history", {{"days", 30}}), "1");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduler_history"), "1");
    // "Clear" keeps no days: the row written this second goes too.
    EXPECT_EQ(body_ok("delete_old_config_scheduler_history", {{"days", 0}}), "1");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduler_history"), "0");
}

// Adds the revert command to the fixture. A null answer means no error, not that something was
// restored: a change with nothing recorded is answered in the same way.
class ConfigRevert : public ConfigApply {
  protected:
    void revert(std::int64_t id) {
        EXPECT_EQ(body_ok("revert_config_change_now", {{"change_id", id}}), "null");
    }
};

// Applies and reverts a change on two servers and expects the files byte for byte as before, then
// reverts a change that was never applied.
TEST_F(ConfigRevert, RecordedValuesComeBackAndKeysThatHadNoneGo) {
    const auto one = installed("u1");
    const auto two = installed("u2");
    // Without a final line end, so the comparison also shows that the round trip does not add one.
    const std::string before_one = "[ServerSettings]\nXPMultiplier=1\nMaxPlayers=70\n\n[SessionSettings]";
    const std::string before_two = "[ServerSettings]\nXPMultiplier=1";
    testing::write_file(staging(one), before_one);
    testing::write_file(staging(two), before_two);
    const auto id = two_entry_change();
    apply(id);
    const auto recorded = row(id, "original_values");
    revert(id);
    EXPECT_EQ(test::slurp(staging(one)), before_one);
    EXPECT_EQ(test::slurp(staging(two)), before_two);
    EXPECT_EQ(
        count("[CONFIG_SCHEDULER] Reverted change 'X' on server u1 | Key: DifficultyOffset | Restored: '<key "
              "removed>'"),
        1);
    // Four rows from the apply and four from the revert.
    ASSERT_TRUE(history_rows(id, 8));
    // In a reverted row the sides are turned round: the old value is what the change had set, the
    // new value is what came back, and NULL stands for a removed key.
    EXPECT_EQ(
        sql("SELECT profile_uuid, key, old_value, IFNULL(new_value, 'NULL') FROM config_scheduler_history "
            "WHERE action = 'reverted' ORDER BY profile_uuid, key"),
        "u1|DifficultyOffset|1|NULL\nu1|XPMultiplier|2|1\nu2|DifficultyOffset|1|NULL\nu2|XPMultiplier|2|1");
    EXPECT_EQ(event_texts("config_change_event").size(), 8u);
    // The revert clears the applied mark but keeps the recorded values and the due time set by the
    // apply, so the interval goes on as planned.
    EXPECT_EQ(row(id, "is_currently_applied, IFNULL(next_revert_at, 'NULL'), next_apply_at, original_values"),
              "0|NULL|" + std::to_string(kApplyNow + 1800) + "|" + recorded);

    // Never applied: nothing recorded, nothing done.
    const auto fresh = ini_change("[\"u1\"]", "A", "1");
    // A copy of the whole row, to show that the revert without a record changes no column at all.
    const auto untouched = row(fresh, "*");
    revert(fresh);
    EXPECT_EQ(count("[CONFIG_SCHEDULER] No original values found for change 'X', cannot revert"), 1);
    EXPECT_EQ(row(fresh, "*"), untouched);
    EXPECT_EQ(error_of("revert_config_change_now", {{"change_id", 999}}),
              "Failed to get scheduled config change: Query returned no rows");
}

// The pair from 1 to 5 is run from 5 to 1, and the pair that added 9 now removes that line. K=2
// was never matched and keeps its place.
TEST_F(ConfigRevert, MultiKeyPairsAreTurnedRound) {
    const auto install = installed("u1");
    testing::write_file(staging(install), "[ServerSettings]\nK=1\nK=2");
    const auto id =
        ini_change("[\"u1\"]", "K", R"([{"match":"1","value":"5"},{"value":"9"}])", ", is_multikey", ", 1");
    apply(id);
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nK=5\nK=2\nK=9");
    revert(id);
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nK=1\nK=2");
}

// The values were recorded under the group name Old and the change now names New. The single
// recorded group is used as the source, and the file of the new name is written.
TEST_F(ConfigRevert, GlobalGroupRecordedUnderAnotherName) {
    const auto id =
        add(", global_group_name, original_values, original_values_captured, is_currently_applied",
            "'dynamic_config', NULL, 'Rate', '5', 'interval', '{\"interval\":30}', 'New', "
            "'{\"global:Old\":{\"Rate\":\"3\",\"Gone\":null}}', 1, 1");
    // Three entries for three cases: Rate has a recorded value to restore, Gone has a recorded
    // null and is removed, and Later has no record and is skipped with a log line.
    exec(
        "UPDATE config_scheduled_changes SET config_entries = '[{\"key\":\"Rate\",\"value\":\"5\"},"
        "{\"key\":\"Gone\",\"value\":\"1\"},{\"key\":\"Later\",\"value\":\"1\"}]' WHERE id = " +
        std::to_string(id));
    revert(id);
    EXPECT_EQ(count("[CONFIG_SCHEDULER] Original values found under different global group key (expected "
                    "'global:New', found [\"global:Old\"]). Using fallback."),
              1);
    EXPECT_EQ(test::slurp(files / "file_hosting_global/New/DynamicConfig.txt"), "Rate=3");
    EXPECT_EQ(
        count("[CONFIG_SCHEDULER] No original value stored for key 'Later' on global:New, skipping revert"),
        1);
    ASSERT_TRUE(history_rows(id, 2));
    // The file of New did not exist before, so the old values 5 and 1 come from the entries of the
    // change. The skipped key Later gets no row.
    EXPECT_EQ(history(id),
              "global:New|reverted|NULL|Gone|1|NULL|NULL\nglobal:New|reverted|NULL|Rate|5|3|NULL");
    EXPECT_EQ(row(id, "is_currently_applied"), "0");
}

// The profiles u1 and u2 are never added, so the revert fails on both targets. The change must
// stay applied and get a new revert time, or its revert would be lost.
TEST_F(ConfigRevert, DeletedServersRescheduleTheRevert) {
    struct Case {
        const char* what;
        std::string revert_schedule;
    };
    // Neither schedule can give a time in the future, so both cases fall back to one hour after
    // the set clock.
    const Case cases[] = {
        {"no revert schedule", ""},
        {"a one-time revert in the past",
         "revert_schedule_type = 'one_time', revert_schedule_value = '{\"datetime\":\"2020-01-01T10:00\"}'"},
    };
    for (const auto& c : cases) {
        // The row is inserted as if already applied, with recorded values for both servers, so no
        // installation is needed. The extra columns and their values must stay in the same order.
        const auto id =
            ini_change("[\"u1\",\"u2\"]", "A", "1",
                       ", original_values, original_values_captured, is_currently_applied, auto_revert",
                       ", '{\"u1\":{\"A\":null},\"u2\":{\"A\":\"0\"}}', 1, 1, 1");
        if (!c.revert_schedule.empty())
            exec("UPDATE config_scheduled_changes SET " + c.revert_schedule +
                 " WHERE id = " + std::to_string(id));
        EXPECT_EQ(error_of("revert_config_change_now", {{"change_id", id}}),
                  "Failed to revert change 'X' on any target")
            << c.what;
        ASSERT_TRUE(history_rows(id, 2)) << c.what;
        EXPECT_EQ(history(id),
                  "u1|failed|ServerSettings|A|NULL|NULL|Profile not found\n"
                  "u2|failed|ServerSettings|A|NULL|NULL|Profile not found")
            << c.what;
        EXPECT_EQ(count("[CONFIG_SCHEDULER] All targets failed reverting change 'X' (id=" +
                        std::to_string(id) + "), rescheduling revert to " + std::to_string(kApplyNow + 3600)),
                  1)
            << c.what;
        // Still marked as applied, so the revert is tried again at that time.
        EXPECT_EQ(row(id, "is_currently_applied, next_revert_at"), "1|" + std::to_string(kApplyNow + 3600))
            << c.what;
    }
    EXPECT_TRUE(event_texts("config_change_event").empty());
}

// Drives the loop one pass at a time with a clock the test moves, to check the exact second at
// which the revert becomes due.
TEST_F(ConfigRevert, TheLoopAppliesAOneTimeChangeAndRevertsItWhenDue) {
    const auto install = installed("u1");
    testing::write_file(staging(install), "[ServerSettings]\nA=0");
    // Atomic because the service may read the clock on another thread while the test sets it.
    std::atomic<std::int64_t> now{kApplyNow};
    service->clock = [&] { return std::chrono::system_clock::time_point(std::chrono::seconds(now.load())); };
    // No next_apply_at is given: the first pass finds the change due from its past date. The
    // revert interval of 1 is one minute, hence kApplyNow + 60.
    const auto id =
        add(", profile_uuids, auto_revert, revert_schedule_type, revert_schedule_value",
            "'game_user_settings', 'ServerSettings', 'A', '1', 'one_time', "
            "'{\"datetime\":\"2020-01-01T10:00\"}', '[\"u1\"]', 1, 'interval', '{\"interval\":1}'");
    auto pass = [&] { EXPECT_TRUE(block_on(service->process_scheduled_changes()).ok()); };
    pass();
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nA=1");
    EXPECT_EQ(row(id, "is_active, is_currently_applied, next_revert_at"),
              "1|1|" + std::to_string(kApplyNow + 60));
    // One second early the change stays applied. At exactly kApplyNow + 60 the revert runs, so the
    // due time itself is included.
    now = kApplyNow + 59;
    pass();
    EXPECT_EQ(row(id, "is_currently_applied"), "1");
    now = kApplyNow + 60;
    pass();
    EXPECT_EQ(test::slurp(staging(install)), "[ServerSettings]\nA=0");
    // With its revert done, the one-time change has nothing left to do and becomes inactive.
    EXPECT_EQ(row(id, "is_active, is_currently_applied"), "0|0");
}

// A console that holds each command until the test lets it go.
class ConfigHeldConsole : public ConfigSchedulerConsole {
  public:
    // The counter goes up before the wait, so a test that sees it knows the command is being held
    // here. After the release each call reports success with the response ok.
    [[nodiscard]] awaitable<Result<std::optional<ConsoleOutcome>>> run_on_server(std::string,
                                                                                 std::string) override {
        ++entered;
        co_await blocking([this] { go.wait(); });
        co_return std::optional<ConsoleOutcome>{ConsoleOutcome{true, "ok", std::nullopt}};
    }
    std::atomic<int> entered{0};
    // Must be declared before `go`, whose initialiser takes the future from it. It can be
    // fulfilled only once; as the future is shared, later calls then pass without waiting.
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
};

class ConfigApplyHeld : public ConfigApply {
  protected:
    std::shared_ptr<ConfigSchedulerConsole> console() override { return held; }
    // Created with the fixture, before SetUp asks for the console, so the service and the test
    // share one object.
    std::shared_ptr<ConfigHeldConsole> held = std::make_shared<ConfigHeldConsole>();
};

// The command is held in the middle of applying a change while a pass of the loop runs. The change
// is due and not yet marked as applied, so only the service's knowledge that it is being worked on
// keeps the loop from applying it a second time.
TEST_F(ConfigApplyHeld, TheLoopPassesOverAChangeTheCommandIsApplying) {
    installed("u1");
    // Due 5 seconds before the set clock, so the loop would pick it up if the command were not
    // busy with it.
    const auto id =
        add(", profile_uuids, apply_immediately, next_apply_at",
            "'dynamic_config', NULL, 'Rate', '5', 'interval', '{\"interval\":30}', '[\"u1\"]', 1, " +
                std::to_string(kApplyNow - 5));
    // On its own thread, since the command does not return until the console is released.
    std::thread command([&] { apply(id); });
    // The pass may start only once the command is inside the console; earlier, the loop could take
    // the change first.
    ASSERT_TRUE(eventually([&] { return held->entered == 1; }));
    // The console is still held here, so this pass has to end without waiting for the command.
    auto pass = block_on(service->process_scheduled_changes());
    EXPECT_TRUE(pass.ok()) << pass.error();
    EXPECT_FALSE(log.contains("[CONFIG_SCHEDULER] Applying scheduled change: X"));
    held->release.set_value();
    command.join();
    // The refresh was sent once, by the command alone.
    EXPECT_EQ(held->entered, 1);
    EXPECT_EQ(row(id, "is_currently_applied"), "1");
    // The next pass finds it applied and leaves it.
    EXPECT_TRUE(block_on(service->process_scheduled_changes()).ok());
    EXPECT_FALSE(log.contains("[CONFIG_SCHEDULER] Applying scheduled change: X"));
}

}  // namespace
}  // namespace vam
