// The set-up hook of the running application: the services it registers and the launch tasks that
// start them.
#include <gtest/gtest.h>

#include "../support/running_app.hpp"

namespace vam {
namespace {

using testing::RunningApp;

TEST(SetupHook, LaunchTasksStartTheServicesOnce) {
    RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_TRUE(app.wait_for_out("RCON connectivity service started\n")) << app.out() << app.err();
    ASSERT_TRUE(app.wait_for_out("RCON game log service started\n")) << app.out();
    ASSERT_TRUE(app.wait_for_out("Alert queue processor started (rate limit: 100ms)\n")) << app.out();
    // Log cleanup is off in a new database, so its launch task reports the refusal.
    ASSERT_TRUE(app.wait_for_out("Log cleanup service not started: Log cleanup is disabled\n")) << app.out();

    // The registered services answer the pages.
    for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"get_rcon_connectivity_status", R"({"profileUuid":"none"})"},
             {"get_server_status_v2", R"({"trackingId":"none"})"},
             {"get_log_cleanup_service_status", "{}"},
             {"get_cpu_info", "{}"},
             {"remove_server_from_resource_monitoring", R"({"trackingId":"none"})"}}) {
        auto [status, body] = app.invoke(command, args);
        EXPECT_EQ(body.find("state not managed"), std::string::npos) << command << ": " << body;
    }

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.err(), "");
}

}  // namespace
}  // namespace vam
