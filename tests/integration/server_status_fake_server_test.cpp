// The status service watching the fake game server, started as a real process from a temporary
// installation, through the machine's real process table and the server's real log.
#include "platform/child_process.hpp"
#include "server_status_support.hpp"

namespace vam {
namespace {

using testing::eventually;
using testing::FakeArkServer;
using S = ServerStatus;

constexpr const char* kId = "0123456789abcdef0123456789abcdef";  // the fake's default marker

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
        service->clock = [offset] { return static_cast<std::uint64_t>(std::time(nullptr)) + offset->load(); };
    }
    std::string payload(const char* from, const char* to) const {
        return std::string(R"({"tracking_id":")") + kId + R"(","old_status":")" + from +
               R"(","new_status":")" + to + R"(","profile_name":"Island"})";
    }
    std::shared_ptr<std::atomic<std::uint64_t>> offset_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    FakeArkServer server;
};

TEST_F(StatusWithFakeServer, OfflineStartingOnlineAndBackToOfflineWhenKilled) {
    register_and_settle(kId, "Island", server.install_path());
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Offline);

    server.write_control({{"startup_delay_ms", 1500}});
    server.start();
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Starting);
    EXPECT_EQ(service->get_all_statuses().at(kId).pid, static_cast<std::uint32_t>(server.pid()));

    ASSERT_TRUE(eventually([&] { return log_has(server, "is now advertising for join"); }));
    service->run_monitor_pass();  // one pass after the line
    EXPECT_EQ(service->get_status(kId), S::Online);

    auto killed = platform::run_child({"kill", {"-KILL", std::to_string(server.pid())}});
    ASSERT_TRUE(killed.ok() && killed->success());
    // The killed process stays in the table until it is reaped; either way it is no server.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Offline);
    server.stop();

    EXPECT_EQ(event_texts("server-status-changed"),
              (std::vector<std::string>{payload("Offline", "Starting"), payload("Starting", "Online"),
                                        payload("Online", "Offline")}));
}

TEST_F(StatusWithFakeServer, AServerThatNeverFinishesStaysStartingUntilAnOperationTimesOut) {
    server.write_control({{"never_finish_startup", true}});
    server.start();
    register_and_settle(kId, "Island", server.install_path());
    EXPECT_EQ(service->get_status(kId), S::Starting);  // found by the first detection
    offset_->store(3600);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Starting);  // Starting itself never times out

    // A transitional status held for more than ten minutes gives way to what detection finds.
    ASSERT_TRUE(service->update_status(kId, S::Updating).ok());
    offset_->store(3600 + 500);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Updating);
    offset_->store(3600 + 601);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kId), S::Starting);
    EXPECT_EQ(changes(),
              (std::vector<std::string>{"Offline>Starting", "Starting>Updating", "Updating>Starting"}));
}

}  // namespace
}  // namespace vam
