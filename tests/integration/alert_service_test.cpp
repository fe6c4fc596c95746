// The webhook senders against a loopback receiver: request forms, statuses, address checks, time
// limits, and error texts that never carry a webhook's secret.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "database/settings.hpp"
#include "services/alert_service.hpp"

namespace vam {
namespace {

using test::LoopbackHttp;
using namespace std::chrono_literals;

// Compiled on first use: a global would be compiled in every test process at start-up.
const std::regex& rfc3339_utc_pattern() {
    // The fraction is absent or has exactly 3, 6 or 9 digits, and UTC must be written as an
    // offset: seconds of 05.123+00:00 match, while 05.1234+00:00 and 05Z do not.
    static const std::regex pattern(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    return pattern;
}

// Short limits so that a failing case ends quickly. The default base is the real IFTTT address, so
// a test that sends through IFTTT has to pass its receiver's base instead.
WebhookClient quick_client(std::string ifttt_base = std::string(kDefaultIftttBaseUrl)) {
    WebhookClient c;
    c.connect_timeout = 2s;
    c.timeout = 2s;
    c.ifttt_base_url = std::move(ifttt_base);
    return c;
}

TEST(AlertWebhooks, MakePostsTrimmedAddressWithSortedJsonBody) {
    LoopbackHttp receiver(200);
    auto client = quick_client();
    // The spaces and the tab around the address must be trimmed, or it would not pass as a URL.
    auto sent = block_on(send_make_webhook(client, "  " + receiver.url("/make/abc") + " \t", "T", "M"));
    ASSERT_TRUE(sent.ok()) << sent.error();
    auto reqs = receiver.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/make/abc");
    EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
    // rfind with position 0 tests for a prefix. It fixes the key order, message before timestamp,
    // which a comparison of parsed JSON would not notice.
    EXPECT_EQ(reqs[0].body.rfind(R"({"message":"M","timestamp":")", 0), 0u) << reqs[0].body;
    auto body = reqs[0].json();
    EXPECT_TRUE(std::regex_match(body["timestamp"].get<std::string>(), rfc3339_utc_pattern()));
    EXPECT_EQ(body["title"], "T");

    // Refused before any request.
    const std::pair<std::string, std::string> refused[] = {
        {"   ", "Make webhook URL is empty"},
        {"HTTPS://hook.example/x", "Make webhook URL must be a valid HTTP/HTTPS URL"},
        {"ftp://hook.example/x", "Make webhook URL must be a valid HTTP/HTTPS URL"},
    };
    for (const auto& [url, text] : refused) {
        auto r = block_on(send_make_webhook(client, url, "T", "M"));
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error(), text);
    }
    // Only the first, successful post was received.
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST(AlertWebhooks, IftttEncodesEventAndKeyIntoTheTriggerPath) {
    LoopbackHttp receiver(200);
    auto client = quick_client(receiver.base());
    auto sent = block_on(send_ifttt_webhook(client, " k/y?#1 ", " my event/x ", "Title", "Msg"));
    ASSERT_TRUE(sent.ok()) << sent.error();
    auto reqs = receiver.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Outer spaces are trimmed, then each part is percent-encoded. For the key, k/y?#1 becomes
    // k%2Fy%3F%231; left as it is, the slash would add a path segment and the question mark would
    // start a query.
    EXPECT_EQ(reqs[0].path, "/trigger/my%20event%2Fx/with/key/k%2Fy%3F%231");
    auto body = reqs[0].json();
    EXPECT_EQ(body["value1"], "Title");
    EXPECT_EQ(body["value2"], "Msg");
    EXPECT_TRUE(std::regex_match(body["value3"].get<std::string>(), rfc3339_utc_pattern()));

    // The base address is a setting.
    test::Db db;
    EXPECT_EQ(webhook_client_from_settings(db.conn).ifttt_base_url, kDefaultIftttBaseUrl);
    // Stored with a trailing slash and read back without it, so that appending /trigger/ does not
    // double the slash.
    ASSERT_TRUE(database::insert_setting(db.conn, kIftttBaseUrlSetting, receiver.base() + "/").ok());
    EXPECT_EQ(webhook_client_from_settings(db.conn).ifttt_base_url, receiver.base());
}

TEST(AlertWebhooks, DiscordBuiltInLookAndStatusOutcomes) {
    LoopbackHttp receiver;
    // One status per request, in this order; the four sends below use them up one by one.
    receiver.answer("/hook", {204, 429, 500, 200});
    auto client = quick_client();
    // With the custom look off, the other two values must have no effect on the body.
    database::DiscordAppearanceSettings custom_off;
    custom_off.custom_appearance_enabled = false;
    custom_off.format_mode = "plain_text";
    custom_off.webhook_username = "ignored";

    auto ok = block_on(send_discord_webhook(client, receiver.url("/hook"), "Up", "It is up", "server_online",
                                            std::nullopt, custom_off));
    ASSERT_TRUE(ok.ok()) << ok.error();
    auto limited =
        block_on(send_discord_webhook(client, receiver.url("/hook"), "Up", "x", "server_online", "c", {}));
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error(), "Discord webhook failed with status: 429 Too Many Requests");
    // Empty content is left out of the body altogether, as the check on reqs[2] shows.
    auto failed =
        block_on(send_discord_webhook_simple(client, receiver.url("/hook"), "", "T", "M", "server_crash"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Discord webhook failed with status: 500 Internal Server Error");
    ASSERT_TRUE(block_on(send_discord_webhook_simple(client, receiver.url("/hook"), "Crash!", "T", "M",
                                                     "server_crash"))
                    .ok());

    auto reqs = receiver.requests();
    ASSERT_EQ(reqs.size(), 4u);
    const std::string expected_start =
        "{\"embeds\":[{\"color\":65280,\"description\":\"It is up\",\"footer\":{\"text\":"
        "\"Kestrav's ARK: Reridore Ascended\u2122 Server Manager\"},\"timestamp\":\"";
    // The timestamp in the middle changes with each run, so the body is checked in three parts:
    // fixed start, fixed end and the timestamp's form. 65280 is 0x00FF00 in decimal.
    EXPECT_EQ(reqs[0].body.rfind(expected_start, 0), 0u) << reqs[0].body;
    const std::string expected_end = "\",\"title\":\"Up\"}]}";
    // Nothing follows the embeds array, so the username set above was not sent.
    EXPECT_EQ(reqs[0].body.substr(reqs[0].body.size() - expected_end.size()), expected_end);
    EXPECT_TRUE(
        std::regex_match(reqs[0].json()["embeds"][0]["timestamp"].get<std::string>(), rfc3339_utc_pattern()));
    EXPECT_EQ(reqs[1].json()["content"], "c");
    EXPECT_FALSE(reqs[2].json().contains("content"));
    // An alert type of server_crash gets grey, 0x808080.
    EXPECT_EQ(reqs[2].json()["embeds"][0]["color"], 0x808080);
    EXPECT_EQ(reqs[3].body.rfind("{\"content\":\"Crash!\",\"embeds\":", 0), 0u);

    // Unlike the Make sender, this one does not trim: the leading space in the last entry is
    // enough for a refusal, and an empty address gets the same text as a malformed one.
    for (const char* url : {"file:///etc/passwd", "", "discord.com/api/webhooks/1/x", " https://x"}) {
        auto r = block_on(
            send_discord_webhook(client, url, "T", "M", "server_online", std::nullopt, std::nullopt));
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error(), "Discord webhook URL must be a valid HTTP/HTTPS URL");
    }
    EXPECT_EQ(receiver.requests().size(), 4u);
}

TEST(AlertWebhooks, SilentOrMissingServiceFailsInTimeWithoutTheSecret) {
    LoopbackHttp silent(LoopbackHttp::kNever);
    WebhookClient client = quick_client(silent.base());
    // Shortens only the overall limit. The receiver accepts the connection, so the connect limit
    // would not end the wait.
    client.timeout = 700ms;
    const std::string token = "/api/webhooks/123456/SECRET-TOKEN-abc";
    const auto started = std::chrono::steady_clock::now();
    auto r = block_on(send_discord_webhook(client, silent.url(token), "T", "M", "server_online", {}, {}));
    // Far above 700 ms to allow for a slow machine; it only has to show that the call does not
    // hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().find("SECRET-TOKEN"), std::string::npos) << r.error();
    // The IFTTT key is part of the request path, so an error that quoted the URL would reveal it.
    auto ifttt = block_on(send_ifttt_webhook(client, "KEY-SECRET-42", "evt", "T", "M"));
    ASSERT_FALSE(ifttt.ok());
    EXPECT_EQ(ifttt.error().find("KEY-SECRET-42"), std::string::npos) << ifttt.error();
    // Both requests arrived, so the two failures are timeouts and not failed connections.
    EXPECT_TRUE(silent.wait_for(2, 5s));

    // A port where nothing listens: the client's own reason, still without the address's path.
    std::string closed_url;
    {
        LoopbackHttp gone;
        // The string outlives the receiver, whose port is closed at the end of this block.
        closed_url = gone.url("/hooks/MAKE-SECRET-777");
    }
    auto refused = block_on(send_make_webhook(client, closed_url, "T", "M"));
    ASSERT_FALSE(refused.ok());
    // Hiding the path must not leave the error blank; some reason has to remain.
    EXPECT_FALSE(refused.error().empty());
    EXPECT_EQ(refused.error().find("MAKE-SECRET-777"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace vam
