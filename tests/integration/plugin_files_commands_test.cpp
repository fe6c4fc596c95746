// The plugin commands as the pages call them, through the router: real installation folders with
// plugin trees, real profiles in SQLite, registered statuses, the fake game server as a real
// process and the file manager's stand-in on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "markers/server_state.hpp"
#include "rcon_fixture.hpp"
#include "services/server_status_service.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// Parsed as the replies are (members in byte order), so the two compare by value.
Json pf_json(const std::string& text) {
    return json_parse_value(text).value();
}

class PluginFilesCommands : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        status = std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr);
        status->first_detection_delay = std::chrono::hours(1);
        state->manage<ServerStatusService>(status);
    }

    // A server profile whose installation carries the framework unless told otherwise.
    fs::path server(const std::string& uuid, const std::string& name, bool loader = true,
                    bool library = true) {
        const fs::path install = root / uuid;
        const fs::path win64 = install / "ShooterGame" / "Binaries" / "Win64";
        fs::create_directories(win64 / "ArkApi" / "Plugins");
        if (loader) write_file(win64 / "AsaApiLoader.exe", "loader");
        if (library) write_file(win64 / "ArkApi" / "AsaApi.dll", "framework");
        add_profile(uuid, name, install.string(), "track-" + uuid);
        return install;
    }
    static fs::path plugin(const fs::path& install, const std::string& name,
                           const std::optional<std::string>& info = std::nullopt) {
        const fs::path folder = utils::arkapi_plugins_dir(install) / name;
        fs::create_directories(folder);
        if (info) write_file(folder / "PluginInfo.json", *info);
        return folder;
    }

    std::shared_ptr<ServerStatusService> status;
    TempDir root{"plugin-files"};
};

TEST_F(PluginFilesCommands, ListingDescribesEachFolderByItsDescriptionFile) {
    const fs::path install = server("p-1", "Island");
    const Json at = {{"installPath", install.string()}};
    EXPECT_EQ(body_ok("get_arkapi_plugins", {{"installPath", (root / "nothing").string()}}), "[]");

    const fs::path zeta =
        plugin(install, "Zeta",
               R"({"FullName":"Zeta Shop","Description":"Sells","Version":2.10,"MinApiVersion":1})");
    write_file(zeta / "config.json", "{}");
    plugin(install, "alpha");
    plugin(install, "Bom", "\xEF\xBB\xBF{\"Version\":\"1\"}");
    plugin(install, "Arr", R"(["Version", "9"])");
    plugin(install, "Str", R"({"Version":"2.10"})");
    plugin(install, "Bytes", "{\"FullName\":\"\xff\"}");
    write_file(utils::arkapi_plugins_dir(install) / "notes.txt", "not a plugin");

    const Json listed = call_ok("get_arkapi_plugins", at);
    std::vector<std::string> names;
    std::map<std::string, std::string> description, version;
    for (const auto& p : listed) {
        names.push_back(p["name"]);
        description[p["name"]] = p["description"];
        version[p["name"]] = p["version"];
    }
    // Byte order: upper case before lower case.
    EXPECT_EQ(names, (std::vector<std::string>{"Arr", "Bom", "Bytes", "Str", "Zeta", "alpha"}));
    EXPECT_EQ(description["alpha"], "No PluginInfo.json found");
    EXPECT_EQ(description["Bom"], "Invalid PluginInfo.json");
    EXPECT_EQ(description["Bytes"], "Could not read PluginInfo.json");
    EXPECT_EQ(description["Arr"], "No description available");
    EXPECT_EQ(version["Str"], "2.10");
    for (const char* name : {"alpha", "Bom", "Bytes", "Arr"}) EXPECT_EQ(version[name], "Unknown") << name;

    // The whole entry, keys in their order.
    const std::string body = body_ok("get_arkapi_plugins", at);
    EXPECT_THAT(body, ::testing::HasSubstr(
                          R"({"name":"Zeta","full_name":"Zeta Shop","description":"Sells","version":"2.1",)"
                          R"("min_api_version":"1","has_config":true,"folder_path":)" +
                          Json(zeta.string()).dump() + "}"));
    EXPECT_THAT(
        body,
        ::testing::HasSubstr(
            R"({"name":"alpha","full_name":"alpha","description":"No PluginInfo.json found","version":"Unknown","min_api_version":"Unknown","has_config":false,)"));
}

TEST_F(PluginFilesCommands, PermissionsCountsOnlyWithItsDescriptionFile) {
    const fs::path install = server("p-1", "Island");
    const Json at = {{"installPath", install.string()}};
    EXPECT_EQ(body_ok("check_existing_arkapi_plugins", {{"installPath", (root / "none").string()}}), "[]");
    const fs::path permissions = plugin(install, "Permissions");
    EXPECT_EQ(body_ok("check_existing_arkapi_plugins", at), "[]");
    write_file(permissions / "PluginInfo.json", "{}");
    EXPECT_EQ(body_ok("check_existing_arkapi_plugins", at), R"(["Permissions"])");
}

TEST_F(PluginFilesCommands, ConfigurationIsReadAndWrittenVerbatim) {
    const fs::path install = server("p-1", "Island");
    const fs::path shop = plugin(install, "Shop", "{}");
    const Json at = {{"installPath", install.string()}, {"pluginName", "Shop"}};
    EXPECT_EQ(error_of("read_plugin_config", at), "Plugin configuration file not found");

    write_file(shop / "config.json", "{not json");
    EXPECT_EQ(call_ok("read_plugin_config", at), "{not json");

    Json bad = at;
    bad["content"] = "{";
    EXPECT_THAT(error_of("write_plugin_config", bad), StartsWith("Invalid JSON format: "));
    EXPECT_EQ(read_file(shop / "config.json"), "{not json");

    const std::string content = "{\n    \"Price\" :  5 ,\r\n  \"Items\": [ ]\n}\n";
    Json good = at;
    good["content"] = content;
    EXPECT_EQ(body_ok("write_plugin_config", good), "null");
    EXPECT_EQ(read_file(shop / "config.json"), content);
    EXPECT_EQ(call_ok("read_plugin_config", at), content);

    // A write that fails leaves the old file.
    {
        utils::atomic_write_testing::ScopedHooks faults([](utils::atomic_write_testing::Step step) {
            using utils::atomic_write_testing::Fault;
            return step == utils::atomic_write_testing::Step::WriteTemp
                       ? std::optional<Fault>(Fault{"disk full"})
                       : std::nullopt;
        });
        Json other = at;
        other["content"] = "[1]";
        EXPECT_THAT(error_of("write_plugin_config", other),
                    StartsWith("Failed to write plugin configuration: "));
    }
    EXPECT_EQ(read_file(shop / "config.json"), content);

    // The plugin's folder is never made.
    Json missing = good;
    missing["pluginName"] = "Gone";
    EXPECT_THAT(error_of("write_plugin_config", missing),
                StartsWith("Failed to write plugin configuration: "));
    EXPECT_FALSE(fs::exists(utils::arkapi_plugins_dir(install) / "Gone"));
}

TEST_F(PluginFilesCommands, APluginNameThatIsNoPlainFolderNameTouchesNothing) {
    const fs::path install = server("p-1", "Island");
    const fs::path plugins = utils::arkapi_plugins_dir(install);
    plugin(install, "Shop", "{}");
    // Each name with the folder it would reach if it were joined as it stands.
    const std::pair<std::string, fs::path> names[] = {
        {"../Other", plugins.parent_path() / "Other"},
        {"..", plugins.parent_path()},
        {".", plugins},
        {"", plugins},
        {"a/b", plugins / "a" / "b"},
        {"a\\b", plugins / "a\\b"},
        {"C:\\Shop", plugins / "C:\\Shop"},
        {(root / "abs").string(), root / "abs"},
    };
    for (const auto& [bad, reached] : names) {
        fs::create_directories(reached);
        write_file(reached / "config.json", "{\"kept\":1}");
        write_file(reached / "PluginInfo.json", "{}");
    }
    for (const auto& [bad, reached] : names) {
        const std::pair<const char*, Json> calls[] = {
            {"read_plugin_config", {{"installPath", install.string()}, {"pluginName", bad}}},
            {"write_plugin_config",
             {{"installPath", install.string()}, {"pluginName", bad}, {"content", "{}"}}},
            {"sync_plugin_config",
             {{"sourceInstallPath", install.string()}, {"pluginName", bad}, {"targetProfileUuids", {"p-1"}}}},
            {"get_servers_with_plugin", {{"pluginName", bad}, {"currentProfileUuid", ""}}},
            {"check_plugin_exists_on_servers", {{"pluginName", bad}, {"profileUuids", {"p-1"}}}},
            {"get_servers_with_specific_plugin", {{"pluginName", bad}}},
            {"check_plugin_file_conflicts",
             {{"targetProfileUuids", {"p-1"}}, {"pluginName", bad}, {"fileNames", {"a"}}}},
            {"copy_plugin_files_to_servers",
             {{"targetProfileUuids", {"p-1"}},
              {"pluginName", bad},
              {"sourceFilePaths", Json::array()},
              {"useArkapiExtension", false}}},
        };
        for (const auto& [command, args] : calls)
            EXPECT_EQ(error_of(command, args), "Invalid plugin name: " + bad) << command << " " << bad;
    }
    for (const auto& [bad, reached] : names)
        EXPECT_EQ(read_file(reached / "config.json"), "{\"kept\":1}") << bad;
}

TEST_F(PluginFilesCommands, SyncCopiesTheSourceToEachTargetAndWordsEachFailure) {
    const fs::path source = server("src", "Source");
    const fs::path lacking = server("lacking", "Lacking");
    const fs::path good = server("good", "Good");
    const std::string content = "{ \"Rate\": 2 }\n";
    write_file(plugin(source, "Shop", "{}") / "config.json", content);
    plugin(good, "Shop");
    Json args = {{"sourceInstallPath", source.string()},
                 {"pluginName", "Shop"},
                 {"targetProfileUuids", Json::array()}};
    EXPECT_EQ(body_ok("sync_plugin_config", args), "[0,[]]");

    args["targetProfileUuids"] = {"ghost", "lacking", "good"};
    EXPECT_EQ(call_ok("sync_plugin_config", args),
              pf_json(R"([1,["Profile not found for UUID: ghost","Lacking: Plugin 'Shop' not found"]])"));
    EXPECT_EQ(read_file(utils::plugin_config_path(good, "Shop")), content);
    EXPECT_FALSE(fs::exists(utils::arkapi_plugins_dir(lacking) / "Shop"));

    write_file(utils::plugin_config_path(source, "Shop"), "{");
    EXPECT_THAT(error_of("sync_plugin_config", args), StartsWith("Source configuration has invalid JSON: "));
    EXPECT_EQ(read_file(utils::plugin_config_path(good, "Shop")), content);
    args["sourceInstallPath"] = lacking.string();
    EXPECT_EQ(error_of("sync_plugin_config", args), "Source plugin configuration file not found");
}

TEST_F(PluginFilesCommands, OtherServersWithThePluginNeedItsDescriptionFile) {
    const fs::path own = server("own", "Own");
    const fs::path carrying = server("carrying", "Carrying");
    const fs::path bare = server("bare", "Bare");
    plugin(own, "Shop", "{}");
    plugin(carrying, "Shop", "{}");
    plugin(bare, "Shop");
    EXPECT_EQ(call_ok("get_servers_with_plugin", {{"pluginName", "Shop"}, {"currentProfileUuid", "own"}}),
              Json::array({Json::array({"carrying", "Carrying", carrying.string()})}));
}

TEST_F(PluginFilesCommands, RunningCheckFollowsTheGameServerProcess) {
    FakeArkServer game("plugin-files-srv");
    const std::string tracking = database::new_tracking_id();
    add_profile("run", "Runner", game.install_path(), tracking);
    EXPECT_EQ(call_ok("is_server_running_for_profile", {{"profileUuid", "run"}}), false);
    game.start({"TheIsland_WP?listen", "-NoBattlEye", "-as" + tracking});
    EXPECT_EQ(call_ok("is_server_running_for_profile", {{"profileUuid", "run"}}), true);
    game.stop();
    EXPECT_EQ(call_ok("is_server_running_for_profile", {{"profileUuid", "run"}}), false);
    EXPECT_EQ(error_of("is_server_running_for_profile", {{"profileUuid", "ghost"}}),
              "Profile with UUID ghost not found");
}

TEST_F(PluginFilesCommands, OnlyAnExistingFolderIsHandedToTheFileManager) {
    const fs::path log = root / "opened.txt";
    test::ScopedEnv path("PATH", std::string(VAM_SOURCE_DIR) + "/tests/fakes/file_manager:" +
                                     platform::get_env("PATH").value_or("/usr/bin:/bin"));
    test::ScopedEnv logged("VAM_FILE_MANAGER_LOG", log.string());
    const fs::path folder = root / "a b & c";
    fs::create_directories(folder);
    write_file(root / "file.txt", "x");
    for (const fs::path& p : {root / "file.txt", root / "missing"})
        EXPECT_EQ(error_of("open_plugin_folder", {{"folderPath", p.string()}}),
                  "Failed to open folder: not a folder: " + p.string());
    EXPECT_EQ(body_ok("open_plugin_folder", {{"folderPath", folder.string()}}), "null");
    EXPECT_TRUE(eventually([&] { return !read_file(log).empty(); }));
    EXPECT_EQ(read_file(log), folder.string() + "\n");
}

TEST_F(PluginFilesCommands, ServersWithTheFrameworkSortedByLowerCasedName) {
    const fs::path upper = server("u-1", "beta");
    server("u-2", "Alpha");
    server("u-3", "alpha");
    server("u-4", "Loader only", true, false);
    server("u-5", "Library only", false, true);
    write_file(utils::win64_dir(upper) / "logs" / "ArkApi_1.log", "[API][info] ARK:SA Api V1.19 loaded\n");
    status->register_server("track-u-2", "Alpha", std::nullopt);
    ASSERT_TRUE(status->update_status("track-u-2", ServerStatus::Updating).ok());

    const Json listed = call_ok("get_servers_with_arkapi", Json::object());
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    EXPECT_EQ(listed[0]["profile_uuid"], "u-2");
    EXPECT_EQ(listed[1]["profile_uuid"], "u-3");
    EXPECT_EQ(listed[2]["profile_uuid"], "u-1");
    EXPECT_EQ(listed[0]["server_status"], "Updating");
    EXPECT_EQ(listed[1]["server_status"], "Offline");
    EXPECT_EQ(listed[2]["arkapi_version"], "1.19");
    EXPECT_TRUE(listed[1]["arkapi_version"].is_null());
    EXPECT_THAT(body_ok("get_servers_with_arkapi", Json::object()),
                StartsWith(R"([{"profile_uuid":"u-2","profile_name":"Alpha","install_path":)"));
}

TEST_F(PluginFilesCommands, PresenceGivesTheVersionWhenItCanBeRead) {
    const fs::path a = server("a", "A");
    const fs::path b = server("b", "B");
    const fs::path c = server("c", "C");
    const fs::path d = server("d", "D");
    plugin(a, "Shop", R"({"Version":2})");
    plugin(b, "Shop", R"({"Version":true})");
    write_file(utils::arkapi_plugins_dir(d) / "Shop", "a plain file");
    (void)c;
    const Json found = call_ok("check_plugin_exists_on_servers",
                               {{"pluginName", "Shop"}, {"profileUuids", {"a", "ghost", "b", "c", "d"}}});
    EXPECT_EQ(found, pf_json(R"([
        {"profile_uuid":"a","profile_name":"A","exists":true,"existing_version":"2"},
        {"profile_uuid":"b","profile_name":"B","exists":true,"existing_version":null},
        {"profile_uuid":"c","profile_name":"C","exists":false,"existing_version":null},
        {"profile_uuid":"d","profile_name":"D","exists":true,"existing_version":null}])"));
}

TEST_F(PluginFilesCommands, PluginsAcrossServersAreCountedByExactFolderName) {
    const fs::path one = server("s-1", "One");
    const fs::path two = server("s-2", "Two");
    const fs::path three = server("s-3", "Three");
    const fs::path off = server("s-4", "No library", true, false);
    plugin(one, "MyPlugin", R"({"FullName":"My Plugin"})");
    plugin(two, "MyPlugin", R"({"FullName":"My Plugin"})");
    plugin(three, "myplugin");
    plugin(three, "Broken", "{");
    plugin(off, "MyPlugin");
    write_file(utils::arkapi_plugins_dir(three) / "loose.dll", "x");
    const Json all = call_ok("get_all_plugins_across_servers", Json::object());
    EXPECT_THAT(
        all, UnorderedElementsAre(pf_json(R"({"name":"MyPlugin","full_name":"My Plugin","server_count":2})"),
                                  pf_json(R"({"name":"myplugin","full_name":"myplugin","server_count":1})")));
}

TEST_F(PluginFilesCommands, ServersWithOnePluginNameTheirVersionAndLibrary) {
    const fs::path one = server("s-1", "beta");
    const fs::path two = server("s-2", "Alpha");
    const fs::path three = server("s-3", "gamma");
    write_file(plugin(one, "Shop", R"({"Version":1.0})") / "Beta.dll", "x");
    write_file(utils::arkapi_plugins_dir(one) / "Shop" / "alpha.DLL", "x");
    fs::create_directories(utils::arkapi_plugins_dir(one) / "Shop" / "aaa.dll");
    write_file(plugin(two, "Shop", "{") / "readme.txt", "x");
    status->register_server("track-s-1", "beta", std::nullopt);
    ASSERT_TRUE(status->update_status("track-s-1", ServerStatus::Updating).ok());
    (void)three;
    EXPECT_EQ(call_ok("get_servers_with_specific_plugin", {{"pluginName", "Shop"}}), pf_json(R"([
        {"profile_uuid":"s-2","profile_name":"Alpha","install_path":)" + Json(two.string()).dump() +
                                                                                             R"(,
         "server_status":"Offline","plugin_version":"Unknown","plugin_dll_name":null},
        {"profile_uuid":"s-1","profile_name":"beta","install_path":)" + Json(one.string()).dump() +
                                                                                             R"(,
         "server_status":"Updating","plugin_version":"1","plugin_dll_name":"alpha"}])"));
}

TEST_F(PluginFilesCommands, ConflictsNameEveryFileOfEveryKnownTarget) {
    const fs::path one = server("s-1", "One");
    server("s-2", "Two");
    write_file(plugin(one, "Shop") / "X.dll", "old");
    const Json pairs =
        call_ok("check_plugin_file_conflicts", {{"targetProfileUuids", {"s-1", "ghost", "s-2"}},
                                                {"pluginName", "Shop"},
                                                {"fileNames", {"X.dll", "X.pdb"}}});
    EXPECT_EQ(pairs, pf_json(R"([
        {"profile_uuid":"s-1","profile_name":"One","file_name":"X.dll","will_overwrite":true},
        {"profile_uuid":"s-1","profile_name":"One","file_name":"X.pdb","will_overwrite":false},
        {"profile_uuid":"s-2","profile_name":"Two","file_name":"X.dll","will_overwrite":false},
        {"profile_uuid":"s-2","profile_name":"Two","file_name":"X.pdb","will_overwrite":false}])"));
    EXPECT_EQ(error_of("check_plugin_file_conflicts", {{"targetProfileUuids", {"s-1"}},
                                                       {"pluginName", "Shop"},
                                                       {"fileNames", {"X.dll", "../x.dll"}}}),
              "Invalid file name: ../x.dll");
}

TEST_F(PluginFilesCommands, CopyWritesEachFileAndStopsAServerAtItsFirstFailure) {
    const fs::path one = server("s-1", "One");
    const fs::path two = server("s-2", "Two");
    const fs::path files = root / "new";
    for (const char* name : {"X.dll", "X.pdb", "a.txt", "c.txt"})
        write_file(files / name, std::string("new ") + name);
    auto copy = [&](Json uuids, Json sources, bool extension) {
        return call_ok("copy_plugin_files_to_servers", {{"targetProfileUuids", uuids},
                                                        {"pluginName", "Shop"},
                                                        {"sourceFilePaths", sources},
                                                        {"useArkapiExtension", extension}});
    };
    const fs::path shop_one = utils::arkapi_plugins_dir(one) / "Shop";
    EXPECT_EQ(copy({"s-1", "ghost"}, {(files / "X.dll").string(), (files / "X.pdb").string()}, true),
              pf_json(R"([
        {"profile_uuid":"s-1","profile_name":"One","success":true,"error":null,"files_copied":["X.dll.arkapi","X.pdb"]},
        {"profile_uuid":"ghost","profile_name":"Unknown","success":false,"error":"Profile not found: ghost","files_copied":[]}])"));
    EXPECT_EQ(read_file(shop_one / "X.dll.arkapi"), "new X.dll");
    EXPECT_FALSE(fs::exists(shop_one / "X.dll"));

    const Json failed = copy(
        {"s-2", "s-1"},
        {(files / "a.txt").string(), (files / "missing.txt").string(), (files / "c.txt").string()}, false);
    ASSERT_EQ(failed.size(), 2u);
    for (const auto& r : failed) {
        EXPECT_EQ(r["success"], false);
        EXPECT_EQ(r["files_copied"], Json::array({"a.txt"}));
        EXPECT_THAT(r["error"].get<std::string>(), StartsWith("Failed to copy 'missing.txt': "));
    }
    EXPECT_TRUE(fs::exists(utils::arkapi_plugins_dir(two) / "Shop" / "a.txt"));
    EXPECT_FALSE(fs::exists(utils::arkapi_plugins_dir(two) / "Shop" / "c.txt"));

    EXPECT_EQ(error_of("copy_plugin_files_to_servers",
                       {{"targetProfileUuids", {"s-1"}},
                        {"pluginName", "Fresh"},
                        {"sourceFilePaths", {(files / "X.pdb").string(), "../x.dll"}},
                        {"useArkapiExtension", false}}),
              "Invalid file name: ../x.dll");
    EXPECT_FALSE(fs::exists(utils::arkapi_plugins_dir(one) / "Fresh"));
    EXPECT_EQ(copy({"s-1"}, Json::array(), false)[0]["success"], true);
    EXPECT_TRUE(fs::is_directory(shop_one));

    EXPECT_EQ(call_ok("get_file_stat", {{"path", (files / "a.txt").string()}}), pf_json(R"({"size":9})"));
    EXPECT_THAT(error_of("get_file_stat", {{"path", (files / "gone").string()}}),
                StartsWith("Failed to get file metadata: "));
}

TEST_F(PluginFilesCommands, AnUnusableDatabaseLockIsWorded) {
    const fs::path one = server("s-1", "One");
    write_file(plugin(one, "Shop", "{}") / "config.json", "{}");
    db->poison_for_test();
    const std::pair<const char*, Json> calls[] = {
        {"sync_plugin_config",
         {{"sourceInstallPath", one.string()}, {"pluginName", "Shop"}, {"targetProfileUuids", {"s-1"}}}},
        {"get_servers_with_plugin", {{"pluginName", "Shop"}, {"currentProfileUuid", ""}}},
        {"is_server_running_for_profile", {{"profileUuid", "s-1"}}},
        {"get_servers_with_arkapi", Json::object()},
        {"check_plugin_exists_on_servers", {{"pluginName", "Shop"}, {"profileUuids", {"s-1"}}}},
        {"get_all_plugins_across_servers", Json::object()},
        {"get_servers_with_specific_plugin", {{"pluginName", "Shop"}}},
    };
    for (const auto& [command, args] : calls)
        EXPECT_EQ(error_of(command, args), "Database lock error: poisoned lock: another task failed inside")
            << command;
}

}  // namespace
}  // namespace vam::testing
