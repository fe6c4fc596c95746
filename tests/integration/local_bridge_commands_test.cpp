// The bridge commands as the pages call them: a real database, real installation folders, the fake
// game server's plugin pipe, and a loopback release service serving archives built by the test.
#include <gtest/gtest.h>

#include "../support/loopback_http.hpp"
#include "../support/zip_builder.hpp"
#include "database/settings.hpp"
#include "model/pipe_events.hpp"
#include "rcon_fixture.hpp"
#include "services/http_client.hpp"
#include "services/local_bridge_config.hpp"
#include "services/local_bridge_release.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;
using testing::ZipBuilder;
namespace fs = std::filesystem;

const std::string kReleasePath =
    "/repos/VelkorVizIverizovArurodEdidovu/VelkorServerManagerHelper/releases/latest";

using test::slurp;

class LocalBridgeCommands : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        state->manage(std::make_shared<HttpClient>());
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::update_setting(**g, kGithubApiBaseSetting, stub.base()).ok());
    }
    // A profile with an installation folder of its own.
    fs::path add_server(const std::string& uuid, const std::string& name) {
        auto install = root_ / name;
        fs::create_directories(install);
        add_profile(uuid, name, install.string(), "track-" + name);
        return install;
    }
    void serve_release(const std::string& archive, const std::string& tag = "v1.2.0") {
        Json release = {{"tag_name", tag},
                        {"name", "Release " + tag},
                        {"body", "notes"},
                        {"assets",
                         {{{"name", "source.tar.gz"}, {"browser_download_url", stub.url("/wrong")}},
                          {{"name", "plugin.zip"}, {"browser_download_url", stub.url("/plugin.zip")}}}}};
        stub.set(kReleasePath, {200, release.dump(), "application/json"});
        stub.set("/plugin.zip", {200, archive, "application/zip"});
    }
    std::string error_of(const std::string& command, Json args) {
        auto reply = call(command, std::move(args));
        EXPECT_FALSE(reply.ok) << reply.body;
        return json_parse_value(reply.body).value().get<std::string>();
    }
    static std::string plugin_archive() {
        return ZipBuilder()
            .dir("VelkorServerManagerHelper/")
            .add("VelkorServerManagerHelper/VelkorServerManagerHelper.dll", "DLL v2")
            .add("VelkorServerManagerHelper/PluginInfo.json", R"({"Version":"1.2.0"})")
            .add("VelkorServerManagerHelper/config.json", R"({"server_uuid":"SETUP","token":"SETUP_NOW"})")
            .add("VelkorServerManagerHelper/data/zstd.txt", "zstd packed data", ZipBuilder::Zstd)
            .add("VelkorServerManagerHelper/../../escape.txt", "outside")
            .add("VelkorServerManagerHelper/sub/defaultconfig.json", "{}")
            .build();
    }

    LoopbackHttp stub{404};
    testing::TempDir root_{"bridge-cmd"};
};

TEST_F(LocalBridgeCommands, StatusConfigAndConnectionTestAgainstTheFakePlugin) {
    testing::FakeArkServer server("bridge-cmd-srv");
    const std::string uuid = new_request_id();
    add_profile(uuid, "Island", server.install_path(), "track-island");

    EXPECT_EQ(error_of("test_local_bridge_connection", {{"profileUuid", uuid}}),
              "Local Bridge is not enabled for this profile");
    EXPECT_EQ(error_of("enable_local_bridge", {{"profileUuid", uuid}}),
              "VelkorServerManagerHelper plugin is not installed. Please install the plugin DLL first.");

    // The plugin ships another server's file: status shows that server, not enabled.
    server.install_plugin("other-uuid", "token-of-another-server-0001");
    testing::write_file(server.plugin_dir() / "PluginInfo.json", R"({"Version":"1.2.0"})");
    EXPECT_EQ(
        body_ok("get_local_bridge_status", {{"profileUuid", uuid}}),
        R"({"plugin_installed":true,"enabled":false,"pipe_name":"VelkorControl_other-uuid","server_uuid":"other-uuid"})");
    EXPECT_EQ(call_ok("get_local_bridge_plugin_version", {{"profileUuid", uuid}}), "v1.2.0");

    // Enabling writes a fresh configuration; a second enable keeps its token.
    EXPECT_EQ(body_ok("enable_local_bridge", {{"profileUuid", uuid}}),
              R"({"server_uuid":")" + uuid + R"("})");
    auto token = load_bridge_plugin_config(server.install())->token;
    EXPECT_EQ(body_ok("enable_local_bridge", {{"profileUuid", uuid}}),
              R"({"server_uuid":")" + uuid + R"("})");
    EXPECT_EQ(load_bridge_plugin_config(server.install())->token, token);
    EXPECT_EQ(body_ok("get_local_bridge_config", {{"profileUuid", uuid}}),
              R"({"server_uuid":")" + uuid + R"("})");
    EXPECT_TRUE(call_ok("check_local_bridge_plugin_installed", {{"profileUuid", uuid}}).get<bool>());

    // Server stopped: the test answers false; running: true.
    EXPECT_FALSE(call_ok("test_local_bridge_connection", {{"profileUuid", uuid}}).get<bool>());
    server.start();
    ASSERT_TRUE(server.wait_for_plugin_pipe(10s));
    EXPECT_TRUE(call_ok("test_local_bridge_connection", {{"profileUuid", uuid}}).get<bool>());
    EXPECT_EQ(body_ok("get_local_bridge_status", {{"profileUuid", uuid}}),
              R"({"plugin_installed":true,"enabled":true,"pipe_name":"VelkorControl_)" + uuid +
                  R"(","server_uuid":")" + uuid + R"("})");

    // Disable, then enable: a new token.
    EXPECT_EQ(body_ok("disable_local_bridge", {{"profileUuid", uuid}}), "null");
    EXPECT_EQ(body_ok("get_local_bridge_config", {{"profileUuid", uuid}}), "null");
    EXPECT_EQ(body_ok("disable_local_bridge", {{"profileUuid", uuid}}), "null");
    (void)call_ok("enable_local_bridge", {{"profileUuid", uuid}});
    EXPECT_NE(load_bridge_plugin_config(server.install())->token, token);

    EXPECT_EQ(error_of("get_local_bridge_status", {{"profileUuid", "nobody"}}), "Profile not found");
}

TEST_F(LocalBridgeCommands, PluginVersionLabels) {
    auto install = add_server("u1", "one");
    struct Case {
        std::optional<std::string> file;
        std::string body;
    } cases[] = {
        {std::nullopt, "null"},
        {R"({"Version":"1.2.0"})", R"("v1.2.0")"},
        {R"({"Version":"v3"})", R"("v3")"},
        {R"({"Version":""})", R"("v")"},
        {R"({"Version":3})", R"("v3")"},
        {R"({"Version":1.5})", R"("v1.5")"},
        {R"({"Version":true})", "null"},
        {R"([1])", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("no file"));
        auto file = helper_plugin_dir(install) / "PluginInfo.json";
        std::error_code ec;
        fs::remove(file, ec);
        if (c.file) testing::write_file(file, *c.file);
        EXPECT_EQ(body_ok("get_local_bridge_plugin_version", {{"profileUuid", "u1"}}), c.body);
    }
    testing::write_file(helper_plugin_dir(install) / "PluginInfo.json", "{broken");
    EXPECT_EQ(error_of("get_local_bridge_plugin_version", {{"profileUuid", "u1"}})
                  .rfind("Failed to parse PluginInfo.json: ", 0),
              0u);
}

TEST_F(LocalBridgeCommands, OtherServersWithThePluginSortedByName) {
    for (auto [uuid, name] : {std::pair{"b", "beta"},
                              {"a", "Alpha"},
                              {"c", "alpha2"},
                              {"me", "aaa-current"},
                              {"n", "no-plugin"}}) {
        auto install = add_server(uuid, name);
        if (std::string(uuid) != "n")
            testing::write_file(helper_plugin_dir(install) / "VelkorServerManagerHelper.dll", "MZ");
    }
    testing::write_file(helper_plugin_dir(root_ / "beta") / "PluginInfo.json", "not json");
    auto list = call_ok("get_servers_with_local_bridge_plugin", {{"currentProfileUuid", "me"}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["profile_name"], "Alpha");
    EXPECT_EQ(list[1]["profile_name"], "alpha2");
    EXPECT_EQ(list[2]["profile_name"], "beta");
    EXPECT_EQ(list[2]["plugin_version"], nullptr);
    EXPECT_EQ(list[0]["server_status"], "Offline");
}

TEST_F(LocalBridgeCommands, InstallUnpacksTheReleaseAndKeepsAnExistingConfig) {
    auto install = add_server("u1", "one");
    auto dir = helper_plugin_dir(install);
    testing::write_file(dir / "config.json", R"({"server_uuid":"u1","token":"mine-mine-mine-mine-1"})");
    serve_release(plugin_archive());

    EXPECT_EQ(body_ok("get_latest_local_bridge_release", Json::object()),
              R"({"tag_name":"v1.2.0","name":"Release v1.2.0","download_url":")" + stub.url("/plugin.zip") +
                  R"(","body":"notes"})");
    EXPECT_EQ(body_ok("install_local_bridge_plugin", {{"profileUuid", "u1"}}), "null");
    EXPECT_EQ(slurp(dir / "VelkorServerManagerHelper.dll"), "DLL v2");
    EXPECT_EQ(slurp(dir / "data" / "zstd.txt"), "zstd packed data");
    EXPECT_EQ(slurp(dir / "config.json"), R"({"server_uuid":"u1","token":"mine-mine-mine-mine-1"})");
    EXPECT_FALSE(fs::exists(dir / "sub" / "defaultconfig.json"));
    EXPECT_FALSE(fs::exists(dir.parent_path().parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_EQ(call_ok("get_local_bridge_plugin_version", {{"profileUuid", "u1"}}), "v1.2.0");
    bool agent = false;
    for (const auto& r : stub.requests())
        if (auto ua = r.headers.find("user-agent"); ua != r.headers.end())
            agent = agent || ua->second.rfind("Velkor-VUR-Iruvez-Orizari", 0) == 0;
    EXPECT_TRUE(agent);

    // Without a config.json the archive's own is written.
    auto fresh = add_server("u2", "two");
    EXPECT_EQ(body_ok("install_local_bridge_plugin", {{"profileUuid", "u2"}}), "null");
    EXPECT_EQ(slurp(helper_plugin_dir(fresh) / "config.json"),
              R"({"server_uuid":"SETUP","token":"SETUP_NOW"})");
}

TEST_F(LocalBridgeCommands, FailedDownloadsLeaveTheInstalledPluginAlone) {
    auto install = add_server("u1", "one");
    auto dir = helper_plugin_dir(install);
    testing::write_file(dir / "VelkorServerManagerHelper.dll", "DLL v1");
    auto archive = plugin_archive();

    serve_release(archive);
    // The connection is cut halfway.
    stub.set("/plugin.zip", {.status = 200, .body = archive, .truncate = true});
    auto cut = error_of("install_local_bridge_plugin", {{"profileUuid", "u1"}});
    EXPECT_EQ(cut.rfind("Failed to download plugin: ", 0), 0u) << cut;

    stub.set("/plugin.zip", {200, archive.substr(0, archive.size() - 30)});  // short but complete answer
    EXPECT_EQ(error_of("install_local_bridge_plugin", {{"profileUuid", "u1"}})
                  .rfind("Failed to open zip archive: ", 0),
              0u);

    stub.set("/plugin.zip", {404, "<html>gone</html>"});
    EXPECT_EQ(error_of("install_local_bridge_plugin", {{"profileUuid", "u1"}}),
              "Failed to download plugin: the server answered 404 Not Found");

    stub.set("/plugin.zip", {200, "<html>not a zip</html>"});
    EXPECT_EQ(error_of("install_local_bridge_plugin", {{"profileUuid", "u1"}})
                  .rfind("Failed to open zip archive: ", 0),
              0u);

    // A damaged entry late in the archive: nothing is written, not even the entries before it.
    auto damaged = ZipBuilder()
                       .add("p/VelkorServerManagerHelper.dll", "DLL v3", ZipBuilder::Store)
                       .add("p/big.bin", std::string(4000, 'z'), ZipBuilder::Zstd)
                       .build();
    damaged[damaged.find("DLL v3") + 46] ^= 0x33;  // inside the second entry's zstd frame
    stub.set("/plugin.zip", {200, damaged});
    EXPECT_EQ(error_of("install_local_bridge_plugin", {{"profileUuid", "u1"}})
                  .rfind("Failed to read file from archive: ", 0),
              0u);
    EXPECT_EQ(slurp(dir / "VelkorServerManagerHelper.dll"), "DLL v1");
}

TEST_F(LocalBridgeCommands, ReleaseLookupErrors) {
    struct Case {
        LoopbackHttp::Answer answer;
        std::string error;
    } cases[] = {
        {{403, R"({"message":"anything"})"}, "GitHub API rate limit exceeded. Please try again later."},
        {{404, "{}"}, "GitHub API returned status: 404 Not Found"},
        {{200, "not json"}, ""},
        {{200, R"({"name":"x"})"}, "Missing tag_name in release data"},
        {{200, R"({"tag_name":"v1"})"}, "No assets found in release"},
        {{200, R"({"tag_name":"v1","assets":[]})"}, "No zip file found in release assets"},
        {{200, R"({"tag_name":"v1","assets":[{"name":"a.tar.gz"},{"name":"b.ZIP"}]})"},
         "No zip file found in release assets"},
        {{200, R"({"tag_name":"v1","assets":[{"name":"a.zip","browser_download_url":5}]})"},
         "Missing download URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body);
        stub.set(kReleasePath, c.answer);
        auto e = error_of("get_latest_local_bridge_release", Json::object());
        if (c.error.empty())
            EXPECT_EQ(e.rfind("Failed to parse release data: ", 0), 0u) << e;
        else
            EXPECT_EQ(e, c.error);
    }
    stub.set(kReleasePath,
             {200, R"({"tag_name":"v9","assets":[{"name":"p.zip","browser_download_url":"u"}]})"});
    EXPECT_EQ(body_ok("get_latest_local_bridge_release", Json::object()),
              R"({"tag_name":"v9","name":"v9","download_url":"u","body":null})");

    auto before = stub.count(kReleasePath);
    EXPECT_EQ(error_of("install_local_bridge_plugin", {{"profileUuid", "nobody"}}), "Profile not found");
    EXPECT_EQ(stub.count(kReleasePath), before);
}

TEST_F(LocalBridgeCommands, MultiServerUpdateDownloadsOnceForAllServers) {
    auto a = add_server("ua", "alpha");
    auto b = add_server("ub", "beta");
    testing::write_file(helper_plugin_dir(a) / "config.json", "{\"kept\":true}");
    testing::write_file(helper_plugin_dir(a) / "VelkorServerManagerHelper.dll", "DLL v1");
    serve_release(ZipBuilder()
                      .add("VSMH/VelkorServerManagerHelper.dll", "DLL v2")
                      .add("VSMH/Extra.DLL", "extra", ZipBuilder::Zstd)
                      .add("VSMH/VelkorServerManagerHelper.pdb", "pdb")
                      .add("VSMH/config.json", "{\"shipped\":true}")
                      .build());

    auto body = body_ok("update_local_bridge_plugin_multi", {{"profileUuids", {"ua", "missing", "ub", "ua"}},
                                                             {"useArkapiForUuids", {"ua", "missing"}}});
    auto results = *json_parse_value(body);
    EXPECT_EQ(stub.count(kReleasePath), 1u);
    EXPECT_EQ(stub.count("/plugin.zip"), 1u);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_NE(
        body.find(
            R"({"profile_uuid":"missing","profile_name":"Unknown","success":false,"error":"Profile not found","used_arkapi_extension":false})"),
        std::string::npos)
        << body;
    EXPECT_EQ(results[0]["profile_name"], "alpha");
    EXPECT_TRUE(results[0]["success"].get<bool>());
    EXPECT_TRUE(results[0]["used_arkapi_extension"].get<bool>());
    EXPECT_FALSE(results[2]["used_arkapi_extension"].get<bool>());
    EXPECT_EQ(results[3]["profile_uuid"], "ua");

    // The running server keeps its DLL and gets the new one beside it; names keep their capitals.
    auto da = helper_plugin_dir(a), db_ = helper_plugin_dir(b);
    EXPECT_EQ(slurp(da / "VelkorServerManagerHelper.dll"), "DLL v1");
    EXPECT_EQ(slurp(da / "VelkorServerManagerHelper.dll.arkapi"), "DLL v2");
    EXPECT_EQ(slurp(da / "Extra.DLL.arkapi"), "extra");
    EXPECT_EQ(slurp(da / "VelkorServerManagerHelper.pdb"), "pdb");
    EXPECT_EQ(slurp(da / "config.json"), "{\"kept\":true}");
    EXPECT_EQ(slurp(db_ / "VelkorServerManagerHelper.dll"), "DLL v2");
    EXPECT_EQ(slurp(db_ / "config.json"), "{\"shipped\":true}");

    // An empty list still looks the release up and downloads; a failed download gives no results.
    EXPECT_EQ(body_ok("update_local_bridge_plugin_multi",
                      {{"profileUuids", Json::array()}, {"useArkapiForUuids", Json::array()}}),
              "[]");
    EXPECT_EQ(stub.count("/plugin.zip"), 2u);
    stub.set("/plugin.zip", {500, "boom"});
    EXPECT_EQ(error_of("update_local_bridge_plugin_multi",
                       {{"profileUuids", {"ua"}}, {"useArkapiForUuids", Json::array()}}),
              "Failed to download plugin: the server answered 500 Internal Server Error");
}

TEST_F(LocalBridgeCommands, UninstallRemovesTheFolderAndToleratesItsAbsence) {
    auto install = add_server("u1", "one");
    testing::write_file(helper_plugin_dir(install) / "config.json", "{}");
    testing::write_file(helper_plugin_dir(install) / "VelkorServerManagerHelper.dll", "MZ");
    EXPECT_EQ(body_ok("uninstall_local_bridge_plugin", {{"profileUuid", "u1"}}), "null");
    EXPECT_FALSE(fs::exists(helper_plugin_dir(install)));
    EXPECT_TRUE(fs::exists(helper_plugin_dir(install).parent_path()));
    EXPECT_EQ(body_ok("uninstall_local_bridge_plugin", {{"profileUuid", "u1"}}), "null");
    EXPECT_EQ(error_of("uninstall_local_bridge_plugin", {{"profileUuid", "x"}}), "Profile not found");
}

}  // namespace
}  // namespace vam
