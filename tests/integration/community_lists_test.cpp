// The supporters and sponsor/partner services against a loopback raw-file host: what a fetch keeps
// and pushes, what leaves the copy alone, the failures' log lines, and the hourly loop run in
// milliseconds.
#include <gtest/gtest.h>

#include <future>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/loopback_http.hpp"
#include "database/settings.hpp"
#include "rcon_fixture.hpp"
#include "services/release_addresses.hpp"
#include "services/sponsor_partner_service.hpp"
#include "services/supporters_service.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;
using testing::eventually;

// Runs the two list services against a local HTTP host and checks what a fetch does to the cached
// copy, the pushed events and the log. The fixture stores the host's address in the settings,
// builds both services on one database and captures their events; a test then serves a body and
// calls community_fetch, which blocks until the coroutine has ended. The last three tests use
// start and stop instead and poll for results, because the loop runs in the background. They set a
// period or time limit before start, so that the first round already uses it.
constexpr const char* kSupportersPath = "/raw/main/supporters.json";
constexpr const char* kSponsorsPath = "/raw/main/sponsor_partner.json";

// EXTRA is a key the service does not read, so the reply compared later must lack it. Testers are
// numbered from 0: a count of 1 gives t0, a count of 3 gives t0 to t2.
std::string community_supporters(const std::string& version, int testers) {
    // The three opening braces after DONATOR_SUPPORTERS make an array holding one object; with
    // two, the value would be the object itself.
    Json doc = {{"VERSION", version},
                {"BETA_TESTERS", Json::array()},
                {"DONATOR_SUPPORTERS", {{{"from", "Ann"}, {"message", {"thanks", "again"}}}}},
                {"EXTRA", 1}};
    for (int i = 0; i < testers; ++i)
        doc["BETA_TESTERS"].push_back({{"discord_username", "t" + std::to_string(i)}, {"display_name", "T"}});
    return doc.dump();
}

// The name also goes into the image address, so the converted reply shows which entry an image
// belongs to.
Json community_sponsor(const std::string& name) {
    return {{"name", name},
            {"description", "d"},
            {"url", "https://s"},
            {"promo_code", "PC"},
            {"image_468x60px", "https://img/" + name + ".png"},
            {"expires_at", "2027"}};
}
Json community_partner(const std::string& name) {
    return {{"name", name},          {"description", "d"}, {"url", "https://p"},
            {"image_468x60px", "i"}, {"promo_code", "P"},  {"promo_link", "https://p/promo"}};
}
// An indent of -1 writes the JSON on one line, while 4 spreads the same content over many. The key
// is spelled sponorships because that is the spelling the service reads.
std::string community_sponsors(const std::vector<std::string>& names, int indent = -1) {
    Json doc = {{"sponorships", Json::array()}, {"affiliates_partners", {community_partner("Partner")}}};
    for (const auto& n : names) doc["sponorships"].push_back(community_sponsor(n));
    return doc.dump(indent);
}

// The host is a member, so it is already listening on its address when SetUp stores that address.
// The state and the test share the same two service objects.
class CommunityLists : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        {
            // The guard ends with this block, which releases the database before a service needs
            // it.
            auto g = db->lock();
            ASSERT_TRUE(g.ok());
            // This base ends in a slash and the host is still asked for /raw/main/supporters.json,
            // so joining the path does not double the slash. The refusal test below stores a base
            // without one and sees it added.
            ASSERT_TRUE(
                database::set_setting_if_changed(**g, kCommunityContentBaseSetting, stub.base() + "/raw/")
                    .ok());
        }
        supporters = std::make_shared<SupportersService>(db, app);
        sponsors = std::make_shared<SponsorPartnerService>(db, app);
        state->manage(supporters);
        state->manage(sponsors);
        // Capturing begins before the first fetch, so a later count of 1 means one push since the
        // test began.
        capture("supporters_updated");
        capture("sponsor_partner_updated");
    }
    // Runs after tests that never started a service and after tests that already stopped one, so
    // stop has to accept both cases. The services stop before the base fixture takes down what
    // they use.
    void TearDown() override {
        supporters->stop();
        sponsors->stop();
        RconFixture::TearDown();
    }
    // Turns the coroutine into a blocking call, so the checks after it see a finished fetch. A
    // failed download counts as finished too: it is logged inside the service and the promise is
    // still set.
    static void community_fetch(CommunityListService& service) {
        std::promise<void> done;
        spawn(
            [&]() -> awaitable<void> {
                co_await service.fetch_and_update();
                done.set_value();
            },
            "community list test");
        // The lambda holds references to this frame, so the function must not return before the
        // promise is set.
        done.get_future().get();
    }
    void serve(const char* path, std::string body) {
        stub.set(path, {200, std::move(body), "application/json"});
    }

    LoopbackHttp stub{404};
    std::shared_ptr<SupportersService> supporters;
    std::shared_ptr<SponsorPartnerService> sponsors;
};

// The services' debug lines, which the program does not write by default.
class CommunityDebugLog {
  public:
    explicit CommunityDebugLog(const char* module)
        : logger_(logging::module_logger(module)), capture_(module) {
        // The old level has to be read before it is lowered, or the destructor would restore
        // debug.
        before_ = logger_->level();
        logger_->set_level(spdlog::level::debug);
    }
    // The logger is looked up by module name and outlives this object, so a level left at debug
    // would carry over into later tests.
    ~CommunityDebugLog() { logger_->set_level(before_); }
    bool contains(std::string_view text) const { return capture_.contains(text); }

  private:
    spdlog::logger* logger_;
    test::LogCapture capture_;
    spdlog::level::level_enum before_{};
};

// The version marker alone decides whether a fetched file replaces the copy; the length of its
// lists does not.
TEST_F(CommunityLists, SupportersArePushedWhenTheirVersionChanges) {
    CommunityDebugLog log("services::supporters_service");
    EXPECT_EQ(body_ok("get_cached_supporters_data", Json::object()), "null");

    serve(kSupportersPath, community_supporters("none", 1));
    community_fetch(*supporters);
    // With no copy yet, the old version is logged as none. A first file whose own marker is "none"
    // must still count as a change, hence "none -> none".
    EXPECT_TRUE(log.contains("[SUPPORTERS] Version changed: none -> none, storing and emitting"));
    ASSERT_EQ(event_texts("supporters_updated").size(), 1u);
    const std::string first = body_ok("get_cached_supporters_data", Json::object());
    EXPECT_EQ(event_texts("supporters_updated")[0], first);
    EXPECT_EQ(first, R"({"VERSION":"none","BETA_TESTERS":[{"discord_username":"t0","display_name":"T"}],)"
                     R"("DONATOR_SUPPORTERS":[{"from":"Ann","message":["thanks","again"]}]})");

    // The same marker with longer lists: nothing is replaced or pushed.
    serve(kSupportersPath, community_supporters("none", 3));
    community_fetch(*supporters);
    EXPECT_TRUE(log.contains("[SUPPORTERS] Version none unchanged, no emit needed"));
    EXPECT_EQ(event_texts("supporters_updated").size(), 1u);
    EXPECT_EQ(body_ok("get_cached_supporters_data", Json::object()), first);

    serve(kSupportersPath, community_supporters("2", 3));
    community_fetch(*supporters);
    ASSERT_EQ(event_texts("supporters_updated").size(), 2u);
    // The three testers were already served under the old marker and ignored; they arrive now
    // because the marker went from none to 2.
    EXPECT_EQ(supporters->cached()->beta_testers.size(), 3u);
}

TEST_F(CommunityLists, AFailedSupportersFetchKeepsTheCopy) {
    test::LogCapture log("services::supporters_service");
    // This failure comes before any success, so there must be no copy at all afterwards, not an
    // empty one.
    stub.set(kSupportersPath, {404});
    community_fetch(*supporters);
    EXPECT_TRUE(log.contains("[SUPPORTERS] Failed to fetch supporters data: HTTP error: 404 Not Found"));
    EXPECT_FALSE(supporters->cached());

    serve(kSupportersPath, community_supporters("1", 1));
    community_fetch(*supporters);
    const auto kept = supporters->cached();
    ASSERT_TRUE(kept);

    // The broken file carries version 2, so it would replace version 1 and be pushed if a missing
    // list were tolerated.
    Json without_donators = *json_parse_value(community_supporters("2", 2));
    without_donators.erase("DONATOR_SUPPORTERS");
    serve(kSupportersPath, without_donators.dump());
    community_fetch(*supporters);
    EXPECT_TRUE(log.contains("[SUPPORTERS] Failed to fetch supporters data: Failed to parse JSON: "));
    serve(kSupportersPath, "<html>");
    community_fetch(*supporters);
    // Compared after two bad bodies, one lacking a key and one that is not JSON, so neither may
    // have touched the copy.
    EXPECT_EQ(supporters->cached(), kept);
    EXPECT_EQ(event_texts("supporters_updated").size(), 1u);

    // No address at all: the request is not made.
    {
        auto g = db->lock();
        ASSERT_TRUE(database::set_setting_if_changed(**g, kCommunityContentBaseSetting, "").ok());
    }
    // With an empty setting the built-in address would be used where there is one, and the fetch
    // would leave this machine. The check therefore runs only when that address is empty too.
    if (default_community_content_base_url().empty()) {
        community_fetch(*supporters);
        EXPECT_TRUE(log.contains(
            "[SUPPORTERS] Failed to fetch supporters data: Request failed: no address configured"));
    }
}

TEST_F(CommunityLists, PlainHttpToAnotherMachineIsRefused) {
    test::LogCapture log("services::supporters_service");
    {
        auto g = db->lock();
        // The address lies in a range reserved for documentation, so no real host is meant by it.
        // The loopback host of the other tests is accepted.
        ASSERT_TRUE(
            database::set_setting_if_changed(**g, kCommunityContentBaseSetting, "http://192.0.2.1:9").ok());
    }
    community_fetch(*supporters);
    EXPECT_TRUE(
        log.contains("[SUPPORTERS] Failed to fetch supporters data: Request failed: only HTTPS download "
                     "addresses are allowed: http://192.0.2.1:9/main/supporters.json"));
}

// These files are compared by their converted content, so the pushed text changes only when
// something a page would see has changed.
TEST_F(CommunityLists, SponsorsAreComparedInTheFormThePagesGet) {
    EXPECT_EQ(body_ok("get_cached_sponsor_partner_data", Json::object()), "null");
    serve(kSponsorsPath, community_sponsors({"A", "B"}));
    community_fetch(*sponsors);
    ASSERT_EQ(event_texts("sponsor_partner_updated").size(), 1u);
    const std::string written = body_ok("get_cached_sponsor_partner_data", Json::object());
    EXPECT_EQ(event_texts("sponsor_partner_updated")[0], written);
    // The file's image_468x60px comes out as image_url, in the same place among the keys.
    EXPECT_TRUE(written.starts_with(
        R"({"sponsors":[{"name":"A","description":"d","url":"https://s","promo_code":"PC","image_url":"https://img/A.png","expires_at":"2027"})"))
        << written;
    EXPECT_EQ(written.find("image_468x60px"), std::string::npos);
    EXPECT_NE(written.find(R"("promo_code":"P","promo_link":"https://p/promo"})"), std::string::npos)
        << written;

    // White space and keys that are not read change nothing.
    Json extra = *json_parse_value(community_sponsors({"A", "B"}));
    // One unread key goes at the top level and one inside an entry, as both levels are converted
    // separately.
    extra["note"] = "x";
    extra["sponorships"][0]["tracking"] = 7;
    for (const auto& same : {community_sponsors({"A", "B"}, 4), extra.dump()}) {
        serve(kSponsorsPath, same);
        community_fetch(*sponsors);
    }
    EXPECT_EQ(event_texts("sponsor_partner_updated").size(), 1u);

    // The order of the entries counts.
    serve(kSponsorsPath, community_sponsors({"B", "A"}));
    community_fetch(*sponsors);
    ASSERT_EQ(event_texts("sponsor_partner_updated").size(), 2u);
    // The same two sponsors in the order B, A make a new copy, so the comparison must not sort
    // them.
    EXPECT_EQ(sponsors->cached()->sponsors.at(0).name, "B");
}

TEST_F(CommunityLists, SponsorFilesMissingAReadKeyAreRejected) {
    test::LogCapture log("services::sponsor_partner_service");
    serve(kSponsorsPath, community_sponsors({"A"}));
    community_fetch(*sponsors);
    const auto kept = sponsors->cached();
    ASSERT_TRUE(kept);

    Json renamed = *json_parse_value(community_sponsors({"Z"}));
    // The list stays complete and only its key changes, so the rejection comes from the missing
    // sponorships key and not from missing entries.
    renamed["sponsors"] = renamed["sponorships"];
    renamed.erase("sponorships");
    Json no_link = *json_parse_value(community_sponsors({"Z"}));
    // One partner without promo_link is enough to refuse the whole file, including its valid
    // sponsor Z.
    no_link["affiliates_partners"][0].erase("promo_link");
    for (const auto& bad : {renamed.dump(), no_link.dump()}) {
        serve(kSponsorsPath, bad);
        community_fetch(*sponsors);
    }
    EXPECT_TRUE(
        log.contains("[SPONSOR_PARTNER] Failed to fetch sponsor/partner data: Failed to parse JSON: "));
    EXPECT_EQ(sponsors->cached(), kept);
    EXPECT_EQ(event_texts("sponsor_partner_updated").size(), 1u);
}

TEST_F(CommunityLists, TheLoopFetchesAtStartAndEachPeriodThroughFailures) {
    supporters->period = 20ms;
    // The first request gets a 500 and the second gets the file, so a push proves that the loop
    // survived a failed round.
    stub.answer(kSupportersPath,
                std::vector<LoopbackHttp::Answer>{{500}, {200, community_supporters("1", 1)}});
    supporters->start();
    EXPECT_TRUE(eventually([&] { return event_texts("supporters_updated").size() == 1; }));
    // Four requests mean at least two rounds after the one that pushed, and these must add no
    // event.
    EXPECT_TRUE(eventually([&] { return stub.count(kSupportersPath) >= 4; }));
    EXPECT_EQ(event_texts("supporters_updated").size(), 1u);
    supporters->stop();
    // The loop winds down after stop has returned, so its end is polled for.
    EXPECT_TRUE(eventually([&] { return !supporters->loop_active(); }));
}

TEST_F(CommunityLists, StopEndsALoopWaitingForItsHour) {
    serve(kSponsorsPath, community_sponsors({"A"}));
    sponsors->start();
    // Waiting for the push places stop after the first fetch, with the loop on its way into the
    // long wait.
    ASSERT_TRUE(eventually([&] { return event_texts("sponsor_partner_updated").size() == 1; }));
    sponsors->stop();
    // The period is left at its default here, so ending within five seconds shows that stop
    // interrupts the wait. The single request confirms that no further round began.
    EXPECT_TRUE(eventually([&] { return !sponsors->loop_active(); }, 5s));
    EXPECT_EQ(stub.count(kSponsorsPath), 1u);
}

TEST_F(CommunityLists, StopDoesNotWaitForAFetchThatNeverEnds) {
    test::LogCapture log("services::sponsor_partner_service");
    stub.set(kSponsorsPath, {LoopbackHttp::kNever});
    sponsors->request_timeout = 500ms;
    sponsors->start();
    // The request has reached the host, so stop falls in the middle of a fetch.
    ASSERT_TRUE(stub.wait_for(1));
    const auto began = std::chrono::steady_clock::now();
    sponsors->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    // running() turns false at stop, while loop_active() may stay true until the pending request
    // has timed out.
    EXPECT_FALSE(sponsors->running());
    // The fetch under way ends at its own limit and the loop with it.
    EXPECT_TRUE(eventually([&] { return !sponsors->loop_active(); }));
    EXPECT_TRUE(log.contains("[SPONSOR_PARTNER] Failed to fetch sponsor/partner data: Request failed: "));
}

}  // namespace
}  // namespace vam
