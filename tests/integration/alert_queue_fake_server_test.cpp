// Status alerts end to end: the status service watches the fake game server start and stop, and
// the alert queue posts each change to a loopback webhook receiver in the profile's Discord look.
#include <gtest/gtest.h>

#include <mutex>

#include "../support/loopback_http.hpp"
#include "server_status_support.hpp"
#include "services/alert_queue.hpp"

namespace vam {
namespace {

using testing::eventually;
using testing::FakeArkServer;
using S = ServerStatus;
using namespace std::chrono_literals;

// Runs a status service and an alert queue against a fake server process and checks what arrives
// at a loopback HTTP receiver. The test drives the service with explicit monitor passes and direct
// status updates; each accepted change goes from the service to the queue, whose processor posts
// it to the Discord and Make addresses stored for the profile. Registration must be finished and
// its quiet time over before the server starts, or the first alert would be missing. The tracking
// id ties the profile row, the registration and the fake process together.
const std::string kId = testing::default_tracking_id();  // the fake's default marker

class AlertsForFakeServer : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        AlertQueue::Options o;
        // The queue's processor prints from its own thread while the test reads, hence the lock.
        // The callback holds this, so the queue has to stop before the fixture goes away.
        o.print = [this](bool error, const std::string& line) {
            std::lock_guard l(m_);
            printed_.push_back((error ? "err: " : "out: ") + line);
        };
        queue = std::make_shared<AlertQueue>(o);
        queue->start(app);
        service = std::make_shared<ServerStatusService>(app, MarkerManager{}, queue);
        service->processes = platform::system_processes();
        service->startup_check = [](const std::string& folder) { return utils::is_startup_complete(folder); };
        auto offset = offset_;
        // The service's clock is real time in whole seconds plus an offset the test can raise. The
        // lambda holds the shared offset rather than the fixture.
        service->clock = Clock::seconds(
            [offset] { return static_cast<std::uint64_t>(std::time(nullptr)) + offset->load(); });
        service->first_detection_delay = 0ms;
        service->resource_add_delay = 0ms;
    }
    void TearDown() override {
        // The service feeds the queue, so it stops first; the base fixture comes down last.
        service->stop();
        queue->stop();
        RconFixture::TearDown();
    }
    bool printed(const std::string& text) {
        std::lock_guard l(m_);
        for (const auto& line : printed_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool log_has(const std::string& text) const {
        for (const auto& line : server.log_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<std::atomic<std::uint64_t>> offset_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<AlertQueue> queue;
    std::shared_ptr<ServerStatusService> service;
    FakeArkServer server;
    test::LoopbackHttp receiver;
    std::mutex m_;
    std::vector<std::string> printed_;
};

TEST_F(AlertsForFakeServer, StartAndStopReachTheWebhooksOnceEach) {
    add_profile("p1", "Island", server.install_path(), kId);
    // An empty footer and no timestamp leave nothing variable in the Discord body, so it can be
    // compared whole further down.
    exec("INSERT INTO alert_settings (profile_uuid, discord_webhook_url, make_webhook_url) VALUES ('p1', '" +
         receiver.url("/discord") + "', '" + receiver.url("/make") +
         "');"
         "UPDATE discord_appearance_settings SET custom_appearance_enabled = 1, embed_author_name = 'Ops', "
         "webhook_username = 'Ark Alerts', embed_footer_text = '', embed_include_timestamp = 0");

    // Read before registering, so a detection that finishes at once is still counted as new.
    const auto before = service->first_detections_done();
    service->register_server(kId, "Island", server.install_path());
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    offset_->store(11);  // past the quiet time after registration, when detections raise no alert

    // The delay keeps the fake in its start-up phase long enough for the first monitor pass to see
    // Starting.
    server.write_control({{"startup_delay_ms", 1500}});
    server.start();
    service->run_monitor_pass();
    ASSERT_EQ(service->get_status(kId), S::Starting);
    ASSERT_TRUE(eventually([&] { return log_has("is now advertising for join"); }));
    service->run_monitor_pass();
    ASSERT_EQ(service->get_status(kId), S::Online);
    // Two statuses times two webhooks make 4 requests.
    ASSERT_TRUE(receiver.wait_for(4, 20s));

    // The same statuses again within 10 s: no alert.
    ASSERT_TRUE(service->update_status(kId, S::Starting).ok());
    // Ending on Online again leaves the coming stop as a real change to Offline.
    ASSERT_TRUE(service->update_status(kId, S::Online).ok());
    EXPECT_TRUE(printed("out: Deduplicating alert for Island - Starting (last sent "));
    EXPECT_TRUE(printed("out: Deduplicating alert for Island - Online (last sent "));

    server.stop();
    service->run_monitor_pass();
    ASSERT_EQ(service->get_status(kId), S::Offline);
    // Two more for Offline: 4 + 2 = 6, so the repeats above added none.
    ASSERT_TRUE(receiver.wait_for(6, 20s));
    std::this_thread::sleep_for(700ms);  // nothing else follows

    auto discord = receiver.requests_to("/discord");
    auto make = receiver.requests_to("/make");
    ASSERT_EQ(discord.size(), 3u);
    ASSERT_EQ(make.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"\U0001F680 Server Starting", "Your ARK server 'Island' is starting up..."},
        {"\u2705 Server Online", "Your ARK server 'Island' is now online and ready for players!"},
        {"\u274C Server Offline", "Your ARK server 'Island' is now offline."},
    };
    const std::uint32_t colours[] = {0xFFAA00, 0x00FF00, 0xFF0000};
    for (std::size_t i = 0; i < 3; ++i) {
        // Colours appear in decimal, 0xFFAA00 as 16755200. The whole object is compared, so an
        // extra field would fail too.
        EXPECT_EQ(
            discord[i].json(),
            Json::parse(std::string(R"({"embeds":[{"author":{"name":"Ops"},"color":)") +
                        std::to_string(colours[i]) + R"(,"description":)" + Json(expected[i].second).dump() +
                        R"(,"title":)" + Json(expected[i].first).dump() + R"(}],"username":"Ark Alerts"})"));
        EXPECT_EQ(make[i].json()["title"], expected[i].first);
        EXPECT_EQ(make[i].json()["message"], expected[i].second);
        // Within one alert, Discord is posted before Make.
        EXPECT_LE(discord[i].at, make[i].at);
    }
    EXPECT_TRUE(printed("out: Alert delivery successful for Island - Offline (2 webhooks sent)"));
}

}  // namespace
}  // namespace vam
