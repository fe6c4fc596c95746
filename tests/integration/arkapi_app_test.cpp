// The plugin framework and the broadcast choice in the running application, over its page server
// the way the pages call them, with the release service on loopback.
#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "../support/zip_builder.hpp"
#include "services/github_release.hpp"
#include "utils/install_paths.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttp;

// Each test gets its own release stub, installation folder and application process. SetUp seeds
// the database file before the process starts, the test then speaks to the process through
// `calls`, and TearDown ends it unless the test has already killed it.
class ArkApiApp : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            // The connection lives only in this inner block, so the test's handle on the database
            // file is gone before the application opens it.
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            // The release address is a setting, so pointing it at the stub keeps lookups on
            // loopback. INSERT OR REPLACE works whether or not the key already has a row.
            test::exec(*conn, std::string("INSERT OR REPLACE INTO settings (key, value) VALUES ('") +
                                  kGithubApiBaseSetting + "', '" + stub.base() + "')");
            // The profile's install path is the same temporary folder that the tests pass as
            // `installPath`, so commands that take a profile uuid and commands that take a path
            // end up at the same files.
            test::exec(
                *conn,
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p-1', 'Island', '" +
                    install.str() + "', 't-1')");
        }
        // Port 0 leaves the choice of a free port to the system, so the address has to be read
        // back from `ui_url()`. An empty one means that there is nothing to call.
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp stops the test, so the output of a failed
        // launch is reported here too.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (!running) return;
        EXPECT_TRUE(app.terminate().ok());
        // The process must be gone before the members are destroyed, since it may still use the
        // installation folder and the stub.
        app.wait_exit();
    }

    // Members are destroyed in reverse order: `calls` goes before the `app` it was built on, and
    // the stub and the installation folder outlive both.
    LoopbackHttp stub{404};
    TempDir install{"arkapi-app"};
    RunningApp app;
    bool running = true;  // false once a test has killed it
    test::AppCalls calls{app};
};

// One installation passes through install, status, damage and removal, so the steps depend on
// their order.
TEST_F(ArkApiApp, InstallStatusRemovalAndSettings) {
    const std::string path = "/repos/ArkServerApi/AsaApi/releases/latest";
    // A 403 from the release service is reported as the rate limit. In the text returned by
    // `call`, a command's failure starts with "ERR ".
    stub.set(path, {403, "{}"});
    EXPECT_EQ(calls.call("get_latest_arkapi_release"),
              "ERR GitHub API rate limit exceeded. Please try again later.");

    // Only the third asset qualifies: the first is no archive and the second ends in upper-case
    // ".ZIP". The download checked further down is therefore "/AsaApi_1.2.zip".
    const Json release = {
        {"tag_name", "v1.19"},
        {"assets",
         {{{"name", "notes.txt"}, {"browser_download_url", stub.url("/notes.txt")}},
          {{"name", "AsaApi.ZIP"}, {"browser_download_url", stub.url("/upper.zip")}},
          {{"name", "AsaApi_1.2.zip"}, {"browser_download_url", stub.url("/AsaApi_1.2.zip")}}}}};
    stub.set(path, {200, release.dump()});
    // The archive holds the two files that the status check looks for, a log with a version line,
    // and three entries whose names point out of the folder in Unix or Windows spelling.
    stub.set("/AsaApi_1.2.zip", {200, ZipBuilder()
                                          .add("AsaApiLoader.exe", "loader")
                                          .add("ArkApi/AsaApi.dll", "framework")
                                          .add("logs/ArkApi_1.log", "[API][info] ARK:SA Api V1.19 loaded\n")
                                          .add("../evil", "x")
                                          .add("..\\evil", "x")
                                          .add("C:\\x", "x")
                                          .build()});
    const Json at = {{"installPath", install.str()}};
    EXPECT_EQ(
        calls.call("install_arkapi", {{"installPath", install.str()}, {"preservePlugins", Json::array()}}),
        "null");
    // `at(0)` throws when nothing was requested, so this line also proves that the download came
    // from the stub.
    EXPECT_EQ(stub.requests_to("/AsaApi_1.2.zip").at(0).headers.at("user-agent"), "VUR-Iruvez-Orizari");
    const fs::path win64 = utils::win64_dir(install.path());
    // The version is taken from the unpacked log line "Api V1.19 loaded", not from the release
    // tag.
    EXPECT_EQ(calls.call("check_arkapi_status", at),
              R"({"is_installed":true,"version":"1.19","install_path":)" + Json(win64.string()).dump() + "}");
    EXPECT_FALSE(fs::exists(install.path().parent_path() / "evil"));
    // A backslash is an ordinary character in file names here, so an entry written without a check
    // would show up under this literal name inside Win64.
    EXPECT_FALSE(fs::exists(win64 / "C:\\x"));

    // Removing one of the two files is enough to count as not installed, although the loader is
    // still there. The uninstall that follows must still clear such a half installation.
    fs::remove(win64 / "ArkApi" / "AsaApi.dll");
    EXPECT_EQ(calls.call_json("check_arkapi_status", at)["is_installed"], false);
    EXPECT_EQ(calls.call("uninstall_arkapi", {{"installPath", install.str()}, {"deletePlugins", true}}),
              "null");
    EXPECT_FALSE(fs::exists(win64 / "AsaApiLoader.exe"));

    // The first call creates the row and the second must find it: an equal id shows that no second
    // row was made.
    const Json first = calls.call_json("get_or_create_arkapi_settings", {{"profileUuid", "p-1"}});
    EXPECT_EQ(calls.call_json("get_or_create_arkapi_settings", {{"profileUuid", "p-1"}})["id"], first["id"]);
    // Updating does not create settings: a profile without a row is an error.
    EXPECT_EQ(calls.call("update_arkapi_settings",
                         {{"profileUuid", "nobody"}, {"request", {{"use_broadcast_command", true}}}}),
              "ERR Failed to update ArkAPI settings: Query returned no rows");
}

// The plugin commands with the shared objects they take being the application's own.
TEST_F(ArkApiApp, PluginsListedCheckedAndCopiedOverThePageServer) {
    const fs::path win64 = utils::win64_dir(install.path());
    write_file(win64 / "AsaApiLoader.exe", "loader");
    write_file(win64 / "ArkApi" / "AsaApi.dll", "framework");
    // The version is a JSON number here, and 2.10 is the same number as 2.1, so the trailing zero
    // cannot survive into the listed text.
    write_file(utils::arkapi_plugins_dir(install.path()) / "Shop" / "PluginInfo.json", R"({"Version":2.10})");
    EXPECT_EQ(calls.call_json("get_arkapi_plugins", {{"installPath", install.str()}})[0]["version"], "2.1");
    // Joined to the plugins folder, this name would lead to `ArkApi/Other`, beside the plugins
    // instead of among them.
    EXPECT_EQ(calls.call("write_plugin_config",
                         {{"installPath", install.str()}, {"pluginName", "../Other"}, {"content", "{}"}}),
              "ERR Invalid plugin name: ../Other");
    const Json servers = calls.call_json("get_servers_with_arkapi");
    ASSERT_EQ(servers.size(), 1u) << servers.dump();
    EXPECT_EQ(servers[0]["server_status"], "Offline");
    EXPECT_EQ(
        calls.call_json("get_servers_with_specific_plugin", {{"pluginName", "Shop"}})[0]["plugin_version"],
        "2.1");
    write_file(install.path() / "X.dll", "new");
    const Json copied =
        calls.call_json("copy_plugin_files_to_servers", {{"targetProfileUuids", {"p-1"}},
                                                         {"pluginName", "Shop"},
                                                         {"sourceFilePaths", {install.file("X.dll")}},
                                                         {"useArkapiExtension", true}});
    // The extension is added after the full file name, so X.dll becomes X.dll.arkapi and does not
    // lose its ".dll".
    EXPECT_EQ(copied[0]["files_copied"], Json::array({"X.dll.arkapi"}));
    EXPECT_EQ(calls.call_json("is_server_running_for_profile", {{"profileUuid", "p-1"}}), false);
}

// The temporary folder ties the steps together: unpacking returns its path, installing reads from
// it, and cleaning up removes it as a separate step at the end.
TEST_F(ArkApiApp, APluginPackageUnpackedInstalledAndRemovedOverThePageServer) {
    const fs::path win64 = utils::win64_dir(install.path());
    write_file(win64 / "AsaApiLoader.exe", "loader");
    write_file(win64 / "ArkApi" / "AsaApi.dll", "framework");
    const std::string package = install.file("package.zip");
    write_file(package, ZipBuilder()
                            .dir("MyPlugin/")
                            .add("MyPlugin/MyPlugin.dll", "library")
                            .add("MyPlugin/PluginInfo.json", R"({"FullName":"Mine"})")
                            .add("MyPlugin/config.json", "{}")
                            .add("../evil.dll", "x")
                            .build());
    const Json unpacked = calls.call_json("extract_plugin_zip_to_temp", {{"zipPath", package}});
    // The archive is called package.zip, so this name comes from what is inside it.
    EXPECT_EQ(unpacked["suggested_folder_name"], "MyPlugin");
    // Five entries were added, but the directory entry is not counted and "../evil.dll" is left
    // out, which leaves three files.
    EXPECT_EQ(unpacked["files"].size(), 3u);
    EXPECT_EQ(unpacked["plugin_info"]["full_name"], "Mine");
    const std::string temp = unpacked["temp_path"];

    // The package keeps its files under "MyPlugin/", which the parent folder arguments state. The
    // excluded name is given without that folder: "config.json" stands for "MyPlugin/config.json".
    const Json installed = calls.call_json("install_plugin_to_servers", {{"tempPath", temp},
                                                                         {"pluginFolderName", "MyPlugin"},
                                                                         {"hasParentFolder", true},
                                                                         {"parentFolderName", "MyPlugin"},
                                                                         {"profileUuids", {"p-1"}},
                                                                         {"serversToSkip", Json::array()},
                                                                         {"excludedFiles", {"config.json"}},
                                                                         {"loadPluginIfOnline", true}});
    EXPECT_EQ(installed[0]["success"], true) << installed.dump();
    const fs::path folder = utils::arkapi_plugins_dir(install.path()) / "MyPlugin";
    EXPECT_EQ(read_file(folder / "MyPlugin.dll"), "library");
    EXPECT_FALSE(fs::exists(folder / "config.json"));

    const Json removed = calls.call_json(
        "remove_plugin_from_servers",
        {{"pluginName", "MyPlugin"}, {"targetProfileUuids", {"p-1"}}, {"saveWorldBeforeUnload", false}});
    EXPECT_EQ(removed[0]["removed"], true) << removed.dump();
    EXPECT_FALSE(fs::exists(folder));
    // An empty name joined to the plugins folder would mean the plugins folder itself, so it must
    // be refused before anything is removed.
    EXPECT_EQ(
        calls.call("remove_plugin_from_servers",
                   {{"pluginName", ""}, {"targetProfileUuids", {"p-1"}}, {"saveWorldBeforeUnload", false}}),
        "ERR Invalid plugin name: ");

    EXPECT_EQ(calls.call_json("cleanup_temp_extraction", {{"tempPath", temp}}), nullptr);
    EXPECT_FALSE(fs::exists(temp));
    // Cleaning up accepts an extraction folder only. Its parent is refused by name and must still
    // exist afterwards.
    const std::string parent = fs::path(temp).parent_path().string();
    EXPECT_EQ(calls.call("cleanup_temp_extraction", {{"tempPath", parent}}),
              "ERR Not a plugin extraction folder: " + parent);
    EXPECT_TRUE(fs::exists(parent));
}

// The application is killed while an install copies a plugin over an older copy: the next launch
// leaves one whole plugin under its name and nothing beside it; a staging folder is never listed,
// and the next install removes one.
TEST_F(ArkApiApp, APluginInstallKilledHalfWayLeavesOneWholePluginAfterTheNextLaunch) {
    const fs::path win64 = utils::win64_dir(install.path());
    write_file(win64 / "AsaApiLoader.exe", "loader");
    write_file(win64 / "ArkApi" / "AsaApi.dll", "framework");
    const fs::path plugins = utils::arkapi_plugins_dir(install.path());
    write_file(plugins / "MyPlugin" / "PluginInfo.json", R"({"Version":"1"})");
    write_file(plugins / "MyPlugin" / "MyPlugin.dll", "old library");
    // Enough files that the copy is still under way when its folder is seen.
    ZipBuilder zip;
    // The old and the new library differ in content, so the file found after the kill shows which
    // copy won. The loop below adds 4000 files of 2048 bytes, about 8 MB.
    zip.add("MyPlugin/PluginInfo.json", R"({"Version":"2"})").add("MyPlugin/MyPlugin.dll", "new library");
    for (int i = 0; i < 4000; ++i)
        zip.add("MyPlugin/data/" + std::to_string(i) + ".txt", std::string(2048, 'd'));
    write_file(install.file("package.zip"), zip.build());
    // Unpacking finishes before the kill, so the install is the only operation that gets
    // interrupted.
    const Json unpacked =
        calls.call_json("extract_plugin_zip_to_temp", {{"zipPath", install.file("package.zip")}});
    const Json request = {{"tempPath", unpacked["temp_path"]}, {"pluginFolderName", "MyPlugin"},
                          {"hasParentFolder", true},           {"parentFolderName", "MyPlugin"},
                          {"profileUuids", {"p-1"}},           {"serversToSkip", Json::array()},
                          {"excludedFiles", Json::array()},    {"loadPluginIfOnline", false}};
    // Names in the plugins folder that start with a dot are the staging folders. The application
    // changes this folder while it is being read, so the error-code overloads are used: a failed
    // step ends the loop instead of throwing.
    auto staged = [&] {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().front() == '.') out.push_back(it->path().filename().string());
        return out;
    };
    // The call blocks until the install ends, so it needs a thread of its own. It refers to
    // locals, which is why `pending` is waited for after the kill.
    auto pending = std::async(std::launch::async,
                              [&] { return app.invoke("install_plugin_to_servers", json_write(request)); });
    ASSERT_TRUE(eventually([&] { return !staged().empty(); }, std::chrono::seconds(60)));
    // SIGKILL cannot be caught, so the application gets no chance to tidy up.
    ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
    // This is set before the next assertion can leave the test, so TearDown does not try to
    // terminate a dead process.
    running = false;
    app.wait_exit();
    pending.wait();
    // If the install had finished before the signal, no staging folder would be left and the
    // checks below would prove nothing.
    ASSERT_FALSE(staged().empty());

    RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.out() << again.err();
    test::AppCalls calls_again{again};
    // The leftover may still be on its way out when the address is known, so this polls instead of
    // looking once.
    EXPECT_TRUE(eventually([&] { return staged().empty(); })) << ::testing::PrintToString(staged());
    const auto library = read_file(plugins / "MyPlugin" / "MyPlugin.dll");
    // The kill may fall on either side of the swap, so both contents are right. A missing or
    // partly written library is not.
    EXPECT_TRUE(library == "old library" || library == "new library") << library;
    Json listed = calls_again.call_json("get_arkapi_plugins", {{"installPath", install.str()}});
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["name"], "MyPlugin");

    // One left while this instance runs (as if by another): not listed, and the next install takes it.
    write_file(plugins / ".MyPlugin.installing-0123" / "PluginInfo.json", R"({"Version":"9"})");
    listed = calls_again.call_json("get_arkapi_plugins", {{"installPath", install.str()}});
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(calls_again.call_json("get_all_plugins_across_servers").dump().find("installing"),
              std::string::npos);
    write_file(install.file("small.zip"), ZipBuilder().add("MyPlugin/MyPlugin.dll", "third library").build());
    const Json small =
        calls_again.call_json("extract_plugin_zip_to_temp", {{"zipPath", install.file("small.zip")}});
    Json again_request = request;
    // The second package was unpacked to a folder of its own; the rest of the request is reused as
    // it was.
    again_request["tempPath"] = small["temp_path"];
    const Json installed = calls_again.call_json("install_plugin_to_servers", again_request);
    EXPECT_EQ(installed[0]["success"], true) << installed.dump();
    EXPECT_EQ(read_file(plugins / "MyPlugin" / "MyPlugin.dll"), "third library");
    EXPECT_TRUE(staged().empty()) << ::testing::PrintToString(staged());
    // TearDown only looks after `app`, so this second process has to be ended here.
    EXPECT_TRUE(again.terminate().ok());
    again.wait_exit();
}

}  // namespace
}  // namespace vam::testing
