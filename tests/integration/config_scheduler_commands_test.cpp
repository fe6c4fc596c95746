// The scheduled config change commands through the router on a real database file: what a change
// stores and replies, what is refused before anything is stored, and the lists.
#include <gmock/gmock.h>

#include "../support/config_changes.hpp"
#include "../support/database_fixture.hpp"
#include "database/config_scheduler.hpp"
#include "rcon_fixture.hpp"
#include "utils/time.hpp"

namespace vam {
namespace {

using ::testing::HasSubstr;

// Requests go in as commands, while rows, column and set work on the table directly. A test can so
// compare a reply with the stored row, and put a row into a state such as applied without running
// the scheduler.
class ConfigChanges : public testing::RconFixture {
  protected:
    // Tests pass only the fields that matter to them; what is given in extra takes the place of
    // the same field in the base request.
    static Json rates(const Json& extra = Json::object()) { return testing::rates_change_request(extra); }
    Json create(Json request) {
        return call_ok("create_config_scheduled_change", {{"request", std::move(request)}});
    }
    // For tests that only need the row: the rest of the reply is dropped, and the id is what
    // column, set and the later commands take.
    std::int64_t create_id(Json request) { return create(std::move(request))["id"].get<std::int64_t>(); }
    std::string rows() { return sql("SELECT COUNT(*) FROM config_scheduled_changes"); }
    // The text goes into the SELECT as it is, so it may be one column, a list, an expression or
    // "*". Several columns come back joined by "|", and a NULL has to be named with IFNULL to be
    // seen in the result.
    std::string column(const std::string& columns, std::int64_t id) {
        return sql("SELECT " + columns + " FROM config_scheduled_changes WHERE id = " + std::to_string(id));
    }
    // Writes past the commands, so nothing is validated or recalculated: updated_at and the next
    // times keep their values unless the assignments name them. Text values need their own SQL
    // quotes.
    void set(const std::string& assignments, std::int64_t id) {
        exec("UPDATE config_scheduled_changes SET " + assignments + " WHERE id = " + std::to_string(id));
    }
    // Keeps the order of the reply, so comparing the result with a list of ids checks the sorting
    // as well as the selection.
    std::vector<std::int64_t> ids(const Json& list) {
        std::vector<std::int64_t> out;
        for (const auto& c : list) out.push_back(c["id"].get<std::int64_t>());
        return out;
    }
};

TEST_F(ConfigChanges, ACreatedChangeRepliesItsRowWithTheFirstApplyOneIntervalLater) {
    // The command runs on the real clock. A reading on each side of it gives the range that
    // created_at has to fall into.
    const auto before = unix_seconds_now();
    // The raw text of the reply is kept, because the order of the keys is checked on the text and
    // not on the parsed object.
    const std::string body = body_ok("create_config_scheduled_change", {{"request", rates()}});
    const auto after = unix_seconds_now();
    // Every key, in the record's order.
    const char* keys[] = {"id",
                          "name",
                          "profile_uuids",
                          "server_group_id",
                          "global_group_name",
                          "config_type",
                          "section",
                          "key",
                          "value",
                          "is_multikey",
                          "config_entries",
                          "schedule_type",
                          "schedule_value",
                          "apply_immediately",
                          "auto_revert",
                          "revert_schedule_type",
                          "revert_schedule_value",
                          "original_values",
                          "original_values_captured",
                          "is_active",
                          "is_currently_applied",
                          "created_at",
                          "updated_at",
                          "last_applied_at",
                          "last_reverted_at",
                          "next_apply_at",
                          "next_revert_at"};
    std::size_t at = 0;
    // Each search begins just behind the start of the previous match, so a key that comes too
    // early in the reply is not found and the assertion names it.
    for (const char* k : keys) {
        // The opening quote and the colon belong to the pattern; without the quote, "key" would
        // also be found at the end of "is_multikey".
        const auto found = body.find("\"" + std::string(k) + "\":", at);
        ASSERT_NE(found, std::string::npos) << k << " in " << body;
        at = found + 1;
    }
    const auto c = *json_parse_value(body);
    // The search above passes over keys it does not know; the count is what catches an additional
    // one.
    EXPECT_EQ(c.size(), 27u);
    EXPECT_EQ(c["is_active"], true);
    EXPECT_EQ(c["is_currently_applied"], false);
    EXPECT_EQ(c["schedule_value"], R"({"interval":30})");  // the stored text, not an object
    const auto created = c["created_at"].get<std::int64_t>();
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_EQ(c["updated_at"], created);
    // An interval without a unit counts in minutes: 30 * 60 = 1800 seconds after the creation.
    EXPECT_EQ(c["next_apply_at"], created + 1800);
    EXPECT_TRUE(c["next_revert_at"].is_null());
    EXPECT_TRUE(c["profile_uuids"].is_null());
    EXPECT_TRUE(c["config_entries"].is_null());
}

TEST_F(ConfigChanges, OptionalFieldsTakeTheirDefaultsAndListsAreStoredCompact) {
    // Only these four fields are required. An empty name, an unknown config type and a one-time
    // date long past are all accepted.
    const auto bare = create_id({{"name", ""},
                                 {"config_type", "anything"},
                                 {"schedule_type", "one_time"},
                                 {"schedule_value", R"({"datetime":"2020-01-01T10:00"})"}});
    // A left out key or value is stored as empty text, the two empty places in the expected row,
    // while the lists, the groups and the section become NULL. The apply time is only compared
    // with 0, so the test does not depend on the second that a date without a time zone turns
    // into.
    EXPECT_EQ(
        column("IFNULL(profile_uuids,'NULL'), IFNULL(server_group_id,'NULL'), IFNULL(global_group_name,"
               "'NULL'), IFNULL(section,'NULL'), key, value, is_multikey, IFNULL(config_entries,'NULL'), "
               "apply_immediately, auto_revert, next_apply_at > 0",
               bare),
        "NULL|NULL|NULL|NULL|||0|NULL|0|0|1");
    // An entry may come as an object or as an array of section, key, value and is_multikey. Both
    // are stored as the same object, where a missing section becomes null and a missing
    // is_multikey becomes false.
    const auto listed =
        create_id(rates({{"profile_uuids", {"a", "b\"c"}},
                         {"config_entries",
                          Json::array({{{"key", "K"}, {"value", "1"}}, Json::array({"S", "K2", "2", true})})},
                         {"apply_immediately", true}}));
    EXPECT_EQ(column("profile_uuids, config_entries, apply_immediately", listed),
              R"(["a","b\"c"]|[{"section":null,"key":"K","value":"1","is_multikey":false},)"
              R"({"section":"S","key":"K2","value":"2","is_multikey":true}]|1)");
    // An empty list stays "[]" and does not become NULL. The difference counts: a change without a
    // list concerns every profile, one with an empty list is shown to none.
    EXPECT_EQ(column("profile_uuids", create_id(rates({{"profile_uuids", Json::array()}}))), "[]");
    // A stored text that does not decode reads as no list.
    set("profile_uuids = 'not json', config_entries = '[{\"key\":\"K\"}]'", listed);
    // One row with unreadable lists must not make the whole list fail. The entries text is valid
    // JSON here, but its entry has no value and so does not decode.
    const auto all = call_ok("get_config_scheduled_changes", Json::object());
    for (const auto& c : all)
        if (c["id"] == listed) {
            EXPECT_TRUE(c["profile_uuids"].is_null());
            EXPECT_TRUE(c["config_entries"].is_null());
        }
}

TEST_F(ConfigChanges, RefusedRequestsStoreNothing) {
    // Each case changes a valid request in the fields named, and error is the part of the message
    // that has to appear.
    struct Case {
        Json request;
        std::string error;
    } cases[] = {
        {rates({{"server_group_id", 999}}),
         "Failed to create scheduled config change: FOREIGN KEY constraint failed"},
        {rates({{"schedule_value", R"({"interval":0})"}}),
         "Failed to create scheduled config change: Interval must be at least 1"},
        {rates({{"schedule_type", "weekly"}}),
         "Failed to create scheduled config change: Unknown schedule type: weekly"},
        {rates({{"auto_revert", true},
                {"revert_schedule_type", "cron"},
                {"revert_schedule_value", R"({"expression":"61 * * * *"})"}}),
         "Failed to create scheduled config change: Invalid cron expression: "},
        // The name becomes a folder of the shared files.
        {rates({{"global_group_name", "../x"}}), "Invalid global group name: ../x"},
        {rates({{"global_group_name", ""}}), "Invalid global group name: "},
        {rates({{"interval_typo", 1}, {"schedule_type", Json()}}), "invalid args `request`"},
    };
    for (const auto& c : cases) {
        // Only a part is compared, since the cron and the argument errors go on with details after
        // the text given here.
        EXPECT_THAT(error_of("create_config_scheduled_change", {{"request", c.request}}), HasSubstr(c.error))
            << c.request.dump();
    }
    // Counted after all the refusals, including the unknown server group, which only the foreign
    // key of the table turns down at the insert.
    EXPECT_EQ(rows(), "0");
    // Revert fields without auto-revert are only stored.
    create_id(rates({{"revert_schedule_type", "weekly"}, {"revert_schedule_value", "{}"}}));
    // The type "weekly" was refused above as an apply schedule; as a revert schedule it passes,
    // because it is not evaluated while auto_revert is off.
    EXPECT_EQ(rows(), "1");
}

// A line break in a section, key or value would write sections of its own into the file, which a
// revert never takes out: refused at create and at update, in the change and in each entry.
TEST_F(ConfigChanges, ALineBreakInASectionKeyOrValueIsRefusedBeforeAnythingIsStored) {
    // The same text is expected for each case and for both commands, compared in full, so no
    // "Failed to create" or "Failed to update" stands in front of it.
    const std::string refused = "Invalid config change: a section, key or value cannot hold a line break";
    // Builds a request with one entry that is valid except for the field given, so a refusal can
    // only come from that field.
    auto entry = [](const char* field, const char* text) {
        Json e{{"section", "ServerSettings"}, {"key", "XPMultiplier"}, {"value", "2"}};
        e[field] = text;
        return Json{{"config_entries", Json::array({e})}};
    };
    // A lone "\r" counts as a line break too. In the two multi-key cases the raw string holds the
    // JSON escape, a backslash and a letter, and the break exists only once the JSON is decoded;
    // looking at the plain value text would miss it.
    const Json cases[] = {
        {{"value", "10\r\n[ScriptEngine.Injected]\r\nEvil=1"}},
        {{"value", "1\n"}},
        {{"section", "ServerSettings]\n[Other"}},
        {{"key", "XP\rMultiplier"}},
        {{"is_multikey", true}, {"value", R"([{"match":"1","value":"2\n[X]"}])"}},
        {{"is_multikey", true}, {"value", R"([{"match":"1\r","value":"2"}])"}},
        entry("section", "A\nB"),
        entry("key", "K\r\nL"),
        entry("value", "v\n[Evil]\nX=1"),
        {{"config_type", "dynamic_config"}, {"key", "Rate"}, {"value", "2\nOther=3"}},
    };
    const auto id = create_id(rates());
    // All columns are kept, updated_at among them, so even an update that only touched the time
    // would show in the comparison below.
    const std::string stored = column("*", id);
    for (const auto& extra : cases) {
        EXPECT_EQ(error_of("create_config_scheduled_change", {{"request", rates(extra)}}), refused)
            << extra.dump();
        // The same request with the id of a valid row, so that the update gets as far as the check
        // and does not fail for want of a row.
        Json update = rates(extra);
        update["id"] = id;
        EXPECT_EQ(error_of("update_config_scheduled_change", {{"request", update}}), refused) << extra.dump();
    }
    // The one row is the valid change made before the loop.
    EXPECT_EQ(rows(), "1");
    EXPECT_EQ(column("*", id), stored);
    // Line breaks between the tokens of a multi-key value's JSON are no part of a pair.
    create_id(rates({{"is_multikey", true}, {"value", "[\n {\"match\": \"1\", \"value\": \"2\"}\n]"}}));
    // The "\n" here are real line breaks in the value text, but they lie outside the match and
    // value strings, so the change is accepted.
    EXPECT_EQ(rows(), "2");
}

TEST_F(ConfigChanges, AnUpdateReplacesTheDefinitionAndCountsItsTimesFromTheEdit) {
    const auto id = create_id(rates({{"profile_uuids", {"p1"}}}));
    // Sends a whole request each time, not a difference: what extra does not name goes out as
    // rates has it, or not at all.
    auto update = [&](Json extra) {
        Json r = rates(std::move(extra));
        r["id"] = id;
        return call_ok("update_config_scheduled_change", {{"request", r}});
    };
    set("next_revert_at = 77, created_at = 5, original_values = '{}', original_values_captured = 1", id);
    // One hour, so a revert time that is counted anew lies 3600 seconds after the edit and cannot
    // be taken for the 1800 of the apply schedule.
    const Json revert{{"auto_revert", true},
                      {"revert_schedule_type", "interval"},
                      {"revert_schedule_value", R"({"interval":1,"unit":"hours"})"}};
    // Not applied: the revert time stays; fields left out go back to their defaults.
    auto c = update(revert);
    // The 77 written by hand is still there although the request brings a valid revert schedule:
    // with is_currently_applied at 0 there is nothing to revert yet.
    EXPECT_EQ(c["next_revert_at"], 77);
    // The list with "p1" from the creation is gone, since the update did not send it again.
    EXPECT_TRUE(c["profile_uuids"].is_null());
    EXPECT_EQ(c["created_at"], 5);
    // Counted from the time of the edit and not from created_at, which was set to 5 to tell the
    // two apart.
    EXPECT_EQ(c["next_apply_at"], c["updated_at"].get<std::int64_t>() + 1800);
    // Applied: counted again from the edit; it stays applied with its captured values.
    set("is_currently_applied = 1", id);
    // The same request as before; only the applied flag of the row differs, so the new revert time
    // comes from that flag.
    c = update(revert);
    EXPECT_EQ(c["next_revert_at"], c["updated_at"].get<std::int64_t>() + 3600);
    EXPECT_EQ(c["is_currently_applied"], true);
    // Losing these on an edit would leave a later revert without the values to put back.
    EXPECT_EQ(c["original_values"], "{}");
    // Without auto-revert, or with an incomplete revert schedule, there is no revert time.
    EXPECT_TRUE(update({{"revert_schedule_type", "interval"}})["next_revert_at"].is_null());
    set("next_revert_at = 77", id);
    // The update before has already cleared the time, so 77 is written again first; the null then
    // shows that this update clears it too. The revert schedule has a type but no value.
    EXPECT_TRUE(
        update({{"auto_revert", true}, {"revert_schedule_type", "interval"}})["next_revert_at"].is_null());

    // Taken after the last good update; the three refused ones below have to leave it as it is.
    const std::string stored = column("*", id);
    Json missing = rates();
    missing["id"] = id + 100;
    EXPECT_EQ(error_of("update_config_scheduled_change", {{"request", missing}}),
              "Failed to update scheduled config change: Query returned no rows");
    // A negative interval gets the same refusal as 0 does at create.
    Json bad = rates({{"schedule_value", R"({"interval":-10})"}});
    bad["id"] = id;
    EXPECT_EQ(error_of("update_config_scheduled_change", {{"request", bad}}),
              "Failed to update scheduled config change: Interval must be at least 1");
    // The group name is checked at update as at create, and a path separator is enough for a
    // refusal.
    bad = rates({{"global_group_name", "a/b"}});
    bad["id"] = id;
    EXPECT_EQ(error_of("update_config_scheduled_change", {{"request", bad}}),
              "Invalid global group name: a/b");
    EXPECT_EQ(column("*", id), stored);
}

TEST_F(ConfigChanges, ToggleAndDeleteKeepWhatAnAppliedChangeNeeds) {
    const auto id = create_id(rates());
    set("is_currently_applied = 1, next_apply_at = 10, next_revert_at = 20", id);
    // Only is_active changes. An inactive change that is applied keeps its times and its flag, so
    // it can still be told that its values are in the files.
    auto c = call_ok("toggle_config_scheduled_change", {{"id", id}, {"is_active", false}});
    EXPECT_EQ(c["is_active"], false);
    EXPECT_EQ(c["is_currently_applied"], true);
    EXPECT_EQ(c["next_apply_at"], 10);
    EXPECT_EQ(c["next_revert_at"], 20);
    // Toggling an id without a row is an error, unlike deleting one, which the end of this test
    // shows to answer null.
    EXPECT_EQ(error_of("toggle_config_scheduled_change", {{"id", id + 1}, {"is_active", true}}),
              "Failed to toggle scheduled config change: Query returned no rows");

    // Its captured values would go with the row.
    EXPECT_EQ(error_of("delete_config_scheduled_change", {{"id", id}}),
              "Cannot delete a change that is currently applied. Revert it first.");
    EXPECT_EQ(rows(), "1");
    set("is_currently_applied = 0", id);
    // A history row that points at the change, to show that deleting the change takes its history
    // along.
    exec(
        "INSERT INTO config_scheduler_history (scheduled_change_id, scheduled_change_name, profile_uuid, "
        "action, "
        "config_type, key, timestamp) VALUES (" +
        std::to_string(id) + ", 'Rates', 'p', 'applied', 'game_ini', 'K', 1)");
    EXPECT_EQ(body_ok("delete_config_scheduled_change", {{"id", id}}), "null");
    EXPECT_EQ(rows(), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM config_scheduler_history"), "0");
    // The row is already gone: a repeated delete succeeds and changes nothing.
    EXPECT_EQ(body_ok("delete_config_scheduled_change", {{"id", id}}), "null");
}

TEST_F(ConfigChanges, ListsPutTheNewestFirstAndAProfileSeesOnlyWhatConcernsIt) {
    // The first row of the table gets id 1, which the foreign key of server_group_id needs to
    // exist.
    exec("INSERT INTO rcon_server_groups (name, created_at) VALUES ('g', 1)");
    const auto listed = create_id(rates({{"profile_uuids", {"other", "p-1"}}}));
    const auto group = create_id(rates({{"server_group_id", 1}}));
    const auto everyone = create_id(rates());
    // It names p-1 in its list but also a global group, and the group decides: the lists for a
    // profile below leave it out.
    const auto global = create_id(rates({{"profile_uuids", {"p-1"}}, {"global_group_name", "cluster"}}));
    const auto empty = create_id(rates({{"profile_uuids", Json::array()}}));
    // Uuids that resemble the patterns tried below: as a LIKE pattern, "p_1" would match "px1".
    const auto others = create_id(rates({{"profile_uuids", {"px1", "p_1x"}}}));
    // The rows are created within moments of each other and could share a second; the set times
    // make newest first a definite order, the reverse of this one.
    const std::pair<std::int64_t, int> created[] = {{listed, 10}, {group, 20}, {everyone, 30},
                                                    {global, 40}, {empty, 50}, {others, 60}};
    for (const auto& [id, t] : created) set("created_at = " + std::to_string(t), id);
    set("is_active = 0", group);

    using Ids = std::vector<std::int64_t>;
    EXPECT_EQ(ids(call_ok("get_config_scheduled_changes", Json::object())),
              (Ids{others, empty, global, everyone, group, listed}));
    // A null active_only counts as left out, so the inactive change is among the six.
    EXPECT_EQ(ids(call_ok("get_config_scheduled_changes", {{"active_only", nullptr}})).size(), 6u);
    EXPECT_EQ(ids(call_ok("get_config_scheduled_changes", {{"active_only", true}})),
              (Ids{others, empty, global, everyone, listed}));
    // A profile sees the changes that list it, those without a list and those aimed at a server
    // group, whichever group that is. The one with an empty list and the one listing other uuids
    // stay out.
    EXPECT_EQ(ids(call_ok("get_config_scheduled_changes_for_profile", {{"profile_uuid", "p-1"}})),
              (Ids{everyone, group, listed}));
    EXPECT_EQ(ids(call_ok("get_config_scheduled_changes_for_profile",
                          {{"profile_uuid", "p-1"}, {"active_only", true}})),
              (Ids{everyone, listed}));
    // "%" and "_" of the uuid match only themselves.
    for (const char* pattern : {"%", "p_1", "_", "p%"})
        EXPECT_EQ(ids(call_ok("get_config_scheduled_changes_for_profile", {{"profile_uuid", pattern}})),
                  (Ids{everyone, group}))
            << pattern;
    // The uuid is required, while active_only may be missing.
    EXPECT_THAT(error_of("get_config_scheduled_changes_for_profile", Json::object()),
                HasSubstr("invalid args `profile_uuid`"));
}

TEST_F(ConfigChanges, DeletingAServerGroupDisablesTheChangesAimedAtIt) {
    // The groups get the ids 1 and 2; the second shows that a delete leaves the changes of other
    // groups alone.
    exec("INSERT INTO rcon_server_groups (name, created_at) VALUES ('g', 1), ('h', 1)");
    const auto a = create_id(rates({{"server_group_id", 1}}));
    const auto b = create_id(rates({{"server_group_id", 1}}));
    const auto other = create_id(rates({{"server_group_id", 2}}));
    const auto reply = call_ok("delete_rcon_server_group", {{"id", 1}});
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["message"],
              "Server group deleted successfully; 2 scheduled config changes aimed at it were disabled");
    // Both steps are needed: with the group set to NULL and no profile list, a change still active
    // would count as one for every profile.
    EXPECT_EQ(column("is_active, IFNULL(server_group_id, 'NULL')", a), "0|NULL");
    EXPECT_EQ(column("is_active, IFNULL(server_group_id, 'NULL')", b), "0|NULL");
    EXPECT_EQ(column("is_active, server_group_id", other), "1|2");
    // The wording follows the count, one change here against two above.
    EXPECT_EQ(call_ok("delete_rcon_server_group", {{"id", 2}})["message"],
              "Server group deleted successfully; 1 scheduled config change aimed at it was disabled");
}

TEST(ConfigChangeTables, AnOldTableGainsItsThreeColumnsOnceAndItsRowsReadWithoutThem) {
    test::TempDir dir("config-changes");
    // The connection is used directly, so the old table can be made before
    // init_config_scheduler_tables sees the database.
    auto conn = database::Connection::open(dir.file("old.db"));
    ASSERT_TRUE(conn.ok()) << conn.error();
    // This table lacks global_group_name, config_entries and is_multikey, and its row is written
    // before they exist.
    test::exec(*conn, R"(
CREATE TABLE config_scheduled_changes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  profile_uuids TEXT NULL, server_group_id INTEGER NULL, config_type TEXT NOT NULL, section TEXT NULL,
  key TEXT NOT NULL, value TEXT NOT NULL, schedule_type TEXT NOT NULL, schedule_value TEXT NOT NULL,
  apply_immediately BOOLEAN NOT NULL DEFAULT 0, auto_revert BOOLEAN NOT NULL DEFAULT 0,
  revert_schedule_type TEXT NULL, revert_schedule_value TEXT NULL, original_values TEXT NULL,
  original_values_captured BOOLEAN NOT NULL DEFAULT 0, is_active BOOLEAN NOT NULL DEFAULT 1,
  is_currently_applied BOOLEAN NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  last_applied_at INTEGER NULL, last_reverted_at INTEGER NULL, next_apply_at INTEGER NULL, next_revert_at INTEGER NULL);
INSERT INTO config_scheduled_changes (name, profile_uuids, config_type, key, value, schedule_type, schedule_value,
  created_at, updated_at) VALUES ('old', '["p"]', 'game_ini', 'K', 'V', 'daily', '{"time":"03:00"}', 1, 2);
)");
    {
        // Each run has its own capture, so the second one starts empty and shows only what that
        // run logs.
        test::LogCapture log("database::config_scheduler");
        ASSERT_TRUE(database::init_config_scheduler_tables(*conn).ok());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"[CONFIG_SCHEDULER] Added column: global_group_name",
                                                         "[CONFIG_SCHEDULER] Added column: config_entries",
                                                         "[CONFIG_SCHEDULER] Added column: is_multikey"}));
    }
    {
        test::LogCapture log("database::config_scheduler");
        // The init has to be repeatable: the columns are there now, so it succeeds without adding
        // or logging anything.
        ASSERT_TRUE(database::init_config_scheduler_tables(*conn).ok());
        EXPECT_TRUE(log.lines().empty());
    }
    // The row comes from before the new columns: the two texts read as not set and is_multikey as
    // false, while its old fields are kept.
    auto old = database::find_config_scheduled_change(*conn, 1);
    ASSERT_TRUE(old.ok()) << old.error();
    EXPECT_EQ(old->profile_uuids, (std::vector<std::string>{"p"}));
    EXPECT_EQ(old->global_group_name, std::nullopt);
    EXPECT_EQ(old->config_entries, std::nullopt);
    EXPECT_FALSE(old->is_multikey);
    EXPECT_TRUE(old->is_active);
    // The same text that the update and toggle commands put behind their own prefix when the id
    // has no row.
    EXPECT_EQ(database::find_config_scheduled_change(*conn, 2).error(), "Query returned no rows");
}

}  // namespace
}  // namespace vam
