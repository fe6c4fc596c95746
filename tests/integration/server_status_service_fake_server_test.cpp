// The status service watching the fake game server, started as a real process from a temporary
// installation, through the machine's real process table and the server's real log.
#include "model/pipe_events.hpp"
#include "platform/child_process.hpp"
#include "server_status_support.hpp"
#include "services/local_bridge_config.hpp"

namespace vam {
namespace {

using testing::eventually;
using testing::FakeArkServer;
using S = ServerStatus;

const std::string kServerStatusServiceFakeServerId =
    testing::default_tracking_id();  // the fake's default marker

bool log_has(const FakeArkServer& server, const std::string& text) {
    for (const auto& line : server.log_lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class StatusWithFakeServer : public testing::StatusFixture {
  protected:
    void SetUp() override {
        StatusFixture::SetUp();
        // The real table, log reader and clock; the test only moves the clock forward.
        service->processes = platform::system_processes();
        service->startup_check = [](const std::string& folder) { return utils::is_startup_complete(folder); };
        auto offset = offset_;
        service->clock = Clock::seconds(
            [offset] { return static_cast<std::uint64_t>(std::time(nullptr)) + offset->load(); });
    }
    std::string payload(const char* from, const char* to) const {
        return std::string(R"({"tracking_id":")") + kServerStatusServiceFakeServerId + R"(","old_status":")" +
               from + R"(","new_status":")" + to + R"(","profile_name":"Island"})";
    }
    std::shared_ptr<std::atomic<std::uint64_t>> offset_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    FakeArkServer server;
};

TEST_F(StatusWithFakeServer, OfflineStartingOnlineAndBackToOfflineWhenKilled) {
    register_and_settle(kServerStatusServiceFakeServerId, "Island", server.install_path());
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Offline);

    server.write_control({{"startup_delay_ms", 1500}});
    server.start();
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Starting);
    EXPECT_EQ(service->get_all_statuses().at(kServerStatusServiceFakeServerId).pid,
              static_cast<std::uint32_t>(server.pid()));

    ASSERT_TRUE(eventually([&] { return log_has(server, "is now advertising for join"); }));
    service->run_monitor_pass();  // one pass after the line
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Online);

    auto killed = platform::run_child({"kill", {"-KILL", std::to_string(server.pid())}});
    ASSERT_TRUE(killed.ok() && killed->success());
    // The killed process stays in the table until it is reaped; either way it is no server.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Offline);
    server.stop();

    EXPECT_EQ(event_texts("server-status-changed"),
              (std::vector<std::string>{payload("Offline", "Starting"), payload("Starting", "Online"),
                                        payload("Online", "Offline")}));
}

TEST_F(StatusWithFakeServer, AServerThatNeverFinishesStaysStartingUntilAnOperationTimesOut) {
    server.write_control({{"never_finish_startup", true}});
    server.start();
    register_and_settle(kServerStatusServiceFakeServerId, "Island", server.install_path());
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId),
              S::Starting);  // found by the first detection
    offset_->store(3600);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId),
              S::Starting);  // Starting itself never times out

    // A transitional status held for more than ten minutes gives way to what detection finds.
    ASSERT_TRUE(service->update_status(kServerStatusServiceFakeServerId, S::Updating).ok());
    offset_->store(3600 + 500);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Updating);
    offset_->store(3600 + 601);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Starting);
    EXPECT_EQ(changes(),
              (std::vector<std::string>{"Offline>Starting", "Starting>Updating", "Updating>Starting"}));
}

// The plugin's pipe requests of the "status" op the fake has answered so far.
int status_requests(const FakeArkServer& server) {
    int n = 0;
    for (const auto& line : server.transcript())
        if (line["channel"] == "pipe" && line.value("op", "") == "status") ++n;
    return n;
}

class StatusWithPluginServer : public StatusWithFakeServer {
  protected:
    // The plugin installed and configured for this server, the fake started and its pipe open.
    void start_with_plugin(const nlohmann::json& knobs) {
        server.write_control(knobs);
        server.install_plugin(new_request_id(), new_bridge_token());
        server.start();
        ASSERT_TRUE(server.wait_for_plugin_pipe(std::chrono::seconds(10)));
    }
};

TEST_F(StatusWithPluginServer, ThePluginsServerReadyBringsItOnlineWithoutTheLogLine) {
    register_and_settle(kServerStatusServiceFakeServerId, "Island", server.install_path());
    start_with_plugin({{"skip_startup_line", true}});
    ASSERT_TRUE(eventually([&] {
        service->run_monitor_pass();
        return service->get_status(kServerStatusServiceFakeServerId) == S::Online;
    }));
    EXPECT_GT(status_requests(server), 0);
    EXPECT_FALSE(log_has(server, "is now advertising for join"));
    const auto seen = changes();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().substr(seen.back().find('>') + 1), "Online");
}

TEST_F(StatusWithPluginServer, APluginThatIsNotReadyKeepsItStarting) {
    start_with_plugin({{"never_finish_startup", true}});
    register_and_settle(kServerStatusServiceFakeServerId, "Island", server.install_path());
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Starting);
    const int asked = status_requests(server);
    EXPECT_GT(asked, 0);  // the first detection asked the plugin, which said not ready
    service->run_monitor_pass();
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kServerStatusServiceFakeServerId), S::Starting);
    EXPECT_EQ(status_requests(server), asked + 2);
    EXPECT_EQ(changes(), (std::vector<std::string>{"Offline>Starting"}));
}

}  // namespace
}  // namespace vam
