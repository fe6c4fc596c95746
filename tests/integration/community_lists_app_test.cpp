// The update check and the community lists in the running application: the version and the check
// over its page server, the supporters fetched at launch and answered from the cache, and a quit
// that does not wait for a sponsor fetch the host never answers.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "services/local_bridge_release.hpp"
#include "services/release_addresses.hpp"
#include "shell/app_context.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;

class CommunityListsApp : public ::testing::Test {
  protected:
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started && !ended) {
            EXPECT_TRUE(app.terminate().ok());
            app.wait_exit();
        }
    }
    void launch() {
        {
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                     {kGithubApiBaseSetting, stub.base()},
                     {kAppReleaseRepositorySetting, "maker/app"},
                     {kCommunityContentBaseSetting, stub.base() + "/raw"}})
                test::exec(*conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('" + key + "', '" +
                                      value + "')");
        }
        app.start({"--no-window", "--port", "0"});
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }

    LoopbackHttp stub{404};
    RunningApp app;
    bool started = false;
    bool ended = false;
};

TEST_F(CommunityListsApp, TheListsAreFetchedAtLaunchAndAQuitDoesNotWaitForAFetch) {
    stub.set(
        "/raw/main/supporters.json",
        {200, R"({"VERSION":"7","BETA_TESTERS":[],"DONATOR_SUPPORTERS":[{"from":"Ann","message":["hi"]}]})"});
    stub.set("/raw/main/sponsor_partner.json", {LoopbackHttp::kNever});
    stub.set("/repos/maker/app/releases",
             {200, R"([{"tag_name":"v999.0.0","name":null,"body":"n","draft":false,"prerelease":false,)"
                   R"("published_at":"2026","assets":[]}])"});
    launch();

    auto [vstatus, version] = app.invoke("get_current_app_version");
    EXPECT_EQ(vstatus, 200);
    EXPECT_EQ(version, "\"" + shell::application_context().version + "\"");
    auto [cstatus, check] = app.invoke("check_for_app_update");
    EXPECT_EQ(cstatus, 200) << check;
    EXPECT_NE(check.find(R"("available":true)"), std::string::npos) << check;
    EXPECT_NE(check.find(R"("latest_version":"999.0.0")"), std::string::npos) << check;

    std::string cached;
    EXPECT_TRUE(eventually([&] {
        cached = app.invoke("get_cached_supporters_data").second;
        return cached != "null";
    }));
    EXPECT_EQ(cached,
              R"({"VERSION":"7","BETA_TESTERS":[],"DONATOR_SUPPORTERS":[{"from":"Ann","message":["hi"]}]})");
    // The sponsor fetch is under way and never answered.
    ASSERT_TRUE(eventually([&] { return stub.count("/raw/main/sponsor_partner.json") == 1; }));
    EXPECT_EQ(app.invoke("get_cached_sponsor_partner_data").second, "null");

    ASSERT_TRUE(app.terminate().ok());
    // Well inside the sponsor request's own limit of 15 s.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.wait_exit(60s).has_value());
    ended = true;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
}

}  // namespace
}  // namespace vam::testing
