// The weighted draw of a pool run: the bounds as they are applied, each item at most once, and
// chances in proportion to the weights, with a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "commands/rcon_manager_commands/support.hpp"

namespace vam {
namespace {

database::CommandPool pool_of(std::vector<std::int64_t> weights, std::int64_t min, std::int64_t max) {
    database::CommandPool p;
    p.min_commands = min;
    p.max_commands = max;
    for (std::size_t i = 0; i < weights.size(); ++i)
        p.items.push_back({static_cast<std::int64_t>(i + 1), 1, "cmd" + std::to_string(i), weights[i]});
    return p;
}

TEST(PoolSelection, BoundsAsApplied) {
    struct Case {
        std::vector<std::int64_t> weights;
        std::int64_t min, max;
        std::size_t lowest, highest;
    } cases[] = {
        {{1}, 3, 5, 1, 1},               // more asked than there are: the one item
        {{1, 1, 1}, 0, 0, 1, 1},         // bounds of 0: one
        {{1, 1, 1, 1}, 2, 1, 2, 2},      // a maximum below the minimum: the minimum
        {{1, 1, 1, 1, 1}, 3, 3, 3, 3},   //
        {{1, 1, 1, 1, 1}, -7, 2, 1, 2},  //
        {{1, 1, 1}, 2, 9, 2, 3},         // a maximum above the items: every item at most
        {{}, 1, 3, 0, 0},                // no items: nothing drawn
    };
    std::mt19937_64 random(42);
    for (const auto& c : cases) {
        const auto pool = pool_of(c.weights, c.min, c.max);
        std::set<std::size_t> sizes;
        for (int round = 0; round < 200; ++round) {
            auto texts = commands::select_pool_commands(pool, random);
            sizes.insert(texts.size());
            // No item twice in one run.
            std::set<std::string> distinct(texts.begin(), texts.end());
            EXPECT_EQ(distinct.size(), texts.size());
        }
        EXPECT_EQ(*sizes.begin(), c.lowest) << c.min << ".." << c.max;
        EXPECT_EQ(*sizes.rbegin(), c.highest) << c.min << ".." << c.max;
    }
}

TEST(PoolSelection, WeightsBelowOneCountAsOne) {
    std::mt19937_64 random(7);
    const auto pool = pool_of({0, -4, 1}, 1, 1);
    std::map<std::string, int> seen;
    constexpr int kRounds = 30000;
    for (int i = 0; i < kRounds; ++i) ++seen[commands::select_pool_commands(pool, random).at(0)];
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [text, n] : seen) EXPECT_NEAR(n, kRounds / 3, kRounds / 30) << text;
}

TEST(PoolSelection, TheHeavierItemComesFirst) {
    std::mt19937_64 random(11);
    const auto one = pool_of({1, 1'000'000}, 1, 1);
    const auto two = pool_of({1, 1'000'000}, 2, 2);
    int light_first = 0, light_alone = 0;
    for (int i = 0; i < 10000; ++i) {
        light_alone += commands::select_pool_commands(one, random).at(0) == "cmd0";
        auto both = commands::select_pool_commands(two, random);
        ASSERT_EQ(both.size(), 2u);
        EXPECT_NE(both[0], both[1]);
        light_first += both[0] == "cmd0";
    }
    EXPECT_LE(light_alone, 5);
    EXPECT_LE(light_first, 5);
}

TEST(PoolSelection, WeightsBeyondSixtyFourBitsInTotal) {
    std::mt19937_64 random(3);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const auto pool = pool_of({kMax, kMax, kMax, 1}, 4, 4);
    auto texts = commands::select_pool_commands(pool, random);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(), "cmd3");  // the light one is left for last
}

}  // namespace
}  // namespace vam
