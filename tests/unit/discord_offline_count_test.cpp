// The count of installed offline servers kept between verify clicks: which installations a count
// looks at again, and when the kept count answers alone.
#include <gtest/gtest.h>

#include <variant>

#include "services/discord/offline_count.hpp"

namespace vam::discord {
namespace {

using namespace std::chrono_literals;

const LookClock::time_point kStart{};

std::vector<std::string> paths_of(const std::variant<std::uint32_t, InstallationsToLook>& planned) {
    const auto* plan = std::get_if<InstallationsToLook>(&planned);
    return plan ? plan->paths : std::vector<std::string>{};
}

TEST(DiscordOfflineCount, LooksAgainOnlyAtNewOrAgedInstallations) {
    OfflineCountMemo memo;
    memo.profiles.rows = {{"t-a", "/a"}, {"t-b", "/b"}, {"t-dup", "/a"}, {"t-none", ""}};
    // The first count looks at each path once; a profile without a path is never installed.
    auto planned = plan_offline_count(memo, true, nullptr, kStart);
    ASSERT_EQ(paths_of(planned), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(finish_offline_count(memo, std::get<InstallationsToLook>(planned), {true, false}, kStart), 2u);

    // While nothing moved, the kept count answers without a look.
    planned = plan_offline_count(memo, false, nullptr, kStart + 9s);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(planned));
    EXPECT_EQ(std::get<std::uint32_t>(planned), 2u);

    // New rows: only the new path is looked at, and a path no profile has any more is forgotten.
    memo.profiles.rows = {{"t-a", "/a"}, {"t-c", "/c"}};
    planned = plan_offline_count(memo, true, nullptr, kStart + 1s);
    ASSERT_EQ(paths_of(planned), (std::vector<std::string>{"/c"}));
    EXPECT_EQ(finish_offline_count(memo, std::get<InstallationsToLook>(planned), {true}, kStart + 1s), 2u);
    EXPECT_EQ(memo.looks.count("/b"), 0u);

    // A look as old as the limit is taken again (files changed outside the program).
    planned = plan_offline_count(memo, false, nullptr, kStart + kInstallationLookAge);
    ASSERT_EQ(paths_of(planned), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(finish_offline_count(memo, std::get<InstallationsToLook>(planned), {false},
                                   kStart + kInstallationLookAge),
              1u);
}

// A plan made before other rows came in leaves no count behind that would hide them.
TEST(DiscordOfflineCount, ACountOverRowsItDidNotLookAtIsNotKept) {
    OfflineCountMemo memo;
    memo.profiles.rows = {{"t-a", "/a"}};
    auto planned = plan_offline_count(memo, true, nullptr, kStart);
    const auto plan = std::get<InstallationsToLook>(planned);
    memo.profiles.rows = {{"t-a", "/a"}, {"t-b", "/b"}};
    EXPECT_EQ(finish_offline_count(memo, plan, {true}, kStart), 1u);
    EXPECT_FALSE(memo.count.has_value());
    EXPECT_EQ(paths_of(plan_offline_count(memo, false, nullptr, kStart)), (std::vector<std::string>{"/b"}));
}

}  // namespace
}  // namespace vam::discord
