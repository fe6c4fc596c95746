// The status commands and the profile commands' registration, called by name as the pages do.
#include "server_status_support.hpp"
#include "utils/install_paths.hpp"

namespace vam {
namespace {

using testing::eventually;
using S = ServerStatus;

// The expected JSON and error texts below spell this id out in full, so a change here has to be
// made in those strings too.
constexpr const char* kStatusCommandsId = "0123456789abcdef0123456789abcdef";

// Adds the profile commands' side to the status fixture: an adapter around the same service the
// tests query is handed to the application state, which is how creating, moving or deleting a
// profile shows up in that service. The base SetUp has to run first, because state and service
// both come from it.
class StatusCommands : public testing::StatusFixture {
  protected:
    void SetUp() override {
        StatusFixture::SetUp();
        state->manage<commands::profile_commands::ProfileStatusService>(profile_status_adapter(service));
    }
};

// An unknown id is an error for the single read, while the list with nothing registered is an
// empty object and succeeds.
TEST_F(StatusCommands, RegisterReadAndListStatuses) {
    EXPECT_EQ(body_ok("get_all_server_statuses", Json::object()), "{}");
    auto missing = call("get_server_status_v2", {{"trackingId", kStatusCommandsId}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.body, "\"Server with tracking ID 0123456789abcdef0123456789abcdef not found\"");

    // The first detection runs in the background after a registration, so the counter is read
    // before registering. Read afterwards, it might already include one of the two detections and
    // the wait for before + 2 would time out.
    const auto before = service->first_detections_done();
    EXPECT_EQ(
        body_ok("register_server_status", {{"trackingId", kStatusCommandsId}, {"profileName", "Island"}}),
        "null");
    // This registration sends installPath as an explicit null where the one above leaves it out;
    // both end up as a null install_path in the list.
    EXPECT_EQ(body_ok("register_server_status", {{"trackingId", std::string(32, 'e')},
                                                 {"profileName", "Ragnarok"},
                                                 {"installPath", nullptr}}),
              "null");
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() >= before + 2; }));
    EXPECT_EQ(body_ok("get_server_status_v2", {{"trackingId", kStatusCommandsId}}), "\"Offline\"");
    // The comparison is on the whole text, so it also pins the order of the members and that
    // absent values are written as null rather than dropped. The exact last_updated works because
    // the fixture's clock stands still until a test moves it.
    EXPECT_EQ(body_ok("get_all_server_statuses", Json::object()),
              "{\"0123456789abcdef0123456789abcdef\":{\"tracking_id\":\"0123456789abcdef0123456789abcdef\","
              "\"profile_name\":\"Island\",\"status\":\"Offline\",\"last_updated\":1800000000,"
              "\"install_path\":null,\"process_start_time\":null,\"pid\":null},"
              "\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\":{\"tracking_id\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
              "\"profile_name\":\"Ragnarok\",\"status\":\"Offline\",\"last_updated\":1800000000,"
              "\"install_path\":null,\"process_start_time\":null,\"pid\":null}}");

    // After the removal the read fails as it did before the registration, and refreshing
    // everything still succeeds with the second server left in the list.
    EXPECT_EQ(body_ok("unregister_server_status", {{"trackingId", kStatusCommandsId}}), "null");
    EXPECT_FALSE(call("get_server_status_v2", {{"trackingId", kStatusCommandsId}}).ok);
    EXPECT_EQ(body_ok("refresh_all_server_statuses", Json::object()), "null");
}

// The batch registers each server as the single command does, and refuses the whole batch, with
// the single command's text, when one tracking id is blank.
TEST_F(StatusCommands, BatchRegistrationRegistersEveryServerOrNone) {
    // The valid server comes first in the refused batch, so code that registered entries as it
    // walked the list would leave this one behind and the empty list checked below would show it.
    const std::string second(32, 'a');
    auto refused = call("register_server_statuses", {{"servers",
                                                      {{{"trackingId", second}, {"profileName", "Valguero"}},
                                                       {{"trackingId", "  "}, {"profileName", "Broken"}}}}});
    EXPECT_FALSE(refused.ok);
    // The expected text is fetched from the single command at run time, so the test ties the two
    // replies together without fixing their wording.
    EXPECT_EQ(refused.body,
              call("register_server_status", {{"trackingId", "  "}, {"profileName", "Broken"}}).body);
    EXPECT_EQ(body_ok("get_all_server_statuses", Json::object()), "{}");

    // Two servers are registered by one call, yet each gets its own first detection, hence the
    // wait for two more.
    const auto before = service->first_detections_done();
    EXPECT_EQ(
        body_ok("register_server_statuses",
                {{"servers",
                  {{{"trackingId", kStatusCommandsId}, {"profileName", "Island"}, {"installPath", "/srv/a"}},
                   {{"trackingId", second}, {"profileName", "Valguero"}, {"installPath", nullptr}}}}}),
        "null");
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() >= before + 2; }));
    auto all = call_ok("get_all_server_statuses", Json::object());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[kStatusCommandsId]["profile_name"], "Island");
    EXPECT_EQ(all[kStatusCommandsId]["install_path"], "/srv/a");
    EXPECT_EQ(all[second]["profile_name"], "Valguero");
    EXPECT_EQ(all[second]["install_path"], nullptr);
    // An empty batch is accepted as nothing to do, not refused as bad input.
    EXPECT_EQ(body_ok("register_server_statuses", {{"servers", Json::array()}}), "null");
}

// A status may arrive as a plain name or as an object with that name as its one member and null as
// the value, so "Starting" and {"Online": null} are both taken.
TEST_F(StatusCommands, UpdateTakesANameOrASingleNullMemberAndRejectsAnythingElse) {
    register_and_settle(kStatusCommandsId, "Island", std::nullopt);
    EXPECT_EQ(body_ok("update_server_status", {{"trackingId", kStatusCommandsId}, {"status", "Starting"}}),
              "null");
    EXPECT_EQ(service->get_status(kStatusCommandsId), S::Starting);
    EXPECT_EQ(body_ok("update_server_status",
                      {{"trackingId", kStatusCommandsId}, {"status", {{"Online", nullptr}}}}),
              "null");
    EXPECT_EQ(service->get_status(kStatusCommandsId), S::Online);

    // Each value breaks the accepted forms in one way: two members, an array, a number, an unknown
    // name, a member whose value is not null, and an object without members.
    const Json rejected[] = {Json{{"Stopping", nullptr}, {"Offline", nullptr}},
                             Json::array({"Stopping"}),
                             3,
                             "Sleeping",
                             Json{{"Stopping", 1}},
                             Json::object()};
    for (const auto& value : rejected) {
        auto reply = call("update_server_status", {{"trackingId", kStatusCommandsId}, {"status", value}});
        EXPECT_FALSE(reply.ok) << value.dump();
        // The message has to mention the status argument, so a caller can tell it from a complaint
        // about the tracking id.
        EXPECT_NE(reply.body.find("status"), std::string::npos) << reply.body;
    }
    // Still the status set before the loop: a refused value leaves the entry untouched.
    EXPECT_EQ(service->get_status(kStatusCommandsId), S::Online);
    // For an unknown name the error lists the seven accepted ones; a status added to the
    // enumeration belongs in this list as well.
    auto unknown = call("update_server_status", {{"trackingId", kStatusCommandsId}, {"status", "Sleeping"}});
    for (const char* name :
         {"Offline", "Starting", "Online", "Stopping", "Updating", "CheckingUpdates", "Verifying"})
        EXPECT_NE(unknown.body.find(name), std::string::npos) << unknown.body;

    // Here the status is valid and only the id is unknown, so the refusal comes from the service's
    // lookup and not from reading the argument.
    auto unregistered =
        call("update_server_status", {{"trackingId", std::string(32, 'f')}, {"status", "Online"}});
    EXPECT_FALSE(unregistered.ok);
    EXPECT_EQ(unregistered.body,
              "\"Server with tracking ID ffffffffffffffffffffffffffffffff not registered\"");
    auto refresh = call("refresh_server_status", {{"trackingId", std::string(32, 'f')}});
    EXPECT_EQ(refresh.body, "\"Server with tracking ID ffffffffffffffffffffffffffffffff not registered\"");
}

TEST_F(StatusCommands, VersionAndLogHeadOfAnInstallation) {
    testing::TempDir dir("status-log");
    const auto install = dir.path().string();
    // With no log written yet the version is null and the call succeeds, whereas reading the log
    // itself, just below, is an error that names the path.
    EXPECT_EQ(body_ok("get_server_version",
                      {{"installPath", install}, {"profileName", "Island"}, {"profileUuid", "u"}}),
              "null");
    const auto log = utils::logs_dir(install) / "ShooterGame.log";
    auto missing = call("read_server_log", {{"installPath", install}});
    EXPECT_FALSE(missing.ok);
    // The body is a JSON string, so it is parsed before the comparison; any character of the path
    // that JSON escapes would otherwise make the texts differ.
    EXPECT_EQ(*json_parse_value(missing.body), "Log file not found: " + log.string());

    // The version is the number after "ARK Version: " up to the next blank, so "55.21 build x"
    // yields 55.21. The Windows line ends check that a carriage return does no harm.
    std::string text = "[2025.01.01-00.00.00:000][  0]Log file open\r\nARK Version: 55.21 build x\r\n";
    // Three MiB of filler make the log longer than the one MiB that read_server_log returns, so
    // the cut can be seen.
    text += std::string(3 * 1024 * 1024, 'x');
    testing::write_file(log, text);
    EXPECT_EQ(body_ok("get_server_version",
                      {{"installPath", install}, {"profileName", "Island"}, {"profileUuid", "u"}}),
              "\"55.21\"");
    // The batch answers every path as the single command does, once per distinct path.
    testing::TempDir other("status-log-none");
    // The first folder is asked for twice but has one member in the reply, and the folder without
    // a log is answered with null instead of failing the batch.
    EXPECT_EQ(body_ok("get_server_versions", {{"installPaths", {install, other.path().string(), install}}}),
              Json({{install, "55.21"}, {other.path().string(), nullptr}}).dump());
    EXPECT_EQ(body_ok("get_server_versions", {{"installPaths", Json::array()}}), "{}");
    auto head = call_ok("read_server_log", {{"installPath", install}});
    // The reply is the first 1024 * 1024 = 1048576 bytes of the file, counted from its start, not
    // the latest lines.
    EXPECT_EQ(head.get<std::string>(), text.substr(0, 1024 * 1024));
}

TEST_F(StatusCommands, ProfileCreationDeletionAndMoveRegisterTheServer) {
    testing::TempDir dir("status-profile");
    const std::string uuid = "11111111-2222-4333-8444-555555555555";
    const auto first = (dir.path() / "A").string();
    const auto before = service->first_detections_done();
    ASSERT_EQ(body_ok("create_profile", {{"profile",
                                          {{"uuid", uuid},
                                           {"name", "Island"},
                                           {"install_path", first},
                                           {"tracking_id", kStatusCommandsId}}}}),
              "null");
    // create_profile returns before the first detection has run, so the test waits for it before
    // it reads the entry and changes the path.
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    auto entry = service->get_all_statuses().at(kStatusCommandsId);
    EXPECT_EQ(entry.profile_name, "Island");
    EXPECT_EQ(entry.install_path, first);

    const auto second = (dir.path() / "B").string();
    std::filesystem::create_directories(second);
    // All copying and the plugin installation are switched off, which leaves the change of path as
    // the thing under test.
    ASSERT_EQ(body_ok("change_install_path", {{"profileUuid", uuid},
                                              {"newInstallPath", second},
                                              {"copyConfigs", false},
                                              {"copyEntireInstall", false},
                                              {"copyPlugins", false},
                                              {"shouldInstallArkapi", false}}),
              "null");
    // Read without waiting: the new folder has to be in the service's entry by the time the
    // command has returned.
    EXPECT_EQ(service->get_all_statuses().at(kStatusCommandsId).install_path, second);

    ASSERT_EQ(body_ok("delete_profile", {{"uuid", uuid}}), "null");
    // Deleting the profile also unregisters its server, so the status is absent rather than
    // Offline.
    EXPECT_FALSE(service->get_status(kStatusCommandsId).has_value());
}

}  // namespace
}  // namespace vam
