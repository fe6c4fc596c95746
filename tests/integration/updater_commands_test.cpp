// The release list and the update check against a loopback release service: the request sent, the
// drafts left out, each failure's text, and the channel the stored beta opt-in selects.
#include <gtest/gtest.h>

#include <future>

#include "../support/loopback_http.hpp"
#include "commands/updater_commands/releases.hpp"
#include "database/settings.hpp"
#include "rcon_fixture.hpp"
#include "services/local_bridge_release.hpp"
#include "services/release_addresses.hpp"
#include "shell/app_context.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;
namespace updater = commands::updater_commands;

// Checks the release code at two levels: some tests await the fetch coroutine directly, through
// `fetch`, and others call the application's commands, which find the service through stored
// settings. Both reach the same `stub`, so a test first serves a list and then asks for it.
// `SetUp` stores the stub's address and the repository before a test body runs. The versions
// expected from the commands are computed from the running one and kept in `tags`.
constexpr const char* kUpdaterReleasesPath = "/repos/maker/app/releases";

// Gives a complete entry, from which tests erase fields to make incomplete ones. Name and body are
// built from the tag, so expected texts can be computed: v0.5.0 has the body "notes of v0.5.0".
// The nested braces after "assets" make an array holding one object.
Json updater_release_json(const std::string& tag, bool prerelease, bool draft = false) {
    return {{"tag_name", tag},
            {"name", "Release " + tag},
            {"body", "notes of " + tag},
            {"draft", draft},
            {"prerelease", prerelease},
            {"published_at", "2026-03-04T05:06:07Z"},
            {"html_url", "ignored"},
            {"assets",
             {{{"name", "latest.json"}, {"browser_download_url", "https://x/latest.json"}, {"size", 3}}}}};
}

// Tags one patch and one minor step above the running version, so the checks hold for any version.
struct UpdaterTags {
    // With 0.4.31 running, these are 0.4.31, 0.4.32 and 0.5.0. The minor step is the higher of the
    // two, so a test that offers both can tell which rule picked the answer.
    std::string running, next_patch, next_minor;
};
UpdaterTags updater_tags() {
    const std::string running = shell::application_context().version;
    const auto v = updater::parse_version(running);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // must return one. An unreadable version leaves both next tags empty.
    EXPECT_TRUE(v) << running;
    if (!v) return {running, "", ""};
    auto text = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    return {running, text(v->major, v->minor, v->patch + 1), text(v->major, v->minor + 1, 0)};
}

class UpdaterCommands : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        // The stored base ends in a slash, while `source` passes it without one. The commands must
        // still ask for the path the stub serves, with a single slash after the host.
        setting(kGithubApiBaseSetting, stub.base() + "/");
        setting(kAppReleaseRepositorySetting, "maker/app");
    }
    // The lock is held only until this helper returns, so a command called afterwards does not
    // find it taken by the test.
    void setting(const std::string& key, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::set_setting_if_changed(**g, key, value).ok());
    }
    void serve(const Json& list) { stub.set(kUpdaterReleasesPath, {200, list.dump(), "application/json"}); }
    // The default limit is long enough not to matter in ordinary tests; the silent service test
    // passes its own short one.
    updater::ReleaseSource source(std::chrono::milliseconds limit = 60s) const {
        return {stub.base(), "maker/app", 10s, limit};
    }
    // Bypasses the stored settings, so a test can change one field of a source and see the effect
    // of that field alone.
    Result<std::vector<GitHubRelease>> fetch(updater::ReleaseSource s) {
        return run_sync(updater::fetch_app_releases(std::move(s)));
    }
    // Turns a coroutine into a blocking call: a spawned wrapper awaits the task and puts its
    // result into the promise. The task sits in a shared_ptr so that the lambda stays copyable and
    // can still move the task out, although its captures are const.
    template <class T>
    static T run_sync(awaitable<T> task) {
        std::promise<T> done;
        auto answer = done.get_future();
        spawn([&done, t = std::make_shared<awaitable<T>>(
                          std::move(task))]() -> awaitable<void> { done.set_value(co_await std::move(*t)); },
              "updater test");
        // Blocks the test thread until the wrapper has set the value, which also keeps the promise
        // it refers to alive until then.
        return answer.get();
    }

    LoopbackHttp stub{404};
    UpdaterTags tags = updater_tags();
};

TEST_F(UpdaterCommands, FetchSendsTheApiRequestAndDropsDrafts) {
    // The draft comes first and has the highest version, so letting it through would change both
    // the size and the first entry. The other two must keep the order in which they were served.
    serve(Json::array({updater_release_json("v9.0.0", false, true), updater_release_json("v0.5.0", true),
                       updater_release_json("v0.4.31", false)}));
    auto list = fetch(source());
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].tag_name, "v0.5.0");
    EXPECT_EQ((*list)[1].tag_name, "v0.4.31");
    EXPECT_EQ((*list)[1].assets.at(0).browser_download_url, "https://x/latest.json");

    const auto sent = stub.requests_to(kUpdaterReleasesPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].headers.at("accept"), "application/vnd.github.v3+json");
    EXPECT_EQ(sent[0].headers.at("user-agent"), "VelkorVizIverizovArurodEdidovu");

    // A list of nothing but drafts and an empty list are both successes with no entries, not
    // errors.
    serve(Json::array({updater_release_json("v9.0.0", false, true)}));
    EXPECT_TRUE(fetch(source()).value().empty());
    serve(Json::array());
    EXPECT_TRUE(fetch(source()).value().empty());
}

TEST_F(UpdaterCommands, ReleasesWithoutOptionalTextsAreRead) {
    Json bare = updater_release_json("v1.0.0", false);
    bare.erase("name");
    // An explicit null has to read the same as the missing keys around it: as no value.
    bare["body"] = nullptr;
    bare.erase("published_at");
    serve(Json::array({bare}));
    auto list = fetch(source());
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ((*list)[0].name, std::nullopt);
    EXPECT_EQ((*list)[0].body, std::nullopt);
    EXPECT_EQ((*list)[0].published_at, std::nullopt);
}

TEST_F(UpdaterCommands, FetchFailuresKeepTheirPrefixes) {
    struct Case {
        const char* what;
        LoopbackHttp::Answer answer;
        const char* prefix;
    };
    // Assets and the draft flag are required, unlike the texts erased in the test above: an entry
    // without either fails the whole list.
    Json without_assets = updater_release_json("v1.0.0", false);
    without_assets.erase("assets");
    Json without_draft = updater_release_json("v1.0.0", false);
    without_draft.erase("draft");
    const Case cases[] = {
        {"rate limited",
         {403, R"({"message":"API rate limit exceeded"})"},
         "GitHub API returned status: 403 Forbidden"},
        {"not found", {404}, "GitHub API returned status: 404 Not Found"},
        {"no assets", {200, Json::array({without_assets}).dump()}, "Failed to parse releases: "},
        {"no draft flag", {200, Json::array({without_draft}).dump()}, "Failed to parse releases: "},
        {"not JSON", {200, "<html>"}, "Failed to parse releases: "},
        {"an object", {200, "{}"}, "Failed to parse releases: "},
    };
    for (const auto& c : cases) {
        stub.set(kUpdaterReleasesPath, c.answer);
        auto list = fetch(source());
        ASSERT_FALSE(list.ok()) << c.what;
        EXPECT_TRUE(list.error().starts_with(c.prefix)) << c.what << ": " << list.error();
    }

    auto unset = source();
    // An empty repository has a text of its own, compared whole and without a fetch prefix.
    unset.repository.clear();
    EXPECT_EQ(fetch(unset).error(), updater::kUpdatesFromSource);
}

TEST_F(UpdaterCommands, ASilentServiceEndsAtTheTimeLimit) {
    stub.set(kUpdaterReleasesPath, {LoopbackHttp::kNever});
    const auto began = std::chrono::steady_clock::now();
    auto list = fetch(source(300ms));
    ASSERT_FALSE(list.ok());
    EXPECT_TRUE(list.error().starts_with("Failed to fetch releases: ")) << list.error();
    // Far above the 300 ms limit, so a slow machine passes, but below the 60 s default, so a fetch
    // that ignored its limit would not.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
}

TEST_F(UpdaterCommands, PlainHttpToAnotherMachineIsRefused) {
    auto elsewhere = source();
    // This address belongs to a range reserved for documentation. The exact text shows that the
    // refusal comes from the address rule and not from a failed connection, while plain HTTP to
    // the loopback stub is accepted.
    elsewhere.api_base = "http://192.0.2.1:9";
    EXPECT_EQ(fetch(elsewhere).error(),
              "Failed to fetch releases: only HTTPS download addresses are allowed: "
              "http://192.0.2.1:9/repos/maker/app/releases");
}

TEST_F(UpdaterCommands, TheCheckFollowsTheStoredOptIn) {
    EXPECT_EQ(call_ok("get_current_app_version", Json::object()), tags.running);

    // The prerelease is both first and highest. With 0.4.31 running, taking the first or the
    // highest entry would give 0.5.0, so the answer 0.4.32 shows that it was passed over.
    serve(Json::array({updater_release_json("v" + tags.next_minor, true),
                       updater_release_json("v" + tags.next_patch, false)}));
    // Compared as serialized text, so the order of the keys counts as well as their values.
    const std::string stable = body_ok("check_for_app_update", Json::object());
    EXPECT_EQ(stable, Json({{"available", true},
                            {"current_version", tags.running},
                            {"latest_version", tags.next_patch},
                            {"body", "notes of v" + tags.next_patch},
                            {"date", "2026-03-04T05:06:07Z"},
                            {"is_prerelease", false}})
                          .dump())
        << "the record's keys in its order";

    setting(std::string(updater::kBetaOptInSetting), "true");
    auto beta = call_ok("check_for_app_update", Json::object());
    EXPECT_EQ(beta["latest_version"], tags.next_minor);
    EXPECT_EQ(beta["is_prerelease"], true);
    EXPECT_EQ(beta["available"], true);

    // Only the exact text "true" opts in; these values leave the stable channel selected.
    for (const char* off : {"True", "1", "yes", ""}) {
        setting(std::string(updater::kBetaOptInSetting), off);
        EXPECT_EQ(call_ok("check_for_app_update", Json::object())["latest_version"], tags.next_patch) << off;
    }
}

TEST_F(UpdaterCommands, TheCheckAnswersWhenNothingIsNewer) {
    serve(Json::array({updater_release_json("v" + tags.next_minor, true)}));
    auto only_pre = call_ok("check_for_app_update", Json::object());
    EXPECT_EQ(only_pre["available"], false);
    // A null version means that the channel has no release at all. Below, a release equal to the
    // running version is named, but without notes or date.
    EXPECT_TRUE(only_pre["latest_version"].is_null());

    serve(Json::array({updater_release_json("v" + tags.running, false)}));
    auto same = call_ok("check_for_app_update", Json::object());
    EXPECT_EQ(same["available"], false);
    EXPECT_EQ(same["latest_version"], tags.running);
    EXPECT_TRUE(same["body"].is_null());
    EXPECT_TRUE(same["date"].is_null());

    stub.set(kUpdaterReleasesPath, {403});
    EXPECT_EQ(error_of("check_for_app_update", Json::object()), "GitHub API returned status: 403 Forbidden");
    setting(kAppReleaseRepositorySetting, "");
    // An empty setting can give this error only where the build has no default repository, so the
    // check depends on that.
    if (default_app_release_repository().empty())
        EXPECT_EQ(error_of("check_for_app_update", Json::object()), updater::kUpdatesFromSource);
}

}  // namespace
}  // namespace vam
