// The parts of player management that need no server: the maximum read from the launch options,
// the plugin's records as list entries, and which entries get a per-server row.
#include <gtest/gtest.h>

#include <fstream>
#include "../support/temp_dir.hpp"
#include "services/player_management_service.hpp"

namespace vam::test {
namespace {

// Each case overwrites the same CommandLineArgs.json and reads it back through `read_max_players`,
// which is given the installation folder and not the file. Both layouts of `arguments` are
// covered: an array of entries and an object keyed by name.
TEST(ReadMaxPlayers, TakesTheFirstEnabledWholeNumberAndFallsBackTo70) {
    testing::TempDir dir("max-players");
    const auto file = dir / "ShooterGame" / "Saved" / "Config" / "CommandLineArgs.json";
    std::filesystem::create_directories(file.parent_path());
    // `enabled` is a Json value and not a bool, so that a case can pass the string "true", which
    // must not count as switched on.
    auto entry = [](Json value, Json enabled = true) {
        return Json{{"name", "WinLiveMaxPlayers"}, {"enabled", enabled}, {"value", value}};
    };
    auto list = [](std::vector<Json> args) { return json_write(Json{{"arguments", args}}); };
    // The limits are those of 32 unsigned bits: 4294967295 is taken, and 4294967296 gives 70 where
    // a wrapped value would give 0. An entry that cannot be used does not end the search: the
    // number 100 is passed over and the string "12" after it wins.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {list({entry("100")}), 100},
        {list({entry("+100")}), 100},
        {list({entry("-5")}), 70},
        {list({entry(" 100")}), 70},
        {list({entry("4294967296")}), 70},
        {list({entry("4294967295")}), 4294967295u},
        {list({entry("")}), 70},
        {list({entry(100)}), 70},
        {list({entry("100", false)}), 70},
        {list({entry("100", "true")}), 70},
        {list({entry(100), entry("12")}), 12},
        {list({entry("20"), entry("30")}), 20},
        // The current layout names the arguments that are on, with their values.
        {R"({"arguments":{"WinLiveMaxPlayers":"64","MaxPlayers":"5"}})", 64},
        {R"({"arguments":{"WinLiveMaxPlayers":true}})", 70},
        {R"({"arguments":{}})", 70},
        {"not json", 70},
    };
    for (const auto& [text, want] : cases) {
        {
            // The inner block closes the stream, and so flushes the text, before the file is read.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        EXPECT_EQ(read_max_players(dir.path().string()), want) << text;
    }
    // A missing file gives the same 70 as an unreadable one.
    std::filesystem::remove(file);
    EXPECT_EQ(read_max_players(dir.path().string()), 70u);
}

TEST(PlayerEntries, BridgeRecordsBecomeEntriesAndOnlyPlayersWithDataGetRows) {
    PlayerInfo sam;
    sam.eosid = "e1";
    sam.account_name = "Sam";
    sam.tribe_member_names = std::vector<std::string>{"A", "B"};
    sam.level = -1;  // negative counts are absent
    sam.tribe_id = -4;
    auto e = player_entry_from_bridge(sam, 3);
    EXPECT_EQ(e.name, "Sam");
    EXPECT_EQ(e.account_name, std::optional<std::string>("Sam"));
    EXPECT_EQ(e.index, 3u);
    // Bare names carry no ids, so each member is written with a null `player_data_id`. The
    // comparison is on the text, so key order and spacing count too.
    EXPECT_EQ(e.tribe_members, std::optional<std::string>(R"([{"name":"A","player_data_id":null},)"
                                                          R"({"name":"B","player_data_id":null}])"));
    EXPECT_FALSE(e.level);
    EXPECT_FALSE(e.tribe_id);

    PlayerInfo none = sam;
    none.tribe_member_names = std::vector<std::string>{};
    // An empty member list is known to be empty and gives "[]", while an absent list leaves the
    // field unset.
    EXPECT_EQ(player_entry_from_bridge(none, 0).tribe_members, std::optional<std::string>("[]"));
    none.tribe_member_names.reset();
    EXPECT_FALSE(player_entry_from_bridge(none, 0).tribe_members);
    // When both lists are set, the one with ids is used and the bare names are dropped, not
    // merged.
    none.tribe_members = std::vector<TribeMemberInfo>{{"Rex", 7}};
    none.tribe_member_names = std::vector<std::string>{"ignored"};
    EXPECT_EQ(player_entry_from_bridge(none, 0).tribe_members,
              std::optional<std::string>(R"([{"name":"Rex","player_data_id":7}])"));

    auto with = [](std::optional<bool> in_world, std::optional<std::uint32_t> level,
                   std::optional<std::string> tribe, std::optional<std::uint64_t> id) {
        PlayerEntry p;
        p.eosid = "x";
        p.in_world = in_world;
        p.level = level;
        p.tribe_name = tribe;
        p.player_data_id = id;
        return p;
    };
    // Any one of level, tribe name or player id is enough for a row, but an `in_world` of false
    // overrules them all. An unset `in_world` does not.
    std::vector<PlayerEntry> entries = {
        with(std::nullopt, 5, std::nullopt, std::nullopt),             // row
        with(false, 5, "T", 1),                                        // out of the world: none
        with(true, std::nullopt, "T", std::nullopt),                   // row
        with(true, std::nullopt, std::nullopt, 9),                     // row
        with(std::nullopt, std::nullopt, std::nullopt, std::nullopt),  // nothing to store (RCON)
    };
    // Entries 0, 2 and 3 get rows, so this admin flag must turn up at `records[2]`.
    entries[3].is_admin = true;
    auto records = server_data_records(entries, "p1", "Island", 123);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, std::optional<std::uint32_t>(5));
    EXPECT_EQ(records[1].tribe_name, std::optional<std::string>("T"));
    EXPECT_EQ(records[2].player_data_id, std::optional<std::uint64_t>(9));
    EXPECT_TRUE(records[2].is_admin);
    EXPECT_FALSE(records[0].is_admin);
    // The server id and the time come from the arguments of the call, since the entries carry
    // neither here.
    EXPECT_EQ(records[2].server_uuid, "p1");
    EXPECT_EQ(records[2].last_seen, 123u);
}

}  // namespace
}  // namespace vam::test
