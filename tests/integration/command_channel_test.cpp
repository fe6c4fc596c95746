// The server command channel over the console of a real fake game server: the commands it sends,
// the errors it returns unchanged or prefixed, the broadcast's choice of console command, and the
// time limit on a blocking exchange.
#include <gtest/gtest.h>

#include <thread>

#include "commands/server_management/command_channel.hpp"
#include "rcon_fixture.hpp"
#include "runtime/deadline.hpp"

namespace vam::testing {
namespace {

using namespace vam::commands::server_management;

class CommandChannel : public RconFixture {
  protected:
    std::shared_ptr<database::DatabaseManager> manager() {
        auto m = database::DatabaseManager::create(db_path());
        EXPECT_TRUE(m.ok()) << m.error();
        return *m;
    }
};

TEST_F(CommandChannel, SaveWorldAndDoExitReachTheConsole) {
    FakeArkServer server;
    server.start();
    const auto uuid = "11111111-1111-1111-1111-111111111111";
    auto saved = block_on(send_save_world(server.install_path(), uuid));
    ASSERT_TRUE(saved.ok()) << saved.error();
    auto exited = block_on(send_do_exit(server.install_path(), uuid));
    ASSERT_TRUE(exited.ok()) << exited.error();
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"SaveWorld", "DoExit"}));
    EXPECT_EQ(server.wait_for_exit(std::chrono::seconds(10)), 0);
}

TEST_F(CommandChannel, ErrorsKeepTheirTextsAndPrefixes) {
    FakeArkServer server;
    // Nobody listens: the connection error comes back as the client wrote it.
    auto refused = block_on(send_do_exit(server.install_path(), "u"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("Failed to create RCON client: ", 0), 0u) << refused.error();

    server.write_control({{"rcon_close_after_auth", true}});
    server.start();
    auto dropped = block_on(send_save_world(server.install_path(), "u"));
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().rfind("RCON SaveWorld failed: ", 0), 0u) << dropped.error();

    write_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini",
               "[ServerSettings]\r\nRCONPort=1\r\n");
    auto no_password = block_on(send_save_world(server.install_path(), "u"));
    ASSERT_FALSE(no_password.ok());
    EXPECT_EQ(no_password.error(), "ServerAdminPassword not found in GameUserSettings.ini");
}

TEST_F(CommandChannel, BroadcastFollowsTheSettingOfTheProfileOnThatExactPath) {
    FakeArkServer server;
    server.start();
    const std::string uuid = "22222222-2222-2222-2222-222222222222";
    add_profile(uuid, "Island", server.install_path(), testing::default_tracking_id());
    auto db_manager = manager();

    // No settings row: server chat.
    auto chat = block_on(broadcast_to_players(server.install_path(), uuid, "hello all", db_manager));
    ASSERT_TRUE(chat.ok()) << chat.error();
    EXPECT_EQ(*chat, "Server received. But no response!!");

    exec("INSERT INTO arkapi_settings (profile_uuid, use_broadcast_command) VALUES ('" + uuid + "', 1)");
    ASSERT_TRUE(block_on(broadcast_to_players(server.install_path(), uuid, "big news", db_manager)).ok());
    // The same folder written differently matches no profile, so the setting does not apply.
    ASSERT_TRUE(
        block_on(broadcast_to_players(server.install_path() + "/", uuid, "other path", db_manager)).ok());

    EXPECT_EQ(server.commands(), (std::vector<std::string>{"ServerChat hello all", "Broadcast big news",
                                                           "ServerChat other path"}));
}

TEST(BlockingDeadline, ResumesWithTheResultOrNoneAtTheLimit) {
    auto quick = block_on(blocking_with_deadline([] { return 7; }, std::chrono::seconds(30)));
    EXPECT_EQ(quick, 7);

    const auto t0 = std::chrono::steady_clock::now();
    auto slow = block_on(blocking_with_deadline(
        [] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return 1;
        },
        std::chrono::milliseconds(100)));
    EXPECT_FALSE(slow.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

}  // namespace
}  // namespace vam::testing
