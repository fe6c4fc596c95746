// Reading the values a scheduled change recorded before it was applied: the nested form, the older
// flat form filed under the change's key, and every other text as no values.
#include <gtest/gtest.h>

#include "services/config_scheduler_service/config_files.hpp"

namespace vam::config_files {
namespace {

// `key` and `entries` supply the key that the flat form lacks. An empty `expected` covers both
// text that is refused and text that holds nothing.
struct OriginalValuesCase {
    const char* what;
    std::optional<std::string> stored;
    std::string key;
    std::optional<std::vector<ConfigEntry>> entries;
    OriginalValuesMap expected;
};

// The nested form carries its own keys. The flat form takes the change's key, then the first
// entry's key if that is empty, then an empty key. Mixing the two forms yields no values at all,
// not the readable half.
TEST(ConfigOriginalValues, NestedAndFlatFormsAndEverythingElse) {
    // Two entries, so that the flat case shows the first one is chosen: "70" is filed under A, not
    // B.
    const std::vector<ConfigEntry> ab{{std::nullopt, "A", "1", false}, {std::nullopt, "B", "2", false}};
    const OriginalValuesCase cases[] = {
        {"absent", std::nullopt, "MaxPlayers", std::nullopt, {}},
        {"empty object", "{}", "MaxPlayers", std::nullopt, {}},
        {"nested, key of the change unused",
         R"({"u1":{"MaxPlayers":"70"}})",
         "Other",
         std::nullopt,
         {{"u1", {{"MaxPlayers", "70"}}}}},
        {"nested, a target without keys", R"({"u1":{}})", "K", std::nullopt, {{"u1", {}}}},
        {"flat value", R"({"u1":"70"})", "MaxPlayers", std::nullopt, {{"u1", {{"MaxPlayers", "70"}}}}},
        {"flat null", R"({"u1":null})", "MaxPlayers", std::nullopt, {{"u1", {{"MaxPlayers", std::nullopt}}}}},
        {"flat, key from the first entry", R"({"u1":"70"})", "", ab, {{"u1", {{"A", "70"}}}}},
        {"flat, no key at all", R"({"u1":"70"})", "", std::nullopt, {{"u1", {{"", "70"}}}}},
        {"mixed forms", R"({"u1":{"K":"1"},"u2":"2"})", "K", std::nullopt, {}},
        {"a number", R"({"u1":5})", "K", std::nullopt, {}},
        {"trailing text", R"({"u1":"1"} x)", "K", std::nullopt, {}},
        {"trailing white space", "{\"u1\":\"1\"} \r\n\t", "K", std::nullopt, {{"u1", {{"K", "1"}}}}},
        {"not JSON", "nope", "K", std::nullopt, {}},
        {"an array", "[]", "K", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        ConfigScheduledChange change;
        change.id = 7;
        change.key = c.key;
        change.config_entries = c.entries;
        change.original_values = c.stored;
        EXPECT_EQ(resolve_legacy_original_values(change), c.expected) << c.what;
    }
}

// A missing value is written as null and comes back as a present key without a value. No key is
// set on the change, as the nested form needs none.
TEST(ConfigOriginalValues, StoredFormReadsBack) {
    const OriginalValuesMap map{{"u1", {{"XPMultiplier", "1"}, {"DifficultyOffset", std::nullopt}}},
                                {"global:G", {{"Rate", "5"}}}};
    ConfigScheduledChange change;
    change.original_values = serialize_original_values(map);
    // Targets and keys come out sorted, so DifficultyOffset precedes XPMultiplier although it was
    // listed second.
    EXPECT_EQ(*change.original_values,
              R"({"global:G":{"Rate":"5"},"u1":{"DifficultyOffset":null,"XPMultiplier":"1"}})");
    EXPECT_EQ(resolve_legacy_original_values(change), map);
}

}  // namespace
}  // namespace vam::config_files
