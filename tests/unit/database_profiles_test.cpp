// The rows of the profiles table and the two per-server process options.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/profile_keys.hpp"
#include "database/profiles.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// Runs the profile functions against a database that each database test opens for itself, and
// checks both what they return and what the table then holds. Rows go in through plain SQL, so a
// test can start from states such as a NULL tracking id, and are read back with plain queries that
// bypass the functions under test. Reads are not always passive here: some give a row its missing
// tracking id and store it, so the order of calls within a test matters. The helper accepts 32
// lowercase hex digits without hyphens, the form a generated id must have. The parser's cases at
// the end need no database.
bool is_tracking_id(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DatabaseProfiles, MissingTrackingIdIsMadeOnceAndStored) {
    Db db;
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES "
         "('u1', 'Beta', '/b', NULL), ('u2', 'Alpha', '/a', 'abc')");
    // The sorted listing fails on u1's NULL tracking id instead of filling it in. It has to run
    // before get_all_profiles, which stores an id and would hide this failure.
    auto sorted = list_profiles_sorted(db.conn);
    ASSERT_FALSE(sorted.ok());
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(sorted.error().rfind("Failed to process profile: ", 0), 0u) << sorted.error();

    auto first = get_all_profiles(db.conn);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_EQ(first->size(), 2u);
    const std::string id = (*first)[0].tracking_id;
    EXPECT_TRUE(is_tracking_id(id)) << id;
    // Without hyphens the version digit follows groups of 8 and 4 digits, which puts it at index
    // 12.
    EXPECT_EQ(id[12], '4');  // a version-4 UUID
    EXPECT_EQ((*first)[1].tracking_id, "abc");
    // Every later read, on any connection, sees the same id.
    EXPECT_EQ(query_text(db.conn, "SELECT tracking_id FROM profiles WHERE uuid = 'u1'"), id);
    EXPECT_EQ((*get_all_profiles(db.conn))[0].tracking_id, id);
    auto sorted_now = list_profiles_sorted(db.conn);
    ASSERT_TRUE(sorted_now.ok());
    // With u1 repaired the listing succeeds. It orders by name, so Alpha (u2) comes first and u1's
    // id is now at index 1.
    EXPECT_EQ((*sorted_now)[0].name, "Alpha");
    EXPECT_EQ((*sorted_now)[1].tracking_id, id);
    EXPECT_NE(new_tracking_id(), new_tracking_id());
}

TEST(DatabaseProfiles, LookupsAndUpdates) {
    Db db;
    EXPECT_TRUE(get_all_profiles(db.conn)->empty());
    EXPECT_TRUE(list_profiles_sorted(db.conn)->empty());
    EXPECT_EQ(get_profile_name(db.conn, "u1"), "Unknown");
    EXPECT_FALSE(find_profile_by_uuid(db.conn, "u1"));

    // x'00' is a blob, so the affinity column holds a value that is not text; the lookup must
    // still return the row.
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path, tracking_id, cpu_affinity_cores) VALUES "
         "('u1', 'One', '/one', 't1', x'00')");
    EXPECT_EQ(get_profile_name(db.conn, "u1"), "One");
    EXPECT_EQ(get_profile_name(db.conn, "U1"), "Unknown");
    auto p = find_profile_by_uuid(db.conn, "u1");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->cpu_affinity_cores);  // not text: absent
    EXPECT_FALSE(p->copy_from_existing);

    p->name = "Renamed";
    p->install_path = "/moved";
    ASSERT_TRUE(update_profile_row(db.conn, *p).ok());
    EXPECT_EQ(query_rows(db.conn, "SELECT name, install_path, tracking_id FROM profiles"),
              "Renamed|/moved|t1");
    // An update whose uuid matches no row succeeds and changes nothing. The count of 1 shows that
    // it does not insert the row either.
    Profile ghost = *p;
    ghost.uuid = "nobody";
    EXPECT_TRUE(update_profile_row(db.conn, ghost).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT COUNT(*) FROM profiles"), "1");

    // Order and duplicates survive storage: the second 2 is neither dropped nor sorted next to the
    // first.
    ASSERT_TRUE(set_cpu_affinity_cores(db.conn, "u1", std::vector<std::uint32_t>{0, 2, 15, 2}).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT cpu_affinity_cores FROM profiles"), "0,2,15,2");
    // The first star opens the result, the second the optional inside it. The checks below with a
    // single star therefore ask whether a value is present.
    EXPECT_EQ(**get_cpu_affinity_by_tracking_id(db.conn, "t1"), (std::vector<std::uint32_t>{0, 2, 15, 2}));
    // An empty list clears the option: the column becomes NULL and the getter reports no value.
    ASSERT_TRUE(set_cpu_affinity_cores(db.conn, "u1", std::vector<std::uint32_t>{}).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT cpu_affinity_cores FROM profiles"), "NULL");
    EXPECT_FALSE(*get_cpu_affinity_by_tracking_id(db.conn, "t1"));
    exec(db.conn, "UPDATE profiles SET cpu_affinity_cores = ''");
    EXPECT_TRUE((*get_cpu_affinity_by_tracking_id(db.conn, "t1"))->empty());
    // An unknown tracking id is no error; it gives the same answer as a known profile without the
    // option.
    EXPECT_FALSE(*get_cpu_affinity_by_tracking_id(db.conn, "no-such-id"));

    ASSERT_TRUE(set_process_priority(db.conn, "u1", std::string("high")).ok());
    EXPECT_EQ(**get_process_priority_by_tracking_id(db.conn, "t1"), "high");
    ASSERT_TRUE(set_process_priority(db.conn, "u1", std::nullopt).ok());
    EXPECT_FALSE(*get_process_priority_by_tracking_id(db.conn, "t1"));
    EXPECT_FALSE(*get_process_priority_by_tracking_id(db.conn, "no-such-id"));
}

TEST(DatabaseProfiles, KeyedLookupFindsOneRowByItsIndexedKey) {
    Db db;
    // An index serves the lookups by tracking id, not a walk of every row.
    EXPECT_EQ(query_text(db.conn,
                         "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                         "tbl_name = 'profiles' AND sql LIKE '%(tracking_id)%'"),
              "1");
    // Two rows share a tracking id, so a lookup by it has to settle on one of them.
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES "
         "('u1', 'One', '/one', 'shared'), ('u2', 'Two', '/two', 'shared'), ('u3', 'Three', '/three', NULL)");
    // Values of one kind are also tried as the other: "shared" as a uuid and "u1" as a tracking id
    // must find nothing, which shows that the key kind selects the column.
    struct Case {
        ProfileKey key;
        const char* value;
        const char* uuid;  // none: no row
    } cases[] = {
        {ProfileKey::Uuid, "u2", "u2"},
        {ProfileKey::Uuid, "U2", nullptr},  // exact, case-sensitive
        {ProfileKey::Uuid, "shared", nullptr},
        {ProfileKey::TrackingId, "shared", "u1"},  // the first row in table order
        {ProfileKey::TrackingId, "u1", nullptr},
        {ProfileKey::TrackingId, "", nullptr},
    };
    for (const auto& c : cases) {
        auto found = find_profile_keyed(db.conn, c.key, c.value);
        // A lookup without a match is still a success, holding an empty optional.
        ASSERT_TRUE(found.ok()) << c.value << ": " << found.error();
        if (!c.uuid) {
            EXPECT_FALSE(*found) << c.value;
            continue;
        }
        ASSERT_TRUE(*found) << c.value;
        EXPECT_EQ((*found)->uuid, c.uuid);
    }
    EXPECT_EQ((*find_profile_keyed(db.conn, ProfileKey::Uuid, "u2"))->name, "Two");

    // A row found without a tracking id gets one, stored, and is then found by it.
    auto three = find_profile_keyed(db.conn, ProfileKey::Uuid, "u3");
    ASSERT_TRUE(three.ok() && *three);
    const std::string id = (*three)->tracking_id;
    EXPECT_TRUE(is_tracking_id(id)) << id;
    EXPECT_EQ(query_text(db.conn, "SELECT tracking_id FROM profiles WHERE uuid = 'u3'"), id);
    EXPECT_EQ((*find_profile_keyed(db.conn, ProfileKey::TrackingId, id))->uuid, "u3");

    // One finder answers key after key, a row that is given its tracking id on the way among them.
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u4', 'Four', '/four', NULL)");
    // The finder is opened once and used for five lookups. The miss in the middle must not disturb
    // the ones after it, and u4 comes twice so that its new id can be compared.
    auto finder = KeyedProfileFinder::open(db.conn, ProfileKey::Uuid);
    ASSERT_TRUE(finder.ok()) << finder.error();
    std::string four_id;
    for (const char* uuid : {"u1", "u4", "nobody", "u2", "u4"}) {
        auto found = finder->find(uuid);
        ASSERT_TRUE(found.ok()) << uuid << ": " << found.error();
        if (std::string(uuid) == "nobody") {
            EXPECT_FALSE(*found);
            continue;
        }
        ASSERT_TRUE(*found) << uuid;
        EXPECT_EQ((*found)->uuid, uuid);
        if (std::string(uuid) != "u4") continue;
        // On u4's first turn the id is recorded, so the check below is trivially true; its second
        // turn, at the end of the list, is the real comparison.
        if (four_id.empty()) four_id = (*found)->tracking_id;
        EXPECT_EQ((*found)->tracking_id, four_id);  // stored once, found again
    }
    EXPECT_TRUE(is_tracking_id(four_id)) << four_id;
}

TEST(DatabaseProfiles, ParseCpuAffinityCores) {
    // A null error means that parsing must succeed. " 1 , 2 ,, 3 " splits at the commas, the
    // pieces are trimmed and the blank one is skipped, giving 1, 2, 3. Spaces inside a piece are
    // not removed, so "1 2" fails. 4294967295 is the largest 32-bit value; one more gets its own
    // message, and -1 is refused instead of wrapping round.
    struct Case {
        const char* text;
        std::vector<std::uint32_t> want;
        const char* error;
    } cases[] = {
        {"", {}, nullptr},
        {"   ", {}, nullptr},
        {" 1 , 2 ,, 3 ", {1, 2, 3}, nullptr},
        {"+3", {3}, nullptr},
        {"4294967295", {4294967295u}, nullptr},
        {"1,x", {}, "Invalid core index 'x': invalid digit found in string"},
        {"4294967296", {}, "Invalid core index '4294967296': number too large to fit in target type"},
        {"-1", {}, "Invalid core index '-1': invalid digit found in string"},
        {"+", {}, "Invalid core index '+': invalid digit found in string"},
        {"1 2", {}, "Invalid core index '1 2': invalid digit found in string"},
    };
    for (const auto& c : cases) {
        auto r = parse_cpu_affinity_cores(c.text);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
            EXPECT_EQ(*r, c.want) << c.text;
        }
    }
}

}  // namespace
}  // namespace vam::test
