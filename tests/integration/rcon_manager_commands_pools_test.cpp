// Command pools through the router on a real database file: their storage as the page keeps it,
// and runs on fake game servers.
#include "../support/database_fixture.hpp"
#include "commands/rcon_manager_commands.hpp"
#include "rcon_fixture.hpp"

namespace vam {
namespace {

using testing::FakeArkServer;

// Drives the pool commands through the router and then reads the tables with plain SQL, so a reply
// and the rows behind it are checked side by side. create() returns the new pool's id, which the
// later updates, deletions and runs depend on. Refusals are compared with their exact error text,
// and most are followed by a look at the rows to show what was left untouched. The run test also
// needs started fake servers and their profiles in the database, because targets are looked up
// there.
class RconPools : public testing::RconFixture {
  protected:
    // A wrong message is reported with EXPECT because a fatal ASSERT can't be used in a function
    // that returns a value. A reply whose data is no number throws in get().
    std::int64_t create(Json request) {
        auto reply = call_ok("create_rcon_command_pool", {{"request", std::move(request)}});
        EXPECT_EQ(reply["message"], "Command pool created successfully");
        return reply["data"].get<std::int64_t>();
    }
    // The list keeps the order in which the items are written, which the storage checks rely on.
    // The extra "note" key makes each request with items also check that an unknown key is
    // accepted.
    static Json items(std::initializer_list<std::pair<const char*, std::int64_t>> list) {
        Json a = Json::array();
        for (const auto& [c, w] : list) a.push_back({{"command", c}, {"weight", w}, {"note", "ignored"}});
        return a;
    }
};

TEST_F(RconPools, StoredAsSentAndListedByName) {
    // A minimum above the maximum and weights of 0 and -3 are accepted here: creation checks no
    // ranges, so code that runs a pool can meet such values.
    const auto zeta = create({{"name", "Zeta"},
                              {"min_commands", 5},
                              {"max_commands", 2},
                              {"items", items({{"Broadcast b", 0}, {"Broadcast a", -3}})}});
    // The lower-case name decides the sort check below: by bytes "Zeta" comes before "alpha",
    // while a sort that ignores case would turn them round.
    const auto alpha = create({{"name", "alpha"},
                               {"description", "night"},
                               {"min_commands", 1},
                               {"max_commands", 1},
                               {"grace_period_ms", 1500},
                               {"items", Json::array()}});
    // Fields left out of Zeta's request get their defaults: the description becomes NULL and the
    // grace period 0.
    EXPECT_EQ(
        sql("SELECT name, IFNULL(description, 'NULL'), min_commands, max_commands, grace_period_ms FROM "
            "rcon_command_pools ORDER BY id"),
        "Zeta|NULL|5|2|0\nalpha|night|1|1|1500");

    // The raw text is kept because the order of keys is part of what is checked. rfind with
    // position 0 is a prefix test: it gives 0 only if the body starts with the text.
    const std::string body = body_ok("get_rcon_command_pools", Json::object());
    EXPECT_EQ(
        body.rfind(
            R"({"success":true,"message":"Command pools retrieved successfully","data":[{"created_at":)", 0),
        0u)
        << body;
    auto list = json_parse_value(body)->at("data");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "Zeta");  // byte order: upper case first
    EXPECT_EQ(list[0]["description"], nullptr);
    EXPECT_EQ(list[0]["items"][0]["command"], "Broadcast b");
    EXPECT_EQ(list[0]["items"][1]["weight"], -3);
    EXPECT_EQ(list[1]["items"], Json::array());
    EXPECT_NE(body.find(R"("items":[{"command":"Broadcast b","id":)"), std::string::npos) << body;

    // Names are unique as bytes; nothing is written for a refused one.
    EXPECT_EQ(
        error_of(
            "create_rcon_command_pool",
            {{"request",
              {{"name", "Zeta"}, {"min_commands", 1}, {"max_commands", 1}, {"items", items({{"x", 1}})}}}}),
        "Database error: UNIQUE constraint failed: rcon_command_pools.name");
    // Both rows are Zeta's; the item "x" of the refused request would have made it 3.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_command_pool_items"), "2");

    // An update replaces the items (new ids, the order sent) and keeps the creation time.
    const std::string before =
        sql("SELECT created_at FROM rcon_command_pools WHERE id = " + std::to_string(zeta));
    // Both ids are joined into one string, so a single comparison after the update tells replaced
    // rows from rows edited in place.
    const std::string old_ids = sql("SELECT group_concat(id) FROM rcon_command_pool_items");
    auto updated =
        call_ok("update_rcon_command_pool", {{"request",
                                              {{"id", zeta},
                                               {"name", "Zeta"},
                                               {"min_commands", 1},
                                               {"max_commands", 2},
                                               {"items", items({{"Broadcast a", 1}, {"Broadcast b", 1}})}}}});
    EXPECT_EQ(updated["message"], "Command pool updated successfully");
    EXPECT_EQ(updated["data"], nullptr);
    EXPECT_EQ(sql("SELECT command FROM rcon_command_pool_items ORDER BY id"), "Broadcast a\nBroadcast b");
    EXPECT_NE(sql("SELECT group_concat(id) FROM rcon_command_pool_items"), old_ids);
    // The two columns come back joined by "|", so the creation time read earlier, followed by
    // "|0", is the whole expected row.
    EXPECT_EQ(
        sql("SELECT created_at, grace_period_ms FROM rcon_command_pools WHERE id = " + std::to_string(zeta)),
        before + "|0");

    // Renaming onto another pool fails at the update and leaves the items.
    EXPECT_EQ(error_of("update_rcon_command_pool", {{"request",
                                                     {{"id", alpha},
                                                      {"name", "Zeta"},
                                                      {"min_commands", 1},
                                                      {"max_commands", 1},
                                                      {"items", Json::array()}}}}),
              "Database error: UNIQUE constraint failed: rcon_command_pools.name");
    // An id without a pool: nothing to change, unless items are sent, which have no pool to go to.
    EXPECT_TRUE(call("update_rcon_command_pool", {{"request",
                                                   {{"id", 999},
                                                    {"name", "n"},
                                                    {"min_commands", 1},
                                                    {"max_commands", 1},
                                                    {"items", Json::array()}}}})
                    .ok);
    EXPECT_EQ(error_of("update_rcon_command_pool", {{"request",
                                                     {{"id", 999},
                                                      {"name", "n"},
                                                      {"min_commands", 1},
                                                      {"max_commands", 1},
                                                      {"items", items({{"x", 1}})}}}}),
              "Database error: FOREIGN KEY constraint failed");
}

// The items go with their pool, but a schedule that points to it stays as a row with no pool id
// and with is_active 0.
TEST_F(RconPools, DeletingKeepsTheSchedulesThatRanItSwitchedOff) {
    const auto id = create(
        {{"name", "P"}, {"min_commands", 1}, {"max_commands", 1}, {"items", items({{"SaveWorld", 1}})}});
    // Written directly with SQL: the command column holds only a label, and the link to the pool
    // is command_pool_id.
    exec(
        "INSERT INTO rcon_scheduled_commands (command, schedule_type, schedule_value, created_at, "
        "command_pool_id) "
        "VALUES ('[Pool] P', 'interval', '{}', 1, " +
        std::to_string(id) + ")");
    auto reply = call_ok("delete_rcon_command_pool", {{"id", id}});
    EXPECT_EQ(reply["message"], "Command pool deleted successfully");
    // The counts are strings and are joined, not added: "0" and "0" give "00".
    EXPECT_EQ(
        sql("SELECT COUNT(*) FROM rcon_command_pools") + sql("SELECT COUNT(*) FROM rcon_command_pool_items"),
        "00");
    // Switched off: run on, the row would send its label as a console command.
    EXPECT_EQ(sql("SELECT command, IFNULL(command_pool_id, 'NULL'), is_active FROM rcon_scheduled_commands"),
              "[Pool] P|NULL|0");
    EXPECT_TRUE(call("delete_rcon_command_pool", {{"id", id}}).ok);  // already gone: still a success
}

// Both refusals happen before the history is touched, so a run that can't start leaves no trace
// there. The first request sends profile_uuids as null and the second leaves it out; neither is
// rejected as a bad argument.
TEST_F(RconPools, RunRefusals) {
    EXPECT_EQ(
        error_of("execute_rcon_command_pool", {{"request", {{"pool_id", 41}, {"profile_uuids", nullptr}}}}),
        "Command pool 41 not found");
    const auto empty =
        create({{"name", "E"}, {"min_commands", 1}, {"max_commands", 1}, {"items", Json::array()}});
    EXPECT_EQ(error_of("execute_rcon_command_pool", {{"request", {{"pool_id", empty}}}}),
              "Command pool has no items");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM rcon_command_history"), "0");
}

TEST_F(RconPools, AGroupNamesTheTargetsAndTheWorldIsSavedBeforeEachCommand) {
    FakeArkServer a{"pool-a"}, b{"pool-b"};
    a.start();
    b.start();
    add_profile("uuid-a", "A", a.install_path(), "ta");
    add_profile("uuid-b", "B", b.install_path(), "tb");
    // The requests below use group ids 1 and 2, which follow from the order of insertion into an
    // empty table: 1 is 'only-b', 2 is 'nobody'.
    exec(
        "INSERT INTO rcon_server_groups (name, created_at) VALUES ('only-b', 1), ('nobody', 1);"
        "INSERT INTO rcon_server_group_members (group_id, profile_uuid) VALUES (1, 'uuid-b')");
    // With minimum and maximum both 2 and just two items, each run has to pick both commands, so
    // the checks don't depend on the weights.
    const auto id = create({{"name", "P"},
                            {"min_commands", 2},
                            {"max_commands", 2},
                            {"items", items({{"Broadcast one", 1}, {"Broadcast two", 1}})}});

    // The group wins over the list sent beside it.
    auto reply = call_ok("execute_rcon_command_pool", {{"request",
                                                        {{"pool_id", id},
                                                         {"profile_uuids", {"uuid-a"}},
                                                         {"server_group_id", 1},
                                                         {"save_world_before_execute", true}}}});
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["message"], "Executed 2 commands from pool 'P'");
    // Result keys join profile and command as "uuid__command", so one server and two commands give
    // two entries.
    ASSERT_EQ(reply["data"]["results"].size(), 2u) << reply.dump();
    EXPECT_EQ(reply["data"]["results"]["uuid-b__Broadcast one"]["profile_name"], "B");
    // Server A is named in profile_uuids but gets nothing, not even the save.
    EXPECT_TRUE(a.commands().empty());
    const auto sent = b.commands();
    // Two commands, each with its own save in front, make four. Positions 1 and 3 hold the pool's
    // commands, whose order is left open.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "SaveWorld");
    EXPECT_EQ(sent[2], "SaveWorld");
    // DISTINCT returns the single line "pool" only if no history row carries another type.
    EXPECT_EQ(sql("SELECT DISTINCT execution_type FROM rcon_command_history"), "pool");

    // A group without members: every command runs on no server.
    reply = call_ok("execute_rcon_command_pool", {{"request", {{"pool_id", id}, {"server_group_id", 2}}}});
    // The message still counts the commands picked, but success needs a server that ran one, so it
    // is false here.
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["message"], "Executed 2 commands from pool 'P'");
    EXPECT_EQ(reply["data"]["results"], Json::object());
    EXPECT_EQ(reply["data"]["selected_commands"].size(), 2u);
}

}  // namespace
}  // namespace vam
