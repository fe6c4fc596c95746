// The map catalogue's commands through the router on a freshly initialised database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"

namespace vam::test {
namespace {

// Keeps the order of the reply, so one comparison checks both which maps come back and how they
// are sorted.
std::vector<std::string> labels(const Json& maps) {
    std::vector<std::string> out;
    for (const auto& m : maps) out.push_back(m["label"].get<std::string>());
    return out;
}

// The other tests build on these ten rows, which take the ids 1 to 10, so the first custom map of
// a fresh database gets 11.
TEST(MapDatabase, ANewDatabaseListsTheTenOfficialMapsByLabel) {
    ProfileRouter r;
    const Json maps = Json::parse(r.call("get_all_maps", Json::object()));
    EXPECT_EQ(labels(maps), (std::vector<std::string>{"Aberration", "Astraeos", "Club ARK", "Extinction",
                                                      "Lost Colony", "Ragnarok", "Scorched Earth",
                                                      "The Center", "The Island", "Valguero"}));
    // Comparing the dumped text pins the key order as well as the values, and shows that a missing
    // mod id is sent as null and not left out.
    EXPECT_EQ(maps[2].dump(), R"({"id":3,"map_id":"BobsMissions_WP","label":"Club ARK","mod_id":null,)"
                              R"("is_official":true,"is_user_added":false})");
}

TEST(MapDatabase, CustomMapsAreTrimmedCheckedAndSortedAfterTheOfficialOnes) {
    ProfileRouter r;
    // Blanks and tabs around the map id and label are cut off before storing, and a mod id made
    // only of blanks ends up as null.
    EXPECT_EQ(r.call("add_custom_map",
                     {{"mapId", "  Svartalfheim_WP \t"}, {"label", " Svartalfheim "}, {"modId", "   "}}),
              R"({"id":11,"map_id":"Svartalfheim_WP","label":"Svartalfheim","mod_id":null,)"
              R"("is_official":false,"is_user_added":true})");
    // The mod id stays a string: "9" goes in and "9" comes back, not the number 9.
    EXPECT_EQ(Json::parse(r.call("add_custom_map",
                                 {{"mapId", "Amissa_WP"}, {"label", "amissa"}, {"modId", "9"}}))["mod_id"],
              "9");
    // Differs from the official TheIsland_WP only in case and is accepted, so the duplicate check
    // is case-sensitive. It also leaves modId out, which makes that argument optional.
    EXPECT_EQ(Json::parse(r.call("add_custom_map", {{"mapId", "theisland_wp"}, {"label", "Lower"}}))["id"],
              13);

    // Pairs the arguments with the exact error. The first case has both values empty and expects
    // the map id's message, so the map id is checked first; the last shows that trimming comes
    // before the duplicate check and that custom rows count as duplicates too.
    struct Refused {
        Json args;
        const char* error;
    } refused[] = {
        {{{"mapId", " "}, {"label", ""}}, "Map ID cannot be empty"},
        {{{"mapId", "X_WP"}, {"label", "\n"}}, "Label cannot be empty"},
        {{{"mapId", "TheIsland_WP"}, {"label", "Copy"}}, "A map with ID 'TheIsland_WP' already exists"},
        {{{"mapId", " Amissa_WP "}, {"label", "Again"}}, "A map with ID 'Amissa_WP' already exists"},
    };
    for (const auto& c : refused) EXPECT_EQ(r.error_of("add_custom_map", c.args), c.error) << c.args.dump();

    const Json maps = Json::parse(r.call("get_all_maps", Json::object()));
    // Ten official maps plus three added ones; none of the four refused calls left a row behind.
    // The assertion also guards the indexes 10 to 12 below.
    ASSERT_EQ(maps.size(), 13u);
    // Byte order: upper-case before lower-case.
    EXPECT_EQ(labels(maps)[10], "Lower");
    EXPECT_EQ(labels(maps)[11], "Svartalfheim");
    // The first letters are L (0x4C), S (0x53) and a (0x61); a sort that ignored case would put
    // "amissa" before the other two.
    EXPECT_EQ(labels(maps)[12], "amissa");
}

TEST(MapDatabase, OnlyCustomMapsCanBeUpdatedOrRemoved) {
    ProfileRouter r;
    // The ids 11 and 12 are written out in the rest of this test, so it stops here if they come
    // out differently.
    ASSERT_EQ(Json::parse(r.call("add_custom_map", {{"mapId", "A_WP"}, {"label", "A"}}))["id"], 11);
    ASSERT_EQ(Json::parse(r.call("add_custom_map", {{"mapId", "B_WP"}, {"label", "B"}}))["id"], 12);

    // Keeping its own map id is no conflict; taking another row's is.
    EXPECT_EQ(
        r.call("update_custom_map", {{"id", 11}, {"mapId", "A_WP"}, {"label", "A2"}, {"modId", " 77 "}}),
        "true");
    // Reads the stored row itself: the mod id " 77 " was trimmed on update just as it is on add.
    EXPECT_EQ(r.sql("SELECT label, mod_id FROM map_database WHERE id = 11"), "A2|77");
    EXPECT_EQ(r.error_of("update_custom_map", {{"id", 11}, {"mapId", "B_WP"}, {"label", "A"}}),
              "A map with ID 'B_WP' already exists");
    EXPECT_EQ(r.error_of("update_custom_map", {{"id", 11}, {"mapId", ""}, {"label", "A"}}),
              "Map ID cannot be empty");

    // An official row or an id nobody has: false, nothing changes.
    const std::string official = r.sql("SELECT * FROM map_database WHERE id = 9");
    // The map id sent is the row's own, so the false answer comes from the row being official and
    // not from a clash of ids.
    EXPECT_EQ(r.call("update_custom_map", {{"id", 9}, {"mapId", "TheIsland_WP"}, {"label", "Mine"}}),
              "false");
    EXPECT_EQ(r.call("update_custom_map", {{"id", 999}, {"mapId", "Z_WP"}, {"label", "Z"}}), "false");
    EXPECT_EQ(r.call("remove_custom_map", {{"id", 9}}), "false");
    // Compares every column, so a partial change to the official row would show.
    EXPECT_EQ(r.sql("SELECT * FROM map_database WHERE id = 9"), official);

    EXPECT_EQ(r.call("remove_custom_map", {{"id", 12}}), "true");
    // Removing the same id again is answered with false, not with an error.
    EXPECT_EQ(r.call("remove_custom_map", {{"id", 12}}), "false");
    // Ten official rows plus two added, less one removed.
    EXPECT_EQ(r.sql("SELECT COUNT(*) FROM map_database"), "11");
}

TEST(MapDatabase, LookupIsExactAndUntrimmed) {
    ProfileRouter r;
    EXPECT_EQ(Json::parse(r.call("get_map_by_map_id", {{"mapId", "Ragnarok_WP"}}))["label"], "Ragnarok");
    // The JSON text null means that the command succeeded and found no map; the blank in front is
    // not trimmed here as it is on add.
    EXPECT_EQ(r.call("get_map_by_map_id", {{"mapId", " Ragnarok_WP"}}), "null");
    EXPECT_EQ(r.call("get_map_by_map_id", {{"mapId", "ragnarok_wp"}}), "null");
}

TEST(MapDatabase, ALostTableIsReportedWithTheCommandsPrefix) {
    ProfileRouter r;
    // Dropping the table makes every statement on it fail, which brings out the prefix each
    // command puts before the database's own text.
    r.run("DROP TABLE map_database");
    EXPECT_EQ(r.error_of("get_all_maps", Json::object()), "Failed to get maps: no such table: map_database");
    // The add stops at its duplicate check, before any insert, so the prefix names that check.
    EXPECT_EQ(r.error_of("add_custom_map", {{"mapId", "A"}, {"label", "B"}}),
              "Failed to check existing map: no such table: map_database");
    EXPECT_EQ(r.error_of("remove_custom_map", {{"id", 1}}),
              "Failed to remove custom map: no such table: map_database");
}

TEST(MapDatabase, APoisonedLockIsReportedByEveryCommand) {
    ProfileRouter r;
    // With the lock poisoned, all five commands give the same text, without the prefixes of their
    // own that a failed statement gets.
    r.shared->poison_for_test();
    const std::string poisoned = "Database lock error: poisoned lock: another task failed inside";
    EXPECT_EQ(r.error_of("get_all_maps", Json::object()), poisoned);
    EXPECT_EQ(r.error_of("get_map_by_map_id", {{"mapId", "TheIsland_WP"}}), poisoned);
    EXPECT_EQ(r.error_of("add_custom_map", {{"mapId", "A"}, {"label", "B"}}), poisoned);
    EXPECT_EQ(r.error_of("update_custom_map", {{"id", 1}, {"mapId", "A"}, {"label", "B"}}), poisoned);
    EXPECT_EQ(r.error_of("remove_custom_map", {{"id", 1}}), poisoned);
    // The empty-value checks come before the lock.
    EXPECT_EQ(r.error_of("add_custom_map", {{"mapId", ""}, {"label", "B"}}), "Map ID cannot be empty");
}

}  // namespace
}  // namespace vam::test
