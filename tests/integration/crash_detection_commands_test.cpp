// The crash detection commands called by name through the router with the JSON a page sends, on a
// real database file, with crash-stack files in temporary install folders and the desktop's opener
// replaced by a recording stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The log module the commands write under, given to each LogCapture that looks for their lines.
// The table code logs under its own name, which the webhook test captures separately.
constexpr const char* kModule = "commands::crash_detection_commands";
// The tests search for the token at its end, not for the whole address, so a shortened or partly
// masked address that still shows the token is found too.
constexpr const char* kSecret = "https://discord.example/api/webhooks/42/SECRET-TOKEN";

// Every field of a settings request, with `detect_terminated` off against the column's default.
Json settings_request() {
    // There is no `profile_uuid` here because the update takes it as a separate argument; tests
    // that call the create command add it. The four numbers all differ, so two swapped columns
    // would fail the field-by-field comparison.
    return Json{{"enabled", false},
                {"discord_webhook_url", kSecret},
                {"check_interval_secs", 45},
                {"auto_restart_enabled", true},
                {"max_restart_attempts", 5},
                {"restart_window_minutes", 20},
                {"grace_period_secs", 120},
                {"ping_everyone", true},
                {"ping_role_ids", "11,22"},
                {"detect_terminated", false},
                {"detect_hung", true},
                {"offline_restart_enabled", true},
                {"auto_restart_hung_enabled", false}};
}

// Members are initialised in the order they are declared, and the paths build on one another, so
// `installs` has to stay ahead of `install`, `logs`, `archive` and `opened_log`.
struct CrashCommands : ::testing::Test {
    ProfileRouter router{false};
    TempDir installs;
    // The space, `&` and `%` mean something to a shell or in a URL. The open test compares the
    // path the opener received with this one, so quoting or escaping that changes it shows up.
    fs::path install = installs.path() / "Island & 100% done";
    fs::path logs = install / "ShooterGame" / "Saved" / "Logs";
    fs::path archive = logs / "archived_crashes";
    fs::path opened_log = installs.path() / "opened.txt";

    void SetUp() override {
        // Creates the whole chain of parents, so `logs` exists as well. Profile p2 points at a
        // folder that is not created, for the case of a known profile without an installation. The
        // install path goes into the SQL between single quotes, so the folder name must not
        // contain one.
        fs::create_directories(archive);
        router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                   install.string() +
                   "', 't1');"
                   "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p2', 'Center', "
                   "'/nowhere', 't2')");
    }
    // Gives the raw answer: JSON text on success, or a body starting with "ERR " on failure. Tests
    // that expect exactly `null` or `[]` compare this text directly.
    std::string call(const std::string& name, const Json& payload = Json::object()) {
        return router.call(name, payload);
    }
    Json call_json(const std::string& name, const Json& payload = Json::object()) {
        const auto body = call(name, payload);
        // `rfind` with position 0 can match only at the very start, so it works as a prefix test.
        // A failed command is reported here with its name and then yields a null Json, since
        // parsing the error text would throw and hide the message.
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << name << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    std::string error_of(const std::string& name, const Json& payload) {
        return router.error_of(name, payload);
    }
    Json file_args(const std::string& name, const std::string& uuid = "p1") {
        return Json{{"profileUuid", uuid}, {"crashstackFilename", name}};
    }
    // The arguments the stand-in opener has recorded, once `count` of them are there.
    std::vector<std::string> opened(std::size_t count) {
        // The opener is a process of its own and may write its line after the command has
        // answered, hence the wait. If the count is never reached, whatever is there is returned
        // and the caller's comparison fails.
        testing::eventually([&] { return lines_of(slurp(opened_log)).size() >= count; });
        return lines_of(slurp(opened_log));
    }
};

TEST_F(CrashCommands, UpdateCreatesThenReplacesTheRow) {
    LogCapture log(kModule);
    const Json request = settings_request();
    const Json created =
        call_json("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", request}});
    // Walks the request's keys, not the answer's, so the fields added by the table, such as the
    // times, don't get in the way and are checked on their own below.
    for (const auto& [key, value] : request.items()) EXPECT_EQ(created[key], value) << key;
    EXPECT_EQ(created["profile_uuid"], "p1");
    EXPECT_EQ(created["created_at"], created["updated_at"]);
    EXPECT_TRUE(
        log.contains("[CRASH-DETECTION] [Island (p1)] Settings not found, creating new crash detection "
                     "settings"));

    // The same call again changes nothing but the update time.
    router.run("UPDATE crash_detection_settings SET updated_at = '2020-01-01 00:00:00'");
    // Stored times hold whole seconds, so two updates within one second would look alike. The old
    // time planted just before makes the refresh visible without a sleep.
    Json again = call_json("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", request}});
    EXPECT_NE(again["updated_at"], "2020-01-01 00:00:00");
    // Read back as the update answered it (its time may be a second past the creation's).
    EXPECT_EQ(call_json("get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}}), again);
    // With the one expected difference evened out, the rows are compared whole. That includes
    // `created_at`, so the second update must have kept the creation time.
    again["updated_at"] = created["updated_at"];
    EXPECT_EQ(again, created);
    // The webhook address is a secret: sealed in the database, given back clear.
    const auto stored = router.sql("SELECT discord_webhook_url FROM crash_detection_settings");
    EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
    EXPECT_EQ(stored.find("SECRET-TOKEN"), std::string::npos);
    // A row written before sealing reads as it stands.
    router.run(std::string("UPDATE crash_detection_settings SET discord_webhook_url = '") + kSecret + "'");
    // Without the sealing prefix the stored text is passed through unchanged instead of failing to
    // open.
    EXPECT_EQ(
        call_json("get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}})["discord_webhook_url"],
        kSecret);

    // A missing or null webhook clears the stored one.
    Json cleared = request;
    // Leaves the key out altogether. The webhook is optional, so this is accepted and stored as
    // null, unlike a missing `detect_hung`, which is refused in the next test.
    cleared.erase("discord_webhook_url");
    EXPECT_TRUE(call_json("update_crash_detection_settings",
                          {{"profileUuid", "p1"}, {"request", cleared}})["discord_webhook_url"]
                    .is_null());
    // Three updates went through, and they all landed in the same row.
    EXPECT_EQ(router.sql("SELECT count(*) FROM crash_detection_settings"), "1");
}

TEST_F(CrashCommands, SettingsFailuresWriteNothing) {
    // A known profile without settings is answered with null, not with an error.
    EXPECT_EQ(call("get_crash_detection_settings_by_profile", {{"profileUuid", "p2"}}), "null");
    EXPECT_EQ(call("get_all_enabled_crash_detection_settings"), "[]");
    // An update for a profile without a row turns into a creation, so the message speaks of
    // creating. The foreign key then refuses it, as no profile has this uuid.
    EXPECT_EQ(error_of("update_crash_detection_settings",
                       {{"profileUuid", "nobody"}, {"request", settings_request()}}),
              "Failed to create crash detection settings: FOREIGN KEY constraint failed");

    Json create = settings_request();
    create["profile_uuid"] = "p1";
    // The request is disabled by default, and the list of enabled settings checked below would
    // leave the row out.
    create["enabled"] = true;
    const Json first = call_json("create_crash_detection_settings", {{"request", create}});
    // Changed from 45, so if the refused second create had overwritten the row, the comparison
    // with `first` below would fail.
    create["check_interval_secs"] = 1;
    EXPECT_EQ(error_of("create_crash_detection_settings", {{"request", create}}),
              "Failed to create crash detection settings: UNIQUE constraint failed: "
              "crash_detection_settings.profile_uuid");
    EXPECT_EQ(call_json("get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}}), first);
    EXPECT_EQ(call_json("get_all_enabled_crash_detection_settings"), Json::array({first}));

    // The router refuses a request that is not a whole, well-typed record before anything runs.
    const std::string update_err = "invalid args `request` for command `update_crash_detection_settings`: ";
    // One value for each way to miss a 32-bit integer: a fraction, one past the largest value
    // (2147483647 + 1), a number in quotes, and null. They are sent for p2, which has no row, so a
    // request that slipped through would raise the row count checked below from 1 to 2.
    for (const Json& interval : {Json(1.5), Json(2147483648LL), Json("30"), Json(nullptr)}) {
        Json r = settings_request();
        r["check_interval_secs"] = interval;
        EXPECT_THAT(error_of("update_crash_detection_settings", {{"profileUuid", "p2"}, {"request", r}}),
                    ::testing::StartsWith(update_err))
            << interval;
    }
    Json no_hung = settings_request();
    no_hung.erase("detect_hung");
    EXPECT_EQ(error_of("update_crash_detection_settings", {{"profileUuid", "p2"}, {"request", no_hung}}),
              update_err + "missing field `detect_hung`");
    EXPECT_EQ(router.sql("SELECT count(*) FROM crash_detection_settings"), "1");

    EXPECT_EQ(call("delete_crash_detection_settings", {{"profileUuid", "p1"}}), "null");
    // Deleting settings that are already gone succeeds as well, so callers needn't check first.
    EXPECT_EQ(call("delete_crash_detection_settings", {{"profileUuid", "p1"}}), "null");
    EXPECT_EQ(router.sql("SELECT count(*) FROM crash_detection_settings"), "0");
}

TEST_F(CrashCommands, WebhookAddressStaysOutOfLogsAndErrors) {
    LogCapture log(kModule);
    LogCapture table_log("database::crash_detection");
    Json create = settings_request();
    create["profile_uuid"] = "p1";
    std::vector<std::string> errors;
    // The first create succeeds and the second breaks the unique constraint, so `errors[0]` is a
    // normal answer and `errors[1]` the first real error.
    for (int i = 0; i < 2; ++i)
        errors.push_back(call("create_crash_detection_settings", {{"request", create}}));
    // Each failure from here on comes from a different place: the foreign key, then the argument
    // check on a text where a number belongs, then the database lock.
    create["profile_uuid"] = "nobody";
    errors.push_back(call("create_crash_detection_settings", {{"request", create}}));
    Json bad = settings_request();
    bad["grace_period_secs"] = "soon";
    errors.push_back(call("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", bad}}));
    call("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", settings_request()}});
    call("get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}});
    call("get_all_enabled_crash_detection_settings");
    // Has to come after the other calls, since commands that need the database fail at the lock
    // from here on and would no longer reach the code whose messages are examined.
    router.shared->poison_for_test();
    errors.push_back(
        call("update_crash_detection_settings", {{"profileUuid", "p1"}, {"request", settings_request()}}));

    // The loop below would pass on an empty capture without checking anything, so a minimum of
    // lines is required first.
    ASSERT_GE(log.lines().size(), 5u);
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("SECRET-TOKEN"), std::string::npos) << l;
    for (const auto& l : table_log.lines()) EXPECT_EQ(l.find("SECRET-TOKEN"), std::string::npos) << l;
    // Starts at 1 because the successful answer at index 0 rightly carries the address in the
    // clear.
    for (std::size_t i = 1; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].rfind("ERR ", 0), 0u) << errors[i];
        EXPECT_EQ(errors[i].find("SECRET-TOKEN"), std::string::npos) << errors[i];
    }
}

TEST_F(CrashCommands, PoisonedLockFailsEveryCommandWithTheLockError) {
    LogCapture log(kModule);
    router.shared->poison_for_test();
    // The two file commands are in the table because they need the profile's install folder from
    // the database. The named file doesn't exist, so the lock error also shows that the lookup
    // comes before the search on disk.
    const std::pair<const char*, Json> calls[] = {
        {"get_crash_detection_settings_by_profile", {{"profileUuid", "p1"}}},
        {"get_all_enabled_crash_detection_settings", Json::object()},
        {"delete_crash_detection_settings", {{"profileUuid", "p1"}}},
        {"get_crash_events_by_profile", {{"profileUuid", "p1"}}},
        {"get_all_crash_events", Json::object()},
        {"get_recent_crash_count", {{"profileUuid", "p1"}, {"windowMinutes", 5}}},
        {"cleanup_old_crash_events", {{"retentionDays", 5}}},
        {"read_crashstack_file", {{"profileUuid", "p1"}, {"crashstackFilename", "a.crashstack"}}},
        {"open_crashstack_directory", {{"profileUuid", "p1"}, {"crashstackFilename", "a.crashstack"}}},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(error_of(name, args), "poisoned lock: another task failed inside") << name;
    EXPECT_TRUE(
        log.contains("[CRASH-DETECTION] Database lock error: poisoned lock: another task failed inside"));
}

// Runs `fn` until the database clock is the same second before and after it, so a bound computed
// inside the command equals the one the test seeded with.
// `fn` may run more than once, so it sets up its own rows each time.
template <class F>
void within_one_second(CrashCommands& t, F fn) {
    // Example: a row is planted at 12:00:00 minus 30 minutes, but the command runs at 12:00:01.
    // Its bound is then a second later and the row falls just outside, although nothing is wrong.
    // Such an attempt is dropped and tried again, ten times at most.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto before = t.router.sql("SELECT datetime('now')");
        // `fn` does the work and hands back its expectations as a function. They run only if the
        // second held, so a dropped attempt leaves no failure behind.
        auto check = fn();
        if (t.router.sql("SELECT datetime('now')") == before) {
            check();
            return;
        }
    }
    ADD_FAILURE() << "the clock moved on during every attempt";
}

TEST_F(CrashCommands, EventListsCountsAndCleanup) {
    // Every attempt of a clock-bound step below starts again from these rows.
    const auto seed = [&] {
        // The ids run 1, 2, 3 while the times run January, March, February. Newest first is
        // therefore 2, 3, 1, which sorting by id in either direction would not give. The ids are
        // fixed, so the old rows must go before each insert.
        router.run(R"(
DELETE FROM crash_events;
INSERT INTO crash_events (id, profile_uuid, tracking_id, crash_type, crashstack_file, auto_restarted,
  restart_attempt, created_at) VALUES
  (1, 'p1', 't1', 'terminated_with_crashstack', 'a.crashstack', 1, 1, '2024-01-01 00:00:00'),
  (2, 'p1', 't1', 'hung', NULL, 0, 0, '2024-03-01 00:00:00'),
  (3, 'p2', 't2', 'offline', NULL, 1, 2, '2024-02-01 00:00:00');
)");
    };
    seed();
    auto ids = [&](const Json& events) {
        std::vector<std::int64_t> out;
        for (const auto& e : events) out.push_back(e["id"].get<std::int64_t>());
        return out;
    };
    const Json all = call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}});
    EXPECT_EQ(ids(all), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(all[1]["crashstack_file"], "a.crashstack");
    EXPECT_EQ(all[1]["auto_restarted"], true);
    // Null and a negative limit both mean no limit, while 0 really means no rows.
    EXPECT_EQ(all, call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", nullptr}}));
    EXPECT_EQ(all, call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", -1}}));
    EXPECT_EQ(call("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", 0}}), "[]");
    EXPECT_EQ(ids(call_json("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", 1}})),
              (std::vector<std::int64_t>{2}));
    // The limit must be a number, so text is refused by the router before any SQL runs.
    EXPECT_THAT(
        error_of("get_crash_events_by_profile", {{"profileUuid", "p1"}, {"limit", "1; DROP TABLE x"}}),
        HasSubstr("invalid args `limit` for command `get_crash_events_by_profile`: "));
    EXPECT_EQ(ids(call_json("get_all_crash_events")), (std::vector<std::int64_t>{2, 3, 1}));

    // Events exactly on the window's bound count; a negative window counts nothing.
    within_one_second(*this, [&] {
        // The seeded rows date from 2024, far outside a window of 30 minutes, so the expected
        // count of 1 can come only from the row planted on the bound.
        seed();
        router.run(
            "INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, created_at) VALUES "
            "('p1', 't1', 'terminated', datetime('now', '-30 minutes'))");
        auto on_bound = call("get_recent_crash_count", {{"profileUuid", "p1"}, {"windowMinutes", 30}});
        // Captured by value, because the function runs after this scope and its locals are gone.
        return [on_bound] { EXPECT_EQ(on_bound, "1"); };
    });
    EXPECT_EQ(call("get_recent_crash_count", {{"profileUuid", "p1"}, {"windowMinutes", -5}}), "0");
    EXPECT_EQ(call("get_recent_crash_count", {{"profileUuid", "nobody"}, {"windowMinutes", 60}}), "0");

    // Cleanup answers how many went and keeps an event exactly on its bound.
    EXPECT_EQ(call("cleanup_old_crash_events", {{"retentionDays", -1}}), "0");
    within_one_second(*this, [&] {
        seed();
        router.run(
            "INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, created_at) VALUES "
            "('p2', 't2', 'hung', datetime('now', '-10 days'))");
        auto deleted = call("cleanup_old_crash_events", {{"retentionDays", 10}});
        auto left = router.sql("SELECT count(*) FROM crash_events");
        return [deleted, left] {
            // The three seeded events go, and the one exactly ten days old stays.
            EXPECT_EQ(deleted, "3");
            EXPECT_EQ(left, "1");
        };
    });
    // The event left over belongs to p2, so the empty list shows that deleting a profile takes its
    // events with it.
    router.run("DELETE FROM profiles WHERE uuid = 'p2'");
    EXPECT_EQ(call("get_all_crash_events"), "[]");
}

TEST_F(CrashCommands, ReadFindsLiveBeforeArchivedAndDecodes) {
    // UTF-16 little-endian: two bytes of byte order mark and three letters of two bytes each, 8 in
    // all. The length is passed because the text contains zero bytes, and the literal is split so
    // that the `a` isn't read as part of the hex escape before it.
    spit(archive / "old.crashstack", std::string("\xFF\xFE"
                                                 "a\0b\0c\0",
                                                 8));
    spit(archive / "both.crashstack", "archived");
    spit(logs / "both.crashstack", "live \xFF text");
    EXPECT_EQ(call("read_crashstack_file", file_args("old.crashstack")), "\"abc\"");
    // The live copy wins over the archived one of the same name. The byte 0xFF is not valid UTF-8
    // and comes back as the replacement character U+FFFD, so the answer can still be sent as JSON.
    EXPECT_EQ(call_json("read_crashstack_file", file_args("both.crashstack")), "live \xEF\xBF\xBD text");

    LogCapture log(kModule);
    // Some of these lead to files that exist, such as the absolute path and the one through
    // `archived_crashes`, so they are refused for not being plain file names. The message is the
    // same as for a file that is gone.
    for (const std::string& name : std::vector<std::string>{
             "../x.crashstack", (logs / "both.crashstack").string(), "", ".",
             "archived_crashes/old.crashstack", "..\\Logs\\both.crashstack", "C:both.crashstack"})
        EXPECT_EQ(error_of("read_crashstack_file", file_args(name)),
                  "Crashstack file not found: " + name + ". It may have been deleted or moved.")
            << name;
    EXPECT_TRUE(log.contains("[CRASH-DETECTION] Crashstack file not found: ../x.crashstack (checked " +
                             (logs / "../x.crashstack").string() + " and archived)"));
    // p1 has this file, but the profile is looked up first, so an unknown uuid is what gets
    // reported.
    for (const char* name : {"read_crashstack_file", "open_crashstack_file", "open_crashstack_directory"})
        EXPECT_EQ(error_of(name, file_args("old.crashstack", "nobody")), "Profile not found: nobody") << name;

    EXPECT_THAT(error_of("read_crashstack_file", {{"profileUuid", "p1"}}),
                HasSubstr("missing required key crashstackFilename"));
}

// Only a regular file is read, and only its first MiB: a FIFO, a device behind a link or a folder
// answers at once, and a long stack comes back cut with a note.
TEST_F(CrashCommands, OnlyRegularFilesAreReadAndALongOneIsCut) {
    // Opening a FIFO for reading normally blocks until somebody writes, and `/dev/zero` never
    // ends, so a reader that skipped the type check would hang here. The single quotes keep the
    // shell from acting on the space and `&` in the path.
    ASSERT_EQ(std::system(("mkfifo '" + (logs / "pipe.crashstack").string() + "'").c_str()), 0);
    fs::create_symlink("/dev/zero", logs / "zero.crashstack");
    spit(logs / "target.txt", "linked");
    // The target is an ordinary file in the same folder and the link is refused all the same: the
    // entry itself counts, not what it points to.
    fs::create_symlink(logs / "target.txt", logs / "link.crashstack");
    fs::create_directories(logs / "folder.crashstack");
    for (const char* name : {"pipe.crashstack", "zero.crashstack", "link.crashstack", "folder.crashstack"})
        EXPECT_EQ(error_of("read_crashstack_file", file_args(name)),
                  "Failed to read crashstack file: Not a regular file")
            << name;

    std::string big(3 * 1024 * 1024, 'x');
    spit(logs / "big.crashstack", big);
    const auto text = call_json("read_crashstack_file", file_args("big.crashstack")).get<std::string>();
    EXPECT_EQ(text, std::string(1024 * 1024, 'x') + "\n... (truncated)");
    // Exactly 1048576 bytes is still within the limit. The size check proves that no note was
    // appended.
    spit(logs / "exact.crashstack", big.substr(0, 1024 * 1024));
    EXPECT_EQ(call_json("read_crashstack_file", file_args("exact.crashstack")).get<std::string>().size(),
              1024u * 1024u);
}

TEST_F(CrashCommands, OpenHandsTheFileAndFolderToTheDesktop) {
    ScopedEnv path("PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                               platform::get_env("PATH").value_or("/usr/bin:/bin"));
    ScopedEnv log_env("VAM_FILE_MANAGER_LOG", opened_log.string());
    spit(archive / "old one.crashstack", "x");
    spit(logs / "live.crashstack", "x");

    EXPECT_EQ(call("open_crashstack_file", file_args("old one.crashstack")), "null");
    // Compares the whole list, so a path split at its space into two arguments would fail.
    EXPECT_EQ(opened(1), std::vector<std::string>{(archive / "old one.crashstack").string()});
    EXPECT_EQ(call("open_crashstack_file", file_args("live.crashstack")), "null");
    EXPECT_EQ(opened(2).back(), (logs / "live.crashstack").string());
    EXPECT_EQ(error_of("open_crashstack_file", file_args("../live.crashstack")),
              "Crashstack file not found: ../live.crashstack. It may have been deleted or moved.");

    EXPECT_EQ(call("open_crashstack_directory", file_args("old one.crashstack")), "null");
    // The folder opened is the one that holds the file. For a file that is gone, or a name with
    // path parts, it falls back to the logs folder and never follows the name.
    EXPECT_EQ(opened(3).back(), archive.string());
    EXPECT_EQ(call("open_crashstack_directory", file_args("gone.crashstack")), "null");
    EXPECT_EQ(opened(4).back(), logs.string());
    EXPECT_EQ(call("open_crashstack_directory", file_args("../../x")), "null");
    EXPECT_EQ(opened(5).back(), logs.string());
    // Only a folder that is there is handed over.
    EXPECT_EQ(error_of("open_crashstack_directory", file_args("gone.crashstack", "p2")),
              "Failed to open directory: '/nowhere/ShooterGame/Saved/Logs' is not an existing folder");
    // Five calls succeeded and two were refused, so a count of 5 shows that the refused ones
    // didn't reach the opener.
    EXPECT_EQ(lines_of(slurp(opened_log)).size(), 5u);
}

TEST_F(CrashCommands, OpenerThatCannotStartIsReported) {
    TempDir empty;
    // PATH holds nothing but an empty folder, so the opener program can't be found. The
    // crash-stack file itself exists; the "No such file" in both messages is about the program.
    ScopedEnv path("PATH", empty.path().string());
    spit(logs / "live.crashstack", "x");
    EXPECT_EQ(error_of("open_crashstack_file", file_args("live.crashstack")),
              "Failed to open file: No such file or directory (os error 2)");
    EXPECT_EQ(error_of("open_crashstack_directory", file_args("live.crashstack")),
              "Failed to open directory: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vam::test
