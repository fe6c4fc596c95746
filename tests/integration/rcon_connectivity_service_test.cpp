#include <atomic>

#include "rcon_fixture.hpp"
#include "services/rcon_connectivity_service.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::FakeArkServer;

constexpr const char* kConnectivityUuid = "cccccccc-0000-0000-0000-000000000001";
constexpr const char* kConnectivityTracking = "000000000000000000000000000000cc";

class Connectivity : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        add_profile(kConnectivityUuid, "Island", server.install_path(), kConnectivityTracking);
        capture("rcon-status-updated");
        service = std::make_shared<RconConnectivityService>(
            db,
            [this](const std::string& id) -> std::optional<ServerStatus> {
                if (id != kConnectivityTracking) return std::nullopt;
                return status.load();
            },
            markers, std::make_shared<RconPool>(), std::make_shared<ConfigCache>(), app);
        service->clock = [this] { return now; };
        state->manage<RconConnectivityService>(service);
    }
    bool marker(const std::string& uuid) {
        auto g = markers.server_connectivity->lock();
        auto it = (*g)->find(uuid);
        return it != (*g)->end() && it->second.is_connected;
    }
    FakeArkServer server;
    MarkerManager markers;
    std::atomic<ServerStatus> status{ServerStatus::Online};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::shared_ptr<RconConnectivityService> service;
};

TEST_F(Connectivity, ReportsConnectedThenDisconnectedWhenTheServerStops) {
    EXPECT_EQ(
        body_ok("get_rcon_connectivity_status", {{"profileUuid", kConnectivityUuid}}),
        R"({"success":false,"is_connected":false,"message":"No RCON status available for this profile"})");
    server.write_control({{"responses", {{"ping", "Unknown command"}}}});  // any answer counts
    server.start();
    block_on(service->run_pass());
    EXPECT_EQ(service->get_status(kConnectivityUuid), true);
    EXPECT_TRUE(marker(kConnectivityUuid));
    EXPECT_EQ(server.commands(), std::vector<std::string>{"ping"});
    EXPECT_EQ(body_ok("get_rcon_connectivity_status", {{"profileUuid", kConnectivityUuid}}),
              R"({"success":true,"is_connected":true,"message":"RCON is connected"})");
    // The batch answers each profile as the single command does.
    EXPECT_EQ(
        body_ok("get_rcon_connectivity_statuses", {{"profileUuids", {kConnectivityUuid, "unknown"}}}),
        std::string(R"({")") + kConnectivityUuid +
            R"(":{"success":true,"is_connected":true,"message":"RCON is connected"},)"
            R"("unknown":{"success":false,"is_connected":false,"message":"No RCON status available for this profile"}})");

    server.stop();
    now += 20s;
    block_on(service->run_pass());
    EXPECT_EQ(service->get_status(kConnectivityUuid), false);
    EXPECT_FALSE(marker(kConnectivityUuid));

    auto ev = events("rcon-status-updated");
    ASSERT_EQ(ev.size(), 2u);
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    EXPECT_EQ(event_texts("rcon-status-updated")[0],
              "{\"profile_uuid\":\"" + std::string(kConnectivityUuid) + "\",\"tracking_id\":\"" +
                  kConnectivityTracking + "\",\"is_connected\":true,\"timestamp\":" +
                  std::to_string(secs - 20) + ",\"error_message\":null}");
    EXPECT_EQ(ev[1]["is_connected"], false);
    EXPECT_EQ(ev[1]["error_message"].get<std::string>().rfind(
                  "RCON ping failed: Failed to create RCON client: cannot connect to 127.0.0.1:", 0),
              0u);
}

TEST_F(Connectivity, SteadyStateIsPushedAgainOnlyAfterThreeHundredSeconds) {
    server.start();
    block_on(service->run_pass());
    now += 300s;
    block_on(service->run_pass());
    EXPECT_EQ(events("rcon-status-updated").size(), 1u);
    now += 1s;
    block_on(service->run_pass());
    EXPECT_EQ(events("rcon-status-updated").size(), 2u);
    now -= 10s;  // a clock that went back suppresses too
    block_on(service->run_pass());
    EXPECT_EQ(events("rcon-status-updated").size(), 2u);
}

TEST_F(Connectivity, StoppedAndStoppingServers) {
    status = ServerStatus::Offline;
    block_on(service->run_pass());
    auto ev = events("rcon-status-updated");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["error_message"], "Server is offline");
    EXPECT_EQ(
        body_ok("refresh_rcon_connectivity_status", {{"profileUuid", kConnectivityUuid}}),
        R"({"success":false,"is_connected":false,"message":"Failed to refresh RCON status: Server is not online"})");

    server.start();
    status = ServerStatus::Stopping;  // still pinged
    EXPECT_EQ(body_ok("refresh_rcon_connectivity_status", {{"profileUuid", kConnectivityUuid}}),
              R"({"success":true,"is_connected":true,"message":"RCON connectivity refreshed - Connected"})");
    EXPECT_EQ(
        body_ok("refresh_rcon_connectivity_status", {{"profileUuid", "gone"}}),
        R"({"success":false,"is_connected":false,"message":"Failed to refresh RCON status: Profile with UUID gone not found"})");
}

TEST_F(Connectivity, ServerTurningOnlineIsCheckedAtOnce) {
    server.start();
    app.events->listen("server-status-changed",
                       [this](const std::string& p) { service->on_status_changed(p); });
    ASSERT_TRUE(ipc::emit_payload_text(
                    app, "server-status-changed",
                    std::string(R"({"tracking_id":")") + kConnectivityTracking +
                        R"(","old_status":"Starting","new_status":"Online","profile_name":"Island"})")
                    .ok());
    service->wait_for_listener_checks();
    EXPECT_EQ(service->get_status(kConnectivityUuid), true);
    EXPECT_EQ(events("rcon-status-updated").size(), 1u);
    // The loop then sees the same state and pushes nothing new.
    block_on(service->run_pass());
    EXPECT_EQ(events("rcon-status-updated").size(), 1u);
    // Other transitions and unreadable payloads start nothing.
    service->on_status_changed(
        R"({"tracking_id":"x","old_status":"Online","new_status":"Stopping","profile_name":"I"})");
    service->on_status_changed("not json");
    service->wait_for_listener_checks();
    EXPECT_EQ(events("rcon-status-updated").size(), 1u);
}

TEST_F(Connectivity, DeletedProfilesArePurgedEveryFifteenthPass) {
    status = ServerStatus::Offline;
    block_on(service->run_pass());
    exec("DELETE FROM profiles");
    for (int pass = 2; pass <= 14; ++pass) block_on(service->run_pass());
    EXPECT_TRUE(service->get_status(kConnectivityUuid).has_value());
    block_on(service->run_pass());
    EXPECT_FALSE(service->get_status(kConnectivityUuid).has_value());
}

TEST_F(Connectivity, LoopRunsWhileTheFlagIsSet) {
    server.start();
    service->period = 100ms;
    ASSERT_TRUE(markers.set_rcon_connectivity_running(true).ok());
    spawn(service->run(), "connectivity loop");
    testing::eventually([&] { return service->get_status(kConnectivityUuid).has_value(); }, 10s);
    EXPECT_EQ(service->get_status(kConnectivityUuid), true);
    ASSERT_TRUE(markers.set_rcon_connectivity_running(false).ok());
    std::this_thread::sleep_for(300ms);
}

}  // namespace
}  // namespace vam
