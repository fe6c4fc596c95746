// The pure pieces of a wipe run: the swap of a map's mod ids in the "mods" list, and the shutdown
// wait's timeout, progress and messages.
#include <gtest/gtest.h>

#include "services/server_wipe_scheduler_service/run.hpp"

namespace vam::wipe_run {
namespace {

using Ids = std::vector<std::string>;

TEST(WipeMapMods, SwapsTheOldMapsIdsForTheNewOnes) {
    struct Case {
        const char* current;
        std::optional<std::string> old_mods, new_mods;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"111,999, 222", "111, 222", "333", {"999", "333"}},
        {", 999 ,,", std::nullopt, "333", {"999", "333"}},
        {"999,333", std::nullopt, "333", {"999", "333"}},  // already present: unchanged
        {"111", "111", std::nullopt, {}},                  // the only mod removed
        {"111,5,111", "111", std::nullopt, {"5"}},         // every repeat of an old id
        {"5,5", "111", std::nullopt, {"5", "5"}},          // repeats of others stay
        {"111,5", "111", "111", {"5", "111"}},             // the same map: moved to the end
        {"5", std::nullopt, "7,7", {"5", "7"}},            // a new id named twice, once
        {"Ab", "ab", std::nullopt, {"Ab"}},                // exact comparison
    };
    for (const auto& c : cases)
        EXPECT_EQ(swap_map_mods(split_mod_ids(c.current), c.old_mods, c.new_mods), c.expected) << c.current;
}

TEST(WipeShutdownWait, TimeoutProgressAndMessages) {
    EXPECT_EQ(shutdown_timeout_seconds(10), 1020);
    EXPECT_EQ(shutdown_timeout_seconds(0), 420);
    // A timer below zero would leave no wait at all; it counts as none.
    EXPECT_EQ(shutdown_timeout_seconds(-7), 420);
    EXPECT_EQ(shutdown_timeout_seconds(-100), 420);

    EXPECT_EQ(elapsed_progress(30, 1020), 10u);
    EXPECT_EQ(elapsed_progress(510, 1020), 17u);
    EXPECT_EQ(elapsed_progress(1020, 1020), 25u);
    EXPECT_EQ(elapsed_message(30), "Graceful shutdown in progress... (30s elapsed)");
    EXPECT_EQ(elapsed_message(60), "Graceful shutdown in progress... (1m 0s elapsed)");
    EXPECT_EQ(elapsed_message(125), "Graceful shutdown in progress... (2m 5s elapsed)");
}

}  // namespace
}  // namespace vam::wipe_run
