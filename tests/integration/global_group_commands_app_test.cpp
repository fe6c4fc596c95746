// The global groups of the running application, driven over its page server: the group root lies
// in the application's own folder, whatever folder it was started from.
#include <gtest/gtest.h>

#include "../support/running_app.hpp"
#include "model/json.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

TEST(GlobalGroupsApp, TheRootIsBesideTheExecutable) {
    testing::RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    auto [status, body] = app.invoke("create_global_group", R"({"name":"pve"})");
    EXPECT_EQ(status, 200) << body;
    EXPECT_EQ(body, R"({"name":"pve","path":"file_hosting_global/pve"})");
    EXPECT_TRUE(fs::is_regular_file(app.home / "file_hosting_global/pve/DynamicConfig.txt"));
    std::tie(status, body) =
        app.invoke("save_global_whitelist_data", R"({"groupName":"PVE","ids":[" a ","","a","b"]})");
    EXPECT_EQ(body, "null");
    EXPECT_EQ(slurp(app.home / "file_hosting_global/pve/AllowedCheaterAccountIDs.txt"), "a\nb\n");
    std::tie(status, body) = app.invoke("list_global_groups");
    EXPECT_EQ(body, R"([{"name":"pve","path":"file_hosting_global/pve"}])");
    EXPECT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
