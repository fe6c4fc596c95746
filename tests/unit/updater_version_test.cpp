// The version rule of the application's releases: which texts are versions, what they read as, and
// when a release counts as newer than the running build; and the candidate of each channel.
#include <gtest/gtest.h>

#include "commands/updater_commands/releases.hpp"

namespace vam::commands::updater_commands {
namespace {

struct UpdaterVersionCase {
    const char* text;
    std::optional<VersionTriple> parsed;
};

TEST(UpdaterVersion, ParsesOnlyWhatTheRuleAllows) {
    const UpdaterVersionCase cases[] = {
        {"0.4.30", VersionTriple{0, 4, 30}},
        {"vv1.2.3", VersionTriple{1, 2, 3}},
        {"1.2", VersionTriple{1, 2, 0}},
        {"1.+2.3", VersionTriple{1, 2, 3}},
        {"0.5.0-beta.1", VersionTriple{0, 5, 0}},
        {"1.2.3.4", VersionTriple{1, 2, 3}},
        {"1.2.3-", VersionTriple{1, 2, 3}},
        {"4294967295.0.0", VersionTriple{4294967295u, 0, 0}},
        {"1.2.3.x", VersionTriple{1, 2, 3}},  // parts after the third are not read
        {"V1.0.0", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.3+build", std::nullopt},
        {"1..3", std::nullopt},
        {"4294967296.0.0", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"1.+.3", std::nullopt},
        {"1.++2.3", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"1.2.-3", std::nullopt},
        {"1.2.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parsed) << '"' << c.text << '"';
}

TEST(UpdaterVersion, NewerComparesTheTriplesOnly) {
    struct Case {
        const char* current;
        const char* release;
        bool newer;
    };
    const Case cases[] = {
        {"0.4.30", "0.4.31", true},
        {"0.4.30", "0.4.30", false},
        {"0.4.30", "0.4.29", false},
        {"0.4.99", "0.5.0-beta.1", true},
        {"0.5.0", "0.5.0-beta.1", false},
        {"0.5.0-beta.1", "0.5.0", false},  // both read as 0.5.0
        {"0.4.30", "1.0", true},
        {"1.9.9", "2.0.0", true},
        {"1.10.0", "1.9.99", false},
        {"0.4.30", "V1.0.0", false},  // an unreadable release is never offered
        {"0.4.30", "4294967296.0.0", false},
        {"not a version", "9.9.9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.current, c.release), c.newer) << c.current << " vs " << c.release;
    EXPECT_EQ(release_version_text("vv0.4.31"), "0.4.31");
    EXPECT_EQ(release_version_text("V0.4.31"), "V0.4.31");
}

GitHubRelease updater_release(const std::string& tag, bool prerelease) {
    GitHubRelease r;
    r.tag_name = tag;
    r.prerelease = prerelease;
    r.body = "notes of " + tag;
    r.published_at = "2026-01-02T03:04:05Z";
    return r;
}

TEST(UpdaterVersion, ChannelsPickTheirCandidateAndAnswer) {
    const std::vector<GitHubRelease> both = {updater_release("v0.5.0", true),
                                             updater_release("v0.4.31", false)};
    ASSERT_EQ(stable_candidate(both), &both[1]);
    ASSERT_EQ(beta_candidate(both), &both[0]);
    EXPECT_EQ(stable_candidate({updater_release("v0.5.0", true)}), nullptr);
    EXPECT_EQ(beta_candidate({}), nullptr);

    const auto stable = update_info_for(both, "0.4.30", false);
    EXPECT_EQ(stable,
              (AppUpdateInfo{true, "0.4.30", "0.4.31", "notes of v0.4.31", "2026-01-02T03:04:05Z", false}));
    const auto beta = update_info_for(both, "0.4.30", true);
    EXPECT_EQ(beta,
              (AppUpdateInfo{true, "0.4.30", "0.5.0", "notes of v0.5.0", "2026-01-02T03:04:05Z", true}));
    // A stable release on the beta channel is no pre-release.
    EXPECT_FALSE(update_info_for({updater_release("v0.4.31", false)}, "0.4.30", true).is_prerelease);

    const AppUpdateInfo none{false, "0.4.30", std::nullopt, std::nullopt, std::nullopt, false};
    EXPECT_EQ(update_info_for({}, "0.4.30", false), none);
    EXPECT_EQ(update_info_for({}, "0.4.30", true), none);
    EXPECT_EQ(update_info_for({updater_release("v0.5.0", true)}, "0.4.30", false), none);

    // Not newer: the candidate is named, with neither its notes nor its date.
    const AppUpdateInfo same{false, "0.4.30", "0.4.30", std::nullopt, std::nullopt, false};
    EXPECT_EQ(update_info_for({updater_release("v0.4.30", false)}, "0.4.30", false), same);
    EXPECT_EQ(update_info_for({updater_release("v0.4.30", true)}, "0.4.30", true), same);
    // An unreadable tag is no error: it is reported as it stands and never offered.
    EXPECT_EQ(update_info_for({updater_release("release-7", false)}, "0.4.30", false).latest_version,
              "release-7");
}

}  // namespace
}  // namespace vam::commands::updater_commands
