// The admin-list file server of the running application: started at launch when the settings ask
// for it, on the port they name, and queried over the page server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "../support/database_fixture.hpp"
#include "../support/running_app.hpp"
#include "database/settings.hpp"
#include "services/http_client.hpp"

namespace vam::test {
namespace {

TEST(WhitelistServerApp, StartsAtLaunchWhenTheSettingsAskForIt) {
    testing::RunningApp app;
    {
        auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        ASSERT_TRUE(database::set_setting_if_changed(*conn, "admin_list_server_enabled", "true").ok());
        // "+0": a plus sign is accepted, and 0 lets the system choose a free port.
        ASSERT_TRUE(database::set_setting_if_changed(*conn, "admin_list_server_port", "+0").ok());
    }
    testing::write_file(app.home / "file_hosting_global/pve/DynamicConfig.txt", "k=v");
    app.start({"--no-window", "--port", "0"});
    ASSERT_TRUE(app.wait_for_out("Admin List Server auto-started on port ")) << app.out() << app.err();
    std::smatch m;
    const std::string out = app.out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Admin List Server auto-started on port (\\d+)\n")));
    const std::string port = m[1];
    EXPECT_NE(port, "0");
    EXPECT_EQ(app.invoke("get_whitelist_server_status").second, "[true," + port + "]");
    auto got = HttpClient().get("http://127.0.0.1:" + port + "/global/pve/DynamicConfig.txt");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->body, "k=v");
    EXPECT_EQ(app.invoke("stop_whitelist_server_cmd").second, "\"Whitelist server stopped\"");
    EXPECT_TRUE(app.wait_for_out("Whitelist server stop signal sent\nWhitelist server stopped\n"))
        << app.out();
    EXPECT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
