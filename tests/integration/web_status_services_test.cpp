// The online-services status feed and the public IP lookup against loopback HTTP services.
#include "../support/loopback_http.hpp"
#include "database/settings.hpp"
#include "rcon_fixture.hpp"
#include "services/eos_status_service.hpp"
#include "services/public_ip_cache.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;

constexpr const char* kPath = "/api/v2/components.json";

std::string components(const std::string& service_status, const std::string& extra = "") {
    return R"({"page":{"id":"p"},"components":[)"
           R"({"id":"other","name":"Store","status":"major_outage"},)"
           R"({"id":"eos","name":"Epic Online Services","status":")" +
           service_status +
           R"(","updated_at":"2025-01-01T00:00:00Z"},)"
           R"({"id":"a","name":"Lobbies","status":"under_maintenance","group_id":"eos"},)"
           R"({"id":"b","name":"Voice","status":"operational","group_id":"eos"},)"
           R"({"id":"c","name":"Presence","status":"melted","group_id":"eos"},)"
           R"({"id":"d","name":"Checkout","status":"partial_outage","group_id":"other"})" +
           extra + "]}";
}

class WebServices : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        setting(kEosStatusBaseUrlKey, http.base() + "/");
        eos = std::make_shared<EosStatusService>(db);
        eos->clock = [this] { return clock; };
        state->manage<EosStatusService>(eos);
        ip_cache->clock = [this] { return clock; };
        state->manage<PublicIpCache>(ip_cache);
    }
    void setting(const std::string& key, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::set_setting_if_changed(**g, key, value).ok());
    }
    void endpoints(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        setting("public_ip_endpoint_1", http.base() + a);
        setting("public_ip_endpoint_2", http.base() + b);
        setting("public_ip_endpoint_3", http.base() + c);
        setting("public_ip_endpoint_4", http.base() + d);
    }
    LoopbackHttp http{404};
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    std::shared_ptr<EosStatusService> eos;
    std::shared_ptr<PublicIpCache> ip_cache = std::make_shared<PublicIpCache>();
};

TEST_F(WebServices, EosStatusIsCachedForFiveMinutes) {
    auto initial = *json_parse_value(body_ok("get_cached_eos_status", Json::object()));
    EXPECT_EQ(initial["status"], "unknown");
    EXPECT_EQ(initial["fetch_error"], "Not yet checked");
    EXPECT_TRUE(initial["updated_at"].is_null());
    EXPECT_TRUE(initial["affected_components"].empty());
    EXPECT_FALSE(initial["last_checked"].get<std::string>().empty());

    http.set(kPath, {200, components("degraded_performance")});
    const auto first = body_ok("get_eos_status", Json::object());
    clock += 10s;
    EXPECT_EQ(body_ok("get_eos_status", Json::object()), first);
    EXPECT_EQ(http.count(kPath), 1u);  // two calls, one request
    const auto parsed = *json_parse_value(first);
    EXPECT_EQ(first.find(
                  R"({"status":"degraded_performance","updated_at":"2025-01-01T00:00:00Z","last_checked":")"),
              0u)
        << first;
    EXPECT_EQ(parsed["fetch_error"], nullptr);
    EXPECT_EQ(parsed["affected_components"].dump(),
              R"([{"name":"Lobbies","status":"under_maintenance"},{"name":"Presence","status":"unknown"}])");

    clock += 290s;  // 300 s after the fetch: stale
    body_ok("get_eos_status", Json::object());
    EXPECT_EQ(http.count(kPath), 2u);
    body_ok("refresh_eos_status", Json::object());
    EXPECT_EQ(http.count(kPath), 3u);
}

TEST_F(WebServices, EosFailuresAreCarriedInTheRecordAndCachedToo) {
    struct Case {
        LoopbackHttp::Answer answer;
        std::string error_start;
    } cases[] = {
        {{503, "down"}, "API returned status: 503 Service Unavailable"},
        {{200, R"({"components":[{"id":"x","name":"Store","status":"operational"}]})"},
         "Epic Online Services component not found in API response"},
        {{200, R"({"components":[{"name":"no id"}]})"}, "Failed to parse API response: "},
        {{.status = 200, .body = components("operational"), .delay = 2000ms}, "Failed to fetch status: "},
    };
    eos->request_limit = 500ms;
    for (const auto& c : cases) {
        http.set(kPath, c.answer);
        auto r = call_ok("refresh_eos_status", Json::object());
        EXPECT_EQ(r["status"], "unknown");
        ASSERT_TRUE(r["fetch_error"].is_string());
        EXPECT_EQ(r["fetch_error"].get<std::string>().rfind(c.error_start, 0), 0u) << r["fetch_error"];
        EXPECT_TRUE(r["affected_components"].empty());
    }
    const auto before = http.count(kPath);
    clock += 100s;
    EXPECT_EQ(call_ok("get_eos_status", Json::object())["status"], "unknown");  // the failure is cached
    EXPECT_EQ(http.count(kPath), before);
}

TEST_F(WebServices, PublicIpFallsThroughToTheFourthEndpoint) {
    http.set("/one?format=json", {200, R"({"ip": 5, "ip_address": "1.2.3.4"})"});
    http.set("/two", {503, ""});
    http.set("/three", {200, "10.0.0.256\n"});
    http.set("/json", {200, R"({"ip_address": " 203.0.113.07 "})"});
    endpoints("/one?format=json", "/two", "/three", "/json");
    EXPECT_EQ(body_ok("get_cached_public_ip", Json::object()), "\"203.0.113.07\"");
    for (const char* t : {"/one?format=json", "/two", "/three", "/json"}) EXPECT_EQ(http.count(t), 1u) << t;

    clock += 1799s;
    EXPECT_EQ(body_ok("get_cached_public_ip", Json::object()), "\"203.0.113.07\"");
    EXPECT_EQ(http.count("/json"), 1u);
    clock += 1s;
    EXPECT_EQ(body_ok("get_cached_public_ip", Json::object()), "\"203.0.113.07\"");
    EXPECT_EQ(http.count("/json"), 2u);

    // A failed forced refresh reports the fourth endpoint's error and keeps the entry.
    http.set("/json", {200, "{\"ip\": \"1.2.3\"}"});
    auto failed = call("refresh_cached_public_ip", Json::object());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(*json_parse_value(failed.body),
              "Failed to fetch public IP from all endpoints. Last error: Invalid IPv4 from " + http.base() +
                  "/json: 1.2.3");
    EXPECT_EQ(body_ok("get_cached_public_ip", Json::object()), "\"203.0.113.07\"");
}

TEST_F(WebServices, PublicIpEndpointErrors) {
    struct Case {
        LoopbackHttp::Answer answer;
        std::string error_end;
    } cases[] = {
        {{200, "not json"}, "Failed to fetch from URL: Failed to parse JSON: "},
        {{200, "[1]"}, "Failed to fetch from URL: No IP field in JSON response"},
        {{500, "x"}, "Failed to fetch from URL: HTTP error: 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        http.set("/json", c.answer);
        endpoints("/json", "/json", "/json", "/json");
        auto r = call("refresh_cached_public_ip", Json::object());
        ASSERT_FALSE(r.ok);
        std::string expected = c.error_end;
        expected.replace(expected.find("URL"), 3, http.base() + "/json");
        const std::string text = json_parse_value(r.body)->get<std::string>();
        EXPECT_EQ(text.rfind("Failed to fetch public IP from all endpoints. Last error: " + expected, 0), 0u)
            << text;
    }
    // An empty plain-text answer: the error ends with the empty candidate.
    http.set("/plain", {200, ""});
    const EchoEndpoint plain{http.base() + "/plain", EchoAnswer::Text};
    auto empty = block_on(fetch_public_ip({plain, plain, plain, plain}, 5s));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "Failed to fetch public IP from all endpoints. Last error: Invalid IPv4 from " +
                                 http.base() + "/plain: ");
    struct Text {
        const char* text;
        bool ok;
    } texts[] = {{"1.2.3.4", true}, {"001.02.3.+4", true}, {"1.2.3", false},     {"1.2.3.256", false},
                 {"1..3.4", false}, {"1.2.3.a", false},    {"1.2.3.4.5", false}, {"++1.2.3.4", false}};
    for (const auto& t : texts) EXPECT_EQ(is_ipv4_text(t.text), t.ok) << t.text;
}

}  // namespace
}  // namespace vam
