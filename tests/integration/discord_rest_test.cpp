// Our Discord REST client against the loopback Discord stand-in: the requests the bot makes, Discord's
// error answers as texts, rate limits and time limits (short ones, set by the test).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/eventually.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/rest.hpp"

namespace vam::test {
namespace {

using Fault = FakeDiscord::Fault;
using std::chrono::milliseconds;

struct DiscordRest : ::testing::Test {
    FakeDiscord discord;
    discord::RestClient client{discord::RestOptions{discord.api_base(), "tok-rest", milliseconds(2000),
                                                    milliseconds(2000), milliseconds(3000), 3}};
};

TEST_F(DiscordRest, KeepsAChannelHistory) {
    EXPECT_EQ((*block_on(client.get_current_user()))["id"], discord.bot_user_id);
    EXPECT_EQ(*block_on(client.get_gateway_url()), discord.gateway_url());

    auto first = block_on(client.create_message(5, Json{{"content", "one"}}));
    ASSERT_TRUE(first.ok()) << first.error();
    const std::uint64_t id = std::stoull((*first)["id"].get<std::string>());
    ASSERT_TRUE(block_on(client.create_message(5, Json{{"content", "two"}})).ok());
    auto edited = block_on(client.edit_message(5, id, Json{{"content", "uno"}}));
    ASSERT_TRUE(edited.ok()) << edited.error();
    EXPECT_EQ((*block_on(client.get_message(5, id)))["content"], "uno");
    auto newest = block_on(client.get_messages(5, 1));
    ASSERT_EQ(newest->size(), 1u);
    EXPECT_EQ((*newest)[0]["content"], "two");
    EXPECT_EQ(discord.requests_to("GET", "/channels/5/messages?limit=1").size(), 1u);

    EXPECT_TRUE(block_on(client.delete_message(5, id)).ok());
    EXPECT_EQ(block_on(client.get_message(5, id)).error(), "Unknown Message (Discord code 10008, HTTP 404)");
    EXPECT_EQ(block_on(client.delete_message(5, id)).error(),
              "Unknown Message (Discord code 10008, HTTP 404)");

    EXPECT_TRUE(
        block_on(client.create_interaction_response(9, "itok", Json{{"type", 5}, {"data", {{"flags", 64}}}}))
            .ok());
    EXPECT_TRUE(
        block_on(client.edit_original_interaction_response(8, "itok", Json{{"content", "done"}})).ok());
    EXPECT_EQ(discord.requests_to("POST", "/interactions/9/itok/callback")[0].json()["type"], 5);
    EXPECT_EQ(discord.requests_to("PATCH", "/webhooks/8/itok/messages/@original").size(), 1u);
    for (const auto& r : discord.requests()) {
        EXPECT_EQ(r.headers.at("authorization"), "Bot tok-rest");
        EXPECT_EQ(r.headers.at("user-agent").rfind("DiscordBot (", 0), 0u);
    }
}

TEST_F(DiscordRest, RefusalsNameMessageCodeAndStatusButNeverTheToken) {
    const std::pair<Fault, std::string> cases[] = {
        {Fault::UnknownMessage, "Unknown Message (Discord code 10008, HTTP 404)"},
        {Fault::MissingAccess, "Missing Access (Discord code 50001, HTTP 403)"},
        {Fault::MissingPermissions, "Missing Permissions (Discord code 50013, HTTP 403)"},
        // With Discord's reasons for the refusal.
        {Fault::InvalidFormBody,
         "Invalid Form Body: content: Must be 2000 or fewer in length. (Discord code 50035, HTTP 400)"},
        {Fault::ServerError, "500 Internal Server Error (HTTP 500)"},
    };
    for (const auto& [fault, text] : cases) {
        discord.fail("POST", "/channels/6/messages", fault, 1);
        auto r = block_on(client.create_message(6, Json{{"content", "x"}}));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), text);
    }
    EXPECT_TRUE(discord.messages("6").empty());
}

// The stand-in refuses a body over Discord's limits as Discord does; the client's own messages are cut
// to them before they are sent.
TEST_F(DiscordRest, BodiesOverTheLimitsAreCutBeforeTheyAreSent) {
    const Json wide = {
        {"content", std::string(2001, 'a')},
        {"embeds",
         Json::array({{{"fields", Json::array({{{"name", std::string(257, 'n')}, {"value", "v"}}})}}})}};
    auto raw = block_on(client.call("POST", "/channels/6/messages", wide));
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error(),
              "Invalid Form Body: content: Must be 2000 or fewer in length.; embeds.0.fields.0.name: Must be "
              "256 or fewer in length. (Discord code 50035, HTTP 400)");
    EXPECT_EQ(discord.refused_fields().size(), 2u);

    ASSERT_TRUE(block_on(client.create_message(6, wide)).ok());
    auto id = std::stoull(discord.messages("6").at(0)["id"].get<std::string>());
    ASSERT_TRUE(block_on(client.edit_message(6, id, wide)).ok());
    ASSERT_TRUE(
        block_on(client.create_interaction_response(9, "itok", Json{{"type", 4}, {"data", wide}})).ok());
    ASSERT_TRUE(block_on(client.edit_original_interaction_response(8, "itok", wide)).ok());
    EXPECT_EQ(discord.refused_fields().size(), 2u);
    EXPECT_EQ(discord.messages("6").at(0)["content"], std::string(1999, 'a') + "\u2026");
}

TEST_F(DiscordRest, ASilentDiscordEndsTheCallAtItsTimeLimit) {
    discord::RestClient quick{discord::RestOptions{discord.api_base(), "tok-rest", milliseconds(500),
                                                   milliseconds(300), milliseconds(1000), 3}};
    discord.fail("GET", "/users/@me", Fault::Never);
    const auto start = std::chrono::steady_clock::now();
    auto r = block_on(quick.get_current_user());
    ASSERT_FALSE(r.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(r.error().rfind("Discord request failed: ", 0), 0u) << r.error();
    EXPECT_EQ(r.error().find("tok-rest"), std::string::npos);
    // The connection that timed out is not used again.
    EXPECT_TRUE(block_on(quick.get_gateway_url()).ok());
    EXPECT_EQ(discord.connections_accepted(), 2u);

    const discord::RestOptions defaults;
    EXPECT_EQ(defaults.connect_timeout, milliseconds(5000));
    EXPECT_EQ(defaults.timeout, milliseconds(10000));
    EXPECT_EQ(defaults.api_base_url, "https://discord.com/api/v10");
}

TEST_F(DiscordRest, RetriesAfterWhatA429AsksAndGivesUpPastTheLimits) {
    // The wait named only by the Retry-After header.
    discord.rate_limit("GET", "/users/@me", 0.3, true);
    ASSERT_TRUE(block_on(client.get_current_user()).ok());
    auto asked = discord.requests_to("GET", "/users/@me");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_GE(asked[1].at - asked[0].at, milliseconds(300));

    // Every answer a 429: the retries run out and the last answer is the error.
    discord.rate_limit("GET", "/channels/1/messages/2", 0.01, false, -1);
    auto spent = block_on(client.get_message(1, 2));
    EXPECT_EQ(spent.error(), "You are being rate limited. (HTTP 429)");
    EXPECT_EQ(discord.requests_to("GET", "/channels/1/messages/2").size(), 4u);

    // A wait longer than the client may wait fails at once.
    discord.rate_limit("GET", "/channels/1/messages/3", 60, false, 1);
    EXPECT_EQ(block_on(client.get_message(1, 3)).error(), "You are being rate limited. (HTTP 429)");
    EXPECT_EQ(discord.requests_to("GET", "/channels/1/messages/3").size(), 1u);
}

TEST_F(DiscordRest, HoldsTheNextCallOfASpentBucket) {
    discord.bucket("POST", "/channels/7/messages", "b-7", 0, 1.0);
    ASSERT_TRUE(block_on(client.create_message(7, Json{{"content", "a"}})).ok());
    ASSERT_TRUE(block_on(client.create_message(7, Json{{"content", "b"}})).ok());
    auto posts = discord.requests_to("POST", "/channels/7/messages");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_GE(posts[1].at - posts[0].at, milliseconds(1000));
    // Another route is not held.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(block_on(client.create_message(8, Json{{"content", "c"}})).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(1000));
}

// Discord keys a bucket on its route and the route's major parameter: a spent bucket of one
// interaction (or channel) holds the next call of that one only, however Discord names the bucket.
TEST_F(DiscordRest, ASpentBucketHoldsOnlyItsOwnInteractionOrChannel) {
    discord.bucket("POST", "/interactions/", "replies", 0, 30.0);
    discord.bucket("POST", "/channels/", "posts", 0, 30.0);
    const Json reply = {{"type", 4}, {"data", {{"content", "hi"}, {"flags", 64}}}};
    ASSERT_TRUE(block_on(client.create_interaction_response(1, "itok-1", reply)).ok());
    ASSERT_TRUE(block_on(client.create_interaction_response(2, "itok-2", reply)).ok());
    ASSERT_TRUE(block_on(client.create_message(7, Json{{"content", "a"}})).ok());
    ASSERT_TRUE(block_on(client.create_message(8, Json{{"content", "b"}})).ok());
    EXPECT_EQ(discord.requests_to("POST", "/interactions/2/itok-2/callback").size(), 1u);
    EXPECT_EQ(discord.requests_to("POST", "/channels/8/messages").size(), 1u);

    // The spent ones are held: past the longest wait, the call fails without being sent.
    auto again = block_on(client.create_interaction_response(1, "itok-1", reply));
    EXPECT_EQ(again.error(), "Rate limit of POST /interactions/:x/:x/callback not reset in time (HTTP 429)");
    EXPECT_EQ(block_on(client.create_message(7, Json{{"content", "c"}})).error(),
              "Rate limit of POST /channels/7/messages not reset in time (HTTP 429)");
    EXPECT_EQ(discord.requests_to("POST", "/interactions/1/itok-1/callback").size(), 1u);
    EXPECT_EQ(discord.requests_to("POST", "/channels/7/messages").size(), 1u);
}

// Connections stay open between bursts: a burst of interaction callbacks is followed by another on
// the connections of the first, without one new connection (with Discord, a new TLS handshake each).
TEST_F(DiscordRest, ABurstOfCallsKeepsItsConnectionsForTheNext) {
    // Held answers keep every call of a burst in flight at once.
    constexpr int kCalls = 24;
    discord.hold_answers(milliseconds(500));
    std::atomic<int> answered{0}, failed{0};
    const auto burst = [&](int round) {
        for (int i = 0; i < kCalls; ++i)
            spawn([&, id = round * kCalls + i]() -> awaitable<void> {
                auto sent = co_await client.create_interaction_response(
                    static_cast<std::uint64_t>(id), "t", Json{{"type", 4}, {"data", {{"content", "x"}}}});
                if (!sent.ok()) ++failed;
                ++answered;
            });
        ASSERT_TRUE(vam::testing::eventually([&] { return answered == (round + 1) * kCalls; }));
    };
    burst(0);
    EXPECT_GT(discord.connections_accepted(), 5u) << "the calls of a burst ran one after another";
    burst(1);
    EXPECT_EQ(failed, 0);
    EXPECT_LE(discord.connections_accepted(), static_cast<std::size_t>(kCalls));
}

// Calls that Discord holds take no blocking thread: with as many of them in flight as the blocking
// pool has threads, blocking work (every database call and plain command) still runs at once, not
// after the first held answer.
TEST_F(DiscordRest, HeldCallsLeaveTheBlockingPoolFree) {
    constexpr milliseconds kHold{5000};
    discord::RestClient patient{discord::RestOptions{discord.api_base(), "tok-rest", milliseconds(15000),
                                                     milliseconds(15000), milliseconds(3000), 3}};
    discord.hold_answers(kHold);
    const unsigned calls = Runtime::get().blocking_pool().max_threads();
    std::atomic<unsigned> answered{0}, failed{0};
    for (unsigned i = 0; i < calls; ++i)
        spawn([&, i]() -> awaitable<void> {
            auto sent = co_await patient.create_interaction_response(i, "t", Json{{"type", 5}});
            if (!sent.ok()) ++failed;
            ++answered;
        });
    const bool all_in_flight = vam::testing::eventually([&] { return discord.request_count() >= calls; });
    EXPECT_TRUE(all_in_flight);
    if (all_in_flight) {
        const auto ran_at = block_on(blocking([] { return std::chrono::steady_clock::now(); }));
        auto first_arrival = std::chrono::steady_clock::time_point::max();
        for (const auto& r : discord.requests()) first_arrival = std::min(first_arrival, r.at);
        EXPECT_LT(ran_at, first_arrival + kHold) << "blocking work waited for a held answer";
    }
    // The calls use this test's client and counters: they all end before it does.
    ASSERT_TRUE(vam::testing::eventually([&] { return answered == calls; }));
    EXPECT_EQ(failed, 0u);
}

// One kept-alive connection carries calls one after another, whatever their answers: a 429 that is
// retried, refusals and successes.
TEST_F(DiscordRest, CallsOneAfterAnotherKeepOneConnection) {
    discord.rate_limit("GET", "/users/@me", 0.01);
    ASSERT_TRUE(block_on(client.get_current_user()).ok());
    discord.fail("GET", "/channels/1/messages/2", Fault::UnknownMessage, 1);
    EXPECT_EQ(block_on(client.get_message(1, 2)).error(), "Unknown Message (Discord code 10008, HTTP 404)");
    discord.fail("POST", "/channels/1/messages", Fault::ServerError, 1);
    EXPECT_EQ(block_on(client.create_message(1, Json{{"content", "x"}})).error(),
              "500 Internal Server Error (HTTP 500)");
    ASSERT_TRUE(block_on(client.create_message(1, Json{{"content", "y"}})).ok());
    EXPECT_EQ(discord.request_count(), 5u);
    EXPECT_EQ(discord.connections_accepted(), 1u);
}

// A kept-alive connection that Discord closed while it was idle is replaced; a request that one lost
// before any answer goes once more on a new connection, but only once, and the first request of a
// new connection is never sent twice.
TEST_F(DiscordRest, ALostConnectionIsReplacedAndItsRequestSentOnceMore) {
    discord.fail("GET", "/users/@me", Fault::ClosedWhenIdle, 1);
    ASSERT_TRUE(block_on(client.get_current_user()).ok());
    ASSERT_TRUE(block_on(client.get_current_user()).ok());
    EXPECT_EQ(discord.requests_to("GET", "/users/@me").size(), 2u);
    EXPECT_EQ(discord.connections_accepted(), 2u);

    discord.fail("POST", "/channels/5/messages", Fault::Dropped, 1);
    ASSERT_TRUE(block_on(client.create_message(5, Json{{"content", "kept"}})).ok());
    EXPECT_EQ(discord.requests_to("POST", "/channels/5/messages").size(), 2u);
    EXPECT_EQ(discord.messages("5").size(), 1u);
    EXPECT_EQ(discord.connections_accepted(), 3u);

    discord.fail("POST", "/channels/6/messages", Fault::Dropped, 2);
    auto lost = block_on(client.create_message(6, Json{{"content", "lost"}}));
    EXPECT_EQ(lost.error(), "Discord request failed: Waiting for the answer: the connection was closed");
    EXPECT_EQ(discord.requests_to("POST", "/channels/6/messages").size(), 2u);

    discord::RestClient fresh{discord::RestOptions{discord.api_base(), "tok-rest"}};
    discord.fail("POST", "/channels/7/messages", Fault::Dropped, 1);
    EXPECT_FALSE(block_on(fresh.create_message(7, Json{{"content", "once"}})).ok());
    EXPECT_EQ(discord.requests_to("POST", "/channels/7/messages").size(), 1u);
    EXPECT_TRUE(discord.messages("7").empty());
}

// A host gets at most so many connections at once; the calls beyond wait for one and then go on it.
TEST_F(DiscordRest, CallsBeyondTheMostConnectionsWaitForOne) {
    constexpr unsigned kCalls = discord::kMostRestConnections + 8;
    discord.hold_answers(milliseconds(300));
    std::atomic<unsigned> answered{0}, failed{0};
    for (unsigned i = 0; i < kCalls; ++i)
        spawn([&, i]() -> awaitable<void> {
            auto sent = co_await client.create_interaction_response(i, "t", Json{{"type", 5}});
            if (!sent.ok()) ++failed;
            ++answered;
        });
    ASSERT_TRUE(vam::testing::eventually([&] { return answered == kCalls; }));
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(discord.request_count(), kCalls);
    EXPECT_EQ(discord.connections_accepted(), discord::kMostRestConnections);
}

// Over TLS the certificate is checked for the address: the stand-in's is trusted only when given.
TEST(DiscordRestTls, CallsOverTlsKeepTheirConnectionAndCheckTheCertificate) {
    FakeDiscord discord;
    discord.enable_tls();
    discord::RestOptions trusting{discord.tls_api_base(), "tok-rest"};
    trusting.extra_ca_pem = discord.tls_certificate();
    discord::RestClient client{trusting};
    auto me = block_on(client.get_current_user());
    ASSERT_TRUE(me.ok()) << me.error();
    ASSERT_TRUE(block_on(client.create_message(5, Json{{"content", "secured"}})).ok());
    EXPECT_EQ(discord.messages("5").size(), 1u);
    EXPECT_EQ(discord.connections_accepted(), 1u);

    discord::RestClient wary{discord::RestOptions{discord.tls_api_base(), "tok-rest"}};
    auto refused = block_on(wary.get_current_user());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("Discord request failed: TLS handshake: ", 0), 0u) << refused.error();
    EXPECT_EQ(discord.requests_to("GET", "/users/@me").size(), 1u);
}

// Only refusals and addresses of this machine are asked here: no test reaches outside.
TEST(DiscordRestAddress, OnlyHttpsOrThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:1/api", true},
        {"http://localhost:1", true},
        {"http://discord.com/api/v10", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://x", false},
    };
    for (const auto& [base, allowed] : cases) {
        discord::RestClient c{discord::RestOptions{base, "t"}};
        auto r = block_on(c.get_current_user());
        const bool refused =
            !r.ok() && r.error() == "Discord request refused: the API address must use HTTPS";
        EXPECT_EQ(refused, !allowed) << base;
    }
    EXPECT_EQ(discord::authorization_value("abc"), "Bot abc");
    EXPECT_EQ(discord::authorization_value("Bot abc"), "Bot abc");
}

}  // namespace
}  // namespace vam::test
