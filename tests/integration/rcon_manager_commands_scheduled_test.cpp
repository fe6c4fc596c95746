// Scheduled commands through the router on a real database file: the target as stored, the
// schedule value as written, and rows as every reader loads them.
#include "../support/database_fixture.hpp"
#include "../support/time_zone.hpp"
#include "commands/rcon_manager_commands.hpp"
#include "database/rcon_manager.hpp"
#include "model/json_values.hpp"
#include "rcon_fixture.hpp"

namespace vam {
namespace {

// Saves, changes, lists and removes scheduled commands through the router, and calls the database
// readers directly where the router doesn't expose what they return. request() supplies a valid
// broadcast every 30 minutes, and each test overrides just the keys it is about. Rows that the
// commands would not write themselves, such as broken lists or odd flags, are inserted with SQL.
// No server is contacted, so the two profiles point to folders that need not exist. Refusals are
// followed by a check that the table is unchanged.
class ScheduledCommands : public testing::RconFixture {
  protected:
    // The base class has to set up first, since the profiles and groups are written to its
    // database. The groups get ids 1 ('both') and 2 ('nobody') from the order of insertion, and
    // the tests use these numbers.
    void SetUp() override {
        RconFixture::SetUp();
        add_profile("uuid-a", "A", "/nowhere/a", "ta");
        add_profile("uuid-b", "B", "/nowhere/b", "tb");
        exec(
            "INSERT INTO rcon_server_groups (name, created_at) VALUES ('both', 1), ('nobody', 1);"
            "INSERT INTO rcon_server_group_members (group_id, profile_uuid) VALUES (1, 'uuid-b'), (1, "
            "'uuid-a')");
    }
    // The merge is shallow: an override replaces the whole value of its key. Passing a
    // schedule_value of {"interval": 0}, for instance, also drops the "unit" of the default.
    static Json request(Json extra) {
        Json r{{"command", "Broadcast hi"},
               {"target_type", "broadcast"},
               {"schedule_type", "interval"},
               {"schedule_value", {{"interval", 30}, {"unit", "minutes"}}}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return r;
    }
    // If the reply carries no id, -1 is returned instead of letting get() throw, so the failure is
    // reported by the checks.
    std::int64_t create(Json extra) {
        auto reply = call_ok("create_rcon_scheduled_command", {{"request", request(std::move(extra))}});
        EXPECT_EQ(reply["message"], "Scheduled command created successfully") << reply.dump();
        return reply["data"].is_number() ? reply["data"].get<std::int64_t>() : -1;
    }
    // IFNULL keeps two cases apart that would otherwise be easy to mix up: "NULL" means that no
    // list is stored, "[]" that a list without members is.
    std::string stored(std::int64_t id) {
        return sql(
            "SELECT IFNULL(profile_uuids, 'NULL'), IFNULL(server_group_id, 'NULL') FROM "
            "rcon_scheduled_commands WHERE id = " +
            std::to_string(id));
    }
};

TEST_F(ScheduledCommands, TargetsAsStored) {
    EXPECT_EQ(stored(create({{"profile_uuids", {"uuid-a"}}})), "NULL|NULL");  // a broadcast keeps no list
    // An individual target without a list is stored as NULL, whereas the empty list in the next
    // check stays "[]".
    EXPECT_EQ(stored(create({{"target_type", "individual"}})), "NULL|NULL");
    EXPECT_EQ(stored(create({{"target_type", "individual"}, {"profile_uuids", Json::array()}})), "[]|NULL");
    // Repeated profiles are not merged, and for an individual target the group id is stored
    // without affecting the list.
    EXPECT_EQ(stored(create({{"target_type", "individual"},
                             {"profile_uuids", {"uuid-b", "uuid-b"}},
                             {"server_group_id", 2}})),
              R"(["uuid-b","uuid-b"]|2)");
    // A group is stored as its members at the time of saving, beside its id.
    std::string members;
    {
        // The lock is held only inside this block. The create() calls that follow work on the same
        // database through the router and must find it free.
        auto g = db->lock();
        members = json_write(strings_to_json_values(*database::get_group_member_uuids(**g, 1)));
    }
    // The order of the members is taken from the query and not fixed here. The length is the same
    // in either order, so this shows that both members are present before the text is used as the
    // expected value.
    ASSERT_EQ(members.size(), std::string(R"(["uuid-a","uuid-b"])").size());
    EXPECT_EQ(stored(create({{"target_type", "group"}, {"server_group_id", 1}})), members + "|1");
    EXPECT_EQ(stored(create({{"target_type", "group"}, {"server_group_id", 2}})), "[]|2");

    // Taken before the refused requests and compared after them, so that a row written in spite of
    // an error would show.
    const std::string count = sql("SELECT COUNT(*) FROM rcon_scheduled_commands");
    // The target type is matched with its letter case, so "Group" is no group.
    EXPECT_EQ(error_of("create_rcon_scheduled_command", {{"request", request({{"target_type", "Group"}})}}),
              "Invalid target type. Must be 'broadcast', 'individual', or 'group'");
    EXPECT_EQ(error_of("create_rcon_scheduled_command", {{"request", request({{"target_type", "group"}})}}),
              "Server group ID is required for group target type");
    // An unknown group isn't reported as a group without members: the insert itself fails on the
    // foreign key. An unknown pool id is refused the same way below.
    EXPECT_EQ(error_of("create_rcon_scheduled_command",
                       {{"request", request({{"target_type", "group"}, {"server_group_id", 77}})}}),
              "Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(error_of("create_rcon_scheduled_command", {{"request", request({{"command_pool_id", 5}})}}),
              "Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_scheduled_commands"), count);
}

TEST_F(ScheduledCommands, ScheduleValuesAsWritten) {
    // The keys are stored in sorted order, not as sent: "percentage_threshold" comes first in the
    // request and last in the stored text. Shutdown commands have no time of their own, so
    // next_run_at is 0.
    const auto shutdown =
        create({{"schedule_type", "shutdown"},
                {"schedule_value", {{"percentage_threshold", 50}, {"execute_on_early_termination", true}}}});
    EXPECT_EQ(
        sql("SELECT schedule_value, next_run_at, is_active, save_world_before_execute, IFNULL(last_run_at, "
            "'NULL') FROM rcon_scheduled_commands WHERE id = " +
            std::to_string(shutdown)),
        R"({"execute_on_early_termination":true,"percentage_threshold":50}|0|1|0|NULL)");
    // A null value is stored as the JSON text "null", not as an SQL NULL.
    const auto startup = create({{"schedule_type", "startup"}, {"schedule_value", nullptr}});
    EXPECT_EQ(sql("SELECT schedule_value, next_run_at FROM rcon_scheduled_commands WHERE id = " +
                  std::to_string(startup)),
              "null|0");
    // A weekly value that is plain text is accepted as it is, quotes included, and the next run is
    // set to the moment of creation. The comparison is made in SQL because the test doesn't know
    // that moment; 1 means equal.
    const auto text = create({{"schedule_type", "weekly"}, {"schedule_value", "mondays"}});
    EXPECT_EQ(sql("SELECT schedule_value, next_run_at = created_at FROM rcon_scheduled_commands WHERE id = " +
                  std::to_string(text)),
              R"("mondays"|1)");

    const std::string count = sql("SELECT COUNT(*) FROM rcon_scheduled_commands");
    // Refused schedule values come back in this wording, with the actual reason standing where a
    // column name would be.
    const std::string prefix = "Database error: Invalid column type Text at index: 0, name: ";
    // Midnight can't be written as "24:00"; the hour is refused as a format error.
    EXPECT_EQ(error_of("create_rcon_scheduled_command",
                       {{"request",
                         request({{"schedule_type", "daily"}, {"schedule_value", {{"time", "24:00"}}}})}}),
              prefix + "Invalid time format");
    EXPECT_EQ(error_of("create_rcon_scheduled_command",
                       {{"request", request({{"schedule_type", "daily"}, {"schedule_value", nullptr}})}}),
              prefix + "Missing time in daily schedule");
    // The interval must be 1 or more. The override also removes the unit, yet the interval is what
    // gets reported.
    EXPECT_EQ(error_of("create_rcon_scheduled_command",
                       {{"request", request({{"schedule_value", {{"interval", 0}}}})}}),
              prefix + "Interval must be at least 1");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_scheduled_commands"), count);
}

// An update writes the target and schedule anew and computes the next run from them, but it must
// not touch the active flag, the last run, the startup tracking or the creation time.
TEST_F(ScheduledCommands, UpdateRecomputesTheNextRunAndKeepsTheRest) {
    // The datetimes in the requests carry no zone, so the zone is fixed for the whole test. Both
    // the command and the expected value below then read 12:00 as the same instant.
    testing::InZone zone(testing::berlin_zone());
    const auto id =
        create({{"schedule_type", "one_time"}, {"schedule_value", {{"datetime", "2020-01-01T00:00"}}}});
    // Gives the columns that an update has to keep values that differ from those of a new row;
    // otherwise a reset would go unnoticed.
    exec(
        "UPDATE rcon_scheduled_commands SET is_active = 0, last_run_at = 5, startup_tracking = '{}' WHERE id "
        "= " +
        std::to_string(id));
    const std::string created =
        sql("SELECT created_at FROM rcon_scheduled_commands WHERE id = " + std::to_string(id));
    auto reply = call_ok("update_rcon_scheduled_command",
                         {{"request", request({{"id", id},
                                               {"target_type", "group"},
                                               {"server_group_id", 2},
                                               {"schedule_type", "one_time"},
                                               {"schedule_value", {{"datetime", "2030-06-01T12:00"}}}})}});
    EXPECT_EQ(reply["message"], "Scheduled command updated successfully");
    EXPECT_EQ(reply["data"], id);
    const auto at = platform::local_instants({2030, 6, 1, 12, 0, 0});
    // Reading the expected row: "[]" and 2 are the members and id of the empty group, then comes
    // the recomputed time, and 0, 5, "{}" and the creation time are the values from before.
    EXPECT_EQ(
        sql("SELECT profile_uuids, server_group_id, next_run_at, is_active, last_run_at, startup_tracking, "
            "created_at FROM rcon_scheduled_commands WHERE id = " +
            std::to_string(id)),
        "[]|2|" + std::to_string(at.first) + "|0|5|{}|" + created);
    // A failed update leaves the row as it was; an id without a row (deleted meanwhile) is refused.
    EXPECT_EQ(
        error_of("update_rcon_scheduled_command",
                 {{"request",
                   request({{"id", id}, {"schedule_type", "daily"}, {"schedule_value", {{"time", "x"}}}})}}),
        "Database error: Invalid column type Text at index: 0, name: Invalid time format");
    // The type is still the old one, so the bad time was refused before anything was written.
    EXPECT_EQ(sql("SELECT schedule_type FROM rcon_scheduled_commands WHERE id = " + std::to_string(id)),
              "one_time");
    // Unlike toggling or deleting, updating an id that has no row is an error.
    EXPECT_EQ(error_of("update_rcon_scheduled_command", {{"request", request({{"id", 999}})}}),
              "Database error: Scheduled command 999 not found");
}

TEST_F(ScheduledCommands, RowsAsTheReadersLoadThem) {
    // These rows go in with SQL to get values that a reader may meet but request() can't produce.
    // Of the flags, 'true' and 2 read as on, while 'TRUE', 0.5 and 'yes' read as off. Text after a
    // closed list, as in row 4, makes the whole list unreadable.
    exec(
        R"(INSERT INTO rcon_scheduled_commands (id, profile_uuids, command, schedule_type, schedule_value, is_active, created_at) VALUES
        (1, '["uuid-a"]', 'a', 'startup', '{}', 'true', 10),
        (2, 'not a list', 'b', 'startup', '{}', 2, 20),
        (3, NULL, 'c', 'startup', '{}', 'TRUE', 30),
        (4, '["uuid-b"] x', 'd', 'startup', '{}', 0.5, 40),
        (5, '["UUID-B"]', 'e', 'startup', '{}', 'yes', 50))");
    // Each row becomes a short code: command, "+" or "-" for active, "?" for an unreadable list,
    // then the number of profiles or "n" for no list. So "b+?n" is command b, active, list
    // unreadable. The lock is taken anew in each call and released at the end, which leaves the
    // database free for the statements in between.
    auto rows = [&](std::optional<std::string> profile, bool active) {
        auto g = db->lock();
        auto r = database::get_scheduled_commands(**g, profile, active);
        EXPECT_TRUE(r.ok()) << r.error();
        std::string out;
        for (const auto& s : *r)
            out += s.command + (s.is_active ? "+" : "-") + (s.profile_uuids_unreadable ? "?" : "") +
                   (s.profile_uuids ? std::to_string(s.profile_uuids->size()) : std::string("n")) + " ";
        return out;
    };
    // Newest first; an unreadable list is no list, marked; flags read leniently.
    EXPECT_EQ(rows(std::nullopt, false), "e-1 d-?n c-n b+?n a+1 ");
    // The filter matches lists naming the profile (letter case aside) and rows without a list.
    EXPECT_EQ(rows("uuid-b", false), "e-1 d-?n c-n ");
    // Row a reads as active because of its 'true', but the filter compares the stored value, so it
    // appears only after the update below sets it to 1.
    EXPECT_EQ(rows("uuid-a", true), "");  // only integer 1 passes the active filter
    exec("UPDATE rcon_scheduled_commands SET is_active = 1 WHERE id IN (1, 3)");
    EXPECT_EQ(rows("uuid-a", true), "c+n a+1 ");

    // The page's view: fourteen members in ascending order; the unreadable list shows as null.
    const std::string body =
        body_ok("get_rcon_scheduled_commands", {{"profileUuid", nullptr}, {"activeOnly", false}});
    // The schedule value goes to the page as a string, "{}", not as an object, and the stored flag
    // 2 goes out as true.
    EXPECT_NE(
        body.find(
            R"({"command":"b","command_pool_id":null,"created_at":20,"id":2,"is_active":true,)"
            R"("last_run_at":null,"next_run_at":null,"profile_uuids":null,"save_world_before_execute":false,)"
            R"("schedule_type":"startup","schedule_value":"{}","server_group_id":null,)"
            R"("shutdown_tracking":null,"startup_tracking":null})"),
        std::string::npos)
        << body;

    // One row that does not read fails the whole listing.
    exec("UPDATE rcon_scheduled_commands SET created_at = 'soon' WHERE id = 3");
    // Unlike the flags, the creation time is read strictly: text in that column is an error that
    // names the column and its index.
    const std::string e = error_of("get_rcon_scheduled_commands", {{"activeOnly", false}});
    EXPECT_EQ(e.rfind("Database error: Invalid column type TEXT at index: 8, name: created_at", 0), 0u) << e;
}

// The moment asked about is 100. Times up to and including it are due, so 99 and 100 are in and
// 101 is out; a missing time and 0 count as due too. The paused row is left out, and so are the
// startup and shutdown types, even with an early time such as 50.
TEST_F(ScheduledCommands, TheSchedulerReadsOnlyTheRowsItCanRunNow) {
    exec(
        R"(INSERT INTO rcon_scheduled_commands (command, schedule_type, schedule_value, is_active, created_at, next_run_at) VALUES
        ('past', 'interval', '{}', 1, 1, 99),
        ('now', 'daily', '{}', 1, 2, 100),
        ('later', 'interval', '{}', 1, 3, 101),
        ('uncomputed', 'cron', '{}', 1, 4, NULL),
        ('zero', 'one_time', '{}', 1, 5, 0),
        ('paused', 'interval', '{}', 0, 6, 50),
        ('on start', 'startup', '{}', 1, 7, 50),
        ('on stop', 'shutdown', '{}', 1, 8, NULL))");
    auto g = db->lock();
    auto r = database::get_due_scheduled_commands(**g, 100);
    ASSERT_TRUE(r.ok()) << r.error();
    std::string names;
    for (const auto& row : *r) names += row.command + ",";
    // Newest first by creation time: 5, 4, 2, 1.
    EXPECT_EQ(names, "zero,uncomputed,now,past,");
}

TEST_F(ScheduledCommands, ToggleAndDelete) {
    const auto id = create({});
    // The table holds a single row, so the queries here need no id.
    const std::string next = sql("SELECT next_run_at FROM rcon_scheduled_commands");
    auto off = call_ok("toggle_rcon_scheduled_command", {{"id", id}, {"isActive", false}});
    EXPECT_EQ(off["message"], "Scheduled command deactivated successfully");
    EXPECT_EQ(off["data"], nullptr);
    EXPECT_EQ(call_ok("toggle_rcon_scheduled_command", {{"id", id}, {"isActive", true}})["message"],
              "Scheduled command activated successfully");
    // Switching off and on again leaves the next run as it was; it isn't computed anew on
    // activation.
    EXPECT_EQ(sql("SELECT is_active, next_run_at FROM rcon_scheduled_commands"), "1|" + next);
    EXPECT_EQ(call_ok("delete_rcon_scheduled_command", {{"id", id}})["message"],
              "Scheduled command deleted successfully");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_scheduled_commands"), "0");
    // Both commands accept an id that is already gone, so repeating one does no harm.
    EXPECT_TRUE(call("delete_rcon_scheduled_command", {{"id", id}}).ok);
    EXPECT_TRUE(call("toggle_rcon_scheduled_command", {{"id", id}, {"isActive", true}}).ok);
}

}  // namespace
}  // namespace vam
