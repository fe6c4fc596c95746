// Plugin packages as the installer page drives them, through the router: real ZIP files unpacked
// into a temporary folder of the test's own, real installation folders, real profiles in SQLite,
// and fake game servers as real processes that answer the load, unload and save commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "../support/profile_test_support.hpp"
#include "../support/zip_builder.hpp"
#include "markers/server_state.hpp"
#include "rcon_fixture.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every file below a folder with its content, links as "-> target": equal trees compare equal.
std::map<std::string, std::string> pkg_tree(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: the walk ends
    // and the map holds what was read so far, so a folder that does not exist compares equal to an
    // empty one.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), folder).generic_string();
        // Asked before is_directory, which follows links: a link to a folder would otherwise be
        // recorded as a real folder. The walk does not descend into linked folders, so only the
        // target's path is kept.
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel + "/"] = "";
        else
            out[rel] = read_file(it->path());
    }
    return out;
}

// Sorted names of the direct children, since directory iteration has no fixed order. A missing
// folder gives an empty list.
std::vector<std::string> pkg_names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Shared ground for the plugin commands: a private temporary folder, a status service whose states
// the tests set by hand, and builders for packages, installations and command arguments. Tests
// usually unpack a package first and hand the returned temp_path on to the install or clean-up
// command.
class PluginPackages : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        // The folder has to exist before TMPDIR names it. Extraction folders are expected directly
        // below it, which lets a test list everything an extraction left behind.
        fs::create_directories(tmp);
        tmpdir = std::make_unique<test::ScopedEnv>("TMPDIR", tmp.string());
        status = std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr);
        // An hour outlasts any test here, so the states given through set_status are the ones the
        // commands meet. It is set before the service is handed to the application state.
        status->first_detection_delay = std::chrono::hours(1);
        state->manage<ServerStatusService>(status);
    }
    void TearDown() override {
        // TMPDIR is given back before the base fixture shuts down, and well before root, the
        // folder it points into, is destroyed with the other members.
        tmpdir.reset();
        RconFixture::TearDown();
    }

    // Archives are written to root and not to tmp, so a listing of tmp shows extraction folders
    // alone.
    fs::path zip(const std::string& name, const ZipBuilder& b) {
        const fs::path p = root / name;
        write_file(p, b.build());
        return p;
    }
    Json extract(const fs::path& package) {
        return call_ok("extract_plugin_zip_to_temp", {{"zipPath", package.string()}});
    }

    // A profile whose installation carries the plugin framework; `install` defaults to a new folder.
    fs::path server(const std::string& uuid, const std::string& name, fs::path install = {}) {
        // A test with a fake game server passes that server's own installation folder, so that the
        // profile and the running process share one installation; the others get a folder named
        // after the uuid.
        if (install.empty()) install = root / uuid;
        const fs::path win64 = utils::win64_dir(install);
        fs::create_directories(win64 / "ArkApi" / "Plugins");
        write_file(win64 / "AsaApiLoader.exe", "loader");
        write_file(win64 / "ArkApi" / "AsaApi.dll", "framework");
        // The "track-" plus uuid form is the key that set_status uses again; both places must
        // build it the same way.
        add_profile(uuid, name, install.string(), "track-" + uuid);
        return install;
    }
    // Needs no profile of its own to exist yet, only the same uuid as in server(). A server never
    // given a status here is reported as Offline. The ASSERT leaves only this helper, so a failed
    // update marks the test as failed but does not stop it.
    void set_status(const std::string& uuid, ServerStatus s) {
        status->register_server("track-" + uuid, uuid, std::nullopt);
        ASSERT_TRUE(status->update_status("track-" + uuid, s).ok());
    }
    // Only builds the path; nothing is created, so it also serves to check that a plugin is
    // absent.
    static fs::path plugin_dir(const fs::path& install, const std::string& name = "MyPlugin") {
        return utils::arkapi_plugins_dir(install) / name;
    }

    // Arguments that match unpacked_plugin(), with nothing skipped or excluded. There is no
    // "loadCommand" key, so for an online server the command has to be derived from the copied
    // libraries; tests change single keys from here.
    Json install_args(const std::string& temp, Json uuids) {
        return {{"tempPath", temp},
                {"pluginFolderName", "MyPlugin"},
                {"hasParentFolder", true},
                {"parentFolderName", "MyPlugin"},
                {"profileUuids", std::move(uuids)},
                {"serversToSkip", Json::array()},
                {"excludedFiles", Json::array()},
                {"loadPluginIfOnline", true}};
    }
    // The blanks around the unload command are deliberate: the fake server must receive
    // "plugins.unload MyPlugin" without them.
    Json remove_args(Json uuids, bool save = false) {
        return {{"pluginName", "MyPlugin"},
                {"targetProfileUuids", std::move(uuids)},
                {"unloadCommand", "  plugins.unload MyPlugin "},
                {"saveWorldBeforeUnload", save}};
    }

    // The package of the installer's usual case: one top folder with two libraries, its
    // configuration and a data folder.
    std::string unpacked_plugin() {
        // The content is chosen for the tests that follow: a suffix in capitals, a Zstd entry
        // beside the default method, and config.json at two depths, so that an exclusion by path
        // can be told from one by bare file name.
        ZipBuilder b;
        b.dir("MyPlugin/")
            .add("MyPlugin/MyPlugin.dll", "main library")
            .add("MyPlugin/Extra.DLL", "extra library", ZipBuilder::Zstd)
            .add("MyPlugin/config.json", "{\"new\":true}")
            .add("MyPlugin/data/items.json", "[1]")
            .add("MyPlugin/sub/config.json", "{\"nested\":1}");
        return extract(zip("plugin.zip", b))["temp_path"];
    }

    TempDir root{"plugin-packages"};
    fs::path tmp = root / "tmp";
    std::unique_ptr<test::ScopedEnv> tmpdir;
    std::shared_ptr<ServerStatusService> status;
};

TEST_F(PluginPackages, AWrappedPackageIsDescribedAndHostileEntriesAreLeftOut) {
    ZipBuilder b;
    b.dir("MyPlugin/")
        .add("MyPlugin/MyPlugin.dll", "MZ library")
        .add("MyPlugin/PluginInfo.json", R"({"FullName":"My Plugin","Version":3,"MinApiVersion":"1.0.3"})")
        .add("../evil.dll", "x")
        .add("C:/evil.dll", "x")
        .add("..\\evil.dll", "x")
        .link("MyPlugin/passwd", "/etc/passwd")
        .add("MyPlugin/config.json", "{}", ZipBuilder::Zstd);
    // The raw body is kept as well as the parsed value, because the order of the keys is compared
    // too, which a parsed object would not show.
    const std::string body = body_ok("extract_plugin_zip_to_temp", {{"zipPath", zip("p.zip", b).string()}});
    const Json got = *json_parse_value(body);
    const fs::path folder = got["temp_path"].get<std::string>();

    EXPECT_EQ(folder.parent_path(), tmp);
    EXPECT_THAT(folder.filename().string(), StartsWith("arkapi_plugin_"));
    // The prefix has 14 characters, so the whole name has 50. The clean-up command checks the name
    // as well, as a shorter one is refused in a later test.
    EXPECT_EQ(folder.filename().string().size(), std::string("arkapi_plugin_").size() + 36);
    // The left-out entries do not count as top-level names, otherwise "MyPlugin" would no longer
    // be the single parent. The size is that of the unpacked content: "MZ library" has 10 bytes.
    EXPECT_THAT(body, HasSubstr(R"(,"has_parent_folder":true,"parent_folder_name":"MyPlugin",)"
                                R"("suggested_folder_name":"MyPlugin","files":[{"name":"MyPlugin.dll",)"
                                R"("relative_path":"MyPlugin/MyPlugin.dll","is_dll":true,"size":10},)"));
    // A numeric version is passed on as text, 3 becoming "3", and the missing description gets its
    // fallback text.
    EXPECT_THAT(
        body, HasSubstr(R"("plugin_info":{"full_name":"My Plugin","description":"No description available",)"
                        R"("version":"3","min_api_version":"1.0.3"}})"));
    // Five of the nine entries are not listed: the folder entry, the three outside paths and the
    // link. The rest keep the archive's order, so config.json is at index 2.
    ASSERT_EQ(got["files"].size(), 3u);
    EXPECT_EQ(got["files"][2]["relative_path"], "MyPlugin/config.json");

    // Only the three files were written; nothing left the folder, no link was made.
    EXPECT_EQ(pkg_tree(folder),
              (std::map<std::string, std::string>{
                  {"MyPlugin/", ""},
                  {"MyPlugin/MyPlugin.dll", "MZ library"},
                  {"MyPlugin/PluginInfo.json", read_file(folder / "MyPlugin/PluginInfo.json")},
                  {"MyPlugin/config.json", "{}"}}));
    EXPECT_EQ(pkg_names(tmp), std::vector<std::string>{folder.filename().string()});
    // Climbing one level from the extraction folder would reach tmp, and two levels would reach
    // root; both are checked.
    EXPECT_FALSE(fs::exists(root / "evil.dll"));
    EXPECT_FALSE(fs::exists(tmp / "evil.dll"));
}

// How the wrapped flag, the parent name and the suggested name depend on the entries of an
// archive, one small archive per row.
TEST_F(PluginPackages, TopFolderAndSuggestedNameFollowTheArchive) {
    struct Case {
        std::vector<std::string> entries;  // a trailing "/" makes a folder entry
        bool wrapped;
        Json parent, suggested;
    };
    // A parent is reported only when all accepted entries share one top folder: "readme.txt"
    // beside "MyPlugin/" ends that. The suggestion comes from the first library in archive order,
    // so Zeta wins over Alpha. The suffixes ".dll" and ".DLL" are cut, repeatedly for "a.dll.dll",
    // while "Plugin.Dll" counts as a library but keeps its mixed-case suffix. Folder entries alone
    // can give a parent, and refused paths such as "../evil.dll" influence neither value.
    const Case cases[] = {
        {{}, false, nullptr, nullptr},
        {{"MyPlugin.dll", "config.json"}, false, nullptr, "MyPlugin"},
        {{"MyPlugin/MyPlugin.dll", "readme.txt"}, false, nullptr, "MyPlugin"},
        {{"A/a.dll", "B/b.txt"}, false, nullptr, "a"},
        {{"P/Zeta.dll", "P/Alpha.dll"}, true, "P", "Zeta"},
        {{"P/Plugin.Dll"}, true, "P", "Plugin.Dll"},
        {{"PLUGIN.DLL"}, false, nullptr, "PLUGIN"},
        {{"a.dll.dll"}, false, nullptr, "a"},
        {{"Only/", "Only/sub/"}, true, "Only", nullptr},
        {{"W/x.txt", "../evil.dll", "C:/evil.dll"}, true, "W", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        ZipBuilder b;
        for (const auto& e : c.entries) e.back() == '/' ? b.dir(e) : b.add(e, "x");
        // Each archive gets its own number, so no row reuses the file of another.
        const Json got = extract(zip("case" + std::to_string(n++) + ".zip", b));
        const std::string label = ::testing::PrintToString(c.entries);
        EXPECT_EQ(got["has_parent_folder"], c.wrapped) << label;
        EXPECT_EQ(got["parent_folder_name"], c.parent) << label;
        EXPECT_EQ(got["suggested_folder_name"], c.suggested) << label;
        // An archive without entries is still a success: the folder is made and stays empty, and
        // there is neither a file nor a description.
        if (c.entries.empty()) {
            EXPECT_EQ(got["files"], Json::array());
            EXPECT_TRUE(got["plugin_info"].is_null());
            EXPECT_TRUE(fs::is_empty(got["temp_path"].get<std::string>()));
        }
    }
}

// Which PluginInfo.json is read, and what becomes of fields that are missing or have an unexpected
// type.
TEST_F(PluginPackages, TheDescriptionFileComesFromTheTopFolderThenTheRoot) {
    const std::string root_info = R"({"FullName":"Root","Version":true,"Description":"At the root"})";
    // Puts the given text below "P/", the single top folder, and returns the plugin_info made from
    // it. The extraction itself must succeed even when the text cannot be parsed.
    auto info_of = [&](const std::string& top) {
        ZipBuilder b;
        b.add("P/PluginInfo.json", top).add("P/P.dll", "x");
        return extract(zip("info.zip", b))["plugin_info"];
    };
    EXPECT_EQ(
        info_of(R"({"FullName":"Top","Version":"1.0.3"})"),
        json_parse_value(R"({"full_name":"Top","description":"No description available","version":"1.0.3",)"
                         R"("min_api_version":"Unknown"})")
            .value());
    // A description file at the root makes a second top-level name: only the root one is read.
    ZipBuilder b;
    // The description below "P/" is broken on purpose: had it been read, the result could not
    // carry the root's values. "Version" is true, neither text nor number, and so becomes
    // "Unknown".
    b.add("P/PluginInfo.json", "{").add("PluginInfo.json", root_info).add("P/P.dll", "x");
    EXPECT_EQ(extract(zip("two.zip", b))["plugin_info"],
              json_parse_value(R"({"full_name":"Root","description":"At the root","version":"Unknown",)"
                               R"("min_api_version":"Unknown"})")
                  .value());
    // A byte order mark in front of the JSON makes the description null, without failing the
    // extraction.
    EXPECT_TRUE(info_of("\xEF\xBB\xBF{\"FullName\":\"Marked\"}").is_null());
    EXPECT_EQ(info_of("[1]")["full_name"], "Unknown");  // parses, but is no object: the fallbacks
}

// Each kind of failure has its own message, and after all of them the temporary folder must still
// be empty.
TEST_F(PluginPackages, AFailedExtractionLeavesNoFolder) {
    const fs::path missing = root / "missing.zip";
    EXPECT_EQ(error_of("extract_plugin_zip_to_temp", {{"zipPath", missing.string()}}),
              "Zip file not found: " + missing.string());
    write_file(root / "notes.zip", "this is no archive");
    EXPECT_THAT(error_of("extract_plugin_zip_to_temp", {{"zipPath", (root / "notes.zip").string()}}),
                StartsWith("Failed to read zip archive: "));

    // The readable entry comes first, so the failure appears only after one entry was already
    // good.
    ZipBuilder locked;
    locked.add("P/P.dll", "fine").encrypted("P/secret.dll", "ciphertext");
    EXPECT_THAT(error_of("extract_plugin_zip_to_temp", {{"zipPath", zip("locked.zip", locked).string()}}),
                StartsWith("Failed to read file from archive: "));

    // A damaged last entry: its checksum no longer matches. The first entry is never written.
    std::string damaged =
        ZipBuilder().add("P/P.dll", "first").add("P/zz.txt", "the end", ZipBuilder::Store).build();
    damaged[damaged.find("the end")] = 'T';
    write_file(root / "damaged.zip", damaged);
    EXPECT_THAT(error_of("extract_plugin_zip_to_temp", {{"zipPath", (root / "damaged.zip").string()}}),
                StartsWith("Failed to read file data: "));
    EXPECT_TRUE(pkg_names(tmp).empty()) << ::testing::PrintToString(pkg_names(tmp));
}

// Clean-up deletes recursively, so it must accept nothing but a real folder with the right kind of
// name directly below the temporary folder.
TEST_F(PluginPackages, CleanUpRemovesOnlyExtractionFolders) {
    const std::string folder = extract(zip("p.zip", ZipBuilder().add("P/P.dll", "x")))["temp_path"];
    EXPECT_EQ(body_ok("cleanup_temp_extraction", {{"tempPath", folder}}), "null");
    EXPECT_FALSE(fs::exists(folder));
    // A second clean-up of the same path succeeds too: a folder that is already gone is no error
    // as long as its name fits.
    EXPECT_EQ(body_ok("cleanup_temp_extraction", {{"tempPath", folder}}), "null");

    // A link named like an extraction folder, the temporary folder itself, a folder elsewhere.
    const fs::path kept = root / "kept";
    write_file(kept / "file.txt", "stays");
    // Reuses the name that was accepted a moment ago, so the refusal below can only be due to the
    // entry being a link.
    const fs::path named = tmp / fs::path(folder).filename();
    fs::create_directory_symlink(kept, named);
    const std::string elsewhere = (root / fs::path(folder).filename()).string();
    fs::create_directories(elsewhere);
    // Each path breaks one condition: a link, the wrong level, the wrong parent, and a name with
    // the prefix but the wrong length. The last does not exist either, yet is an error, unlike the
    // vanished folder above.
    for (const std::string& p : {named.string(), tmp.string(), elsewhere, (tmp / "arkapi_plugin_x").string()})
        EXPECT_EQ(error_of("cleanup_temp_extraction", {{"tempPath", p}}),
                  "Not a plugin extraction folder: " + p);
    EXPECT_EQ(read_file(kept / "file.txt"), "stays");
    EXPECT_TRUE(fs::is_symlink(named));
    EXPECT_TRUE(fs::exists(elsewhere));
}

// One request with four targets: online, without a status, to be skipped, and unknown. One
// target's outcome must not affect the others.
TEST_F(PluginPackages, InstallationCopiesLoadsSkipsAndExcludes) {
    FakeArkServer game("plugin-install-a");
    game.write_control({{"responses", {{"plugins.load", "Loaded"}}}});
    game.start();
    const fs::path a = server("a", "Alpha", game.install());
    const fs::path b = server("b", "Beta");
    const fs::path c = server("c", "Gamma");
    set_status("a", ServerStatus::Online);
    write_file(plugin_dir(b) / "old.dll", "old copy");
    const std::string temp = unpacked_plugin();

    test::LogCapture log("commands::plugin_installer_commands");
    Json args = install_args(temp, {"a", "b", "c", "ghost"});
    // "nobody" is not among the targets, so it is ignored and gets no row in the result.
    args["serversToSkip"] = {"c", "nobody"};
    // Exclusions are paths relative to the plugin folder: "config.json" drops the top one and
    // leaves sub/config.json, while "data" drops the folder with all its content.
    args["excludedFiles"] = {"config.json", "data"};
    // Rows follow the order of profileUuids. A skipped server counts as a success, and an unknown
    // uuid fails in its own row without ending the command.
    EXPECT_EQ(
        body_ok("install_plugin_to_servers", args),
        R"([{"profile_uuid":"a","profile_name":"Alpha","success":true,"error":null,"skipped":false},)"
        R"({"profile_uuid":"b","profile_name":"Beta","success":true,"error":null,"skipped":false},)"
        R"({"profile_uuid":"c","profile_name":"Gamma","success":true,"error":null,"skipped":true},)"
        R"({"profile_uuid":"ghost","profile_name":"Unknown","success":false,"error":"Profile not found: ghost","skipped":false}])");
    // The name comes from a library in the copied folder, not from pluginFolderName, and ".DLL" is
    // cut. Beta received the plugin too, but only the server marked Online is sent a command.
    EXPECT_EQ(game.commands(), std::vector<std::string>{"plugins.load Extra"});
    // Alpha and Beta succeeded and ghost failed. Gamma is counted as skipped alone, although its
    // row says success.
    EXPECT_TRUE(log.contains("[PLUGIN-INSTALLER] Installation complete: 2 succeeded, 1 skipped, 1 failed"));

    const std::map<std::string, std::string> expected{{"Extra.DLL", "extra library"},
                                                      {"MyPlugin.dll", "main library"},
                                                      {"sub/", ""},
                                                      {"sub/config.json", "{\"nested\":1}"}};
    EXPECT_EQ(pkg_tree(plugin_dir(a)), expected);
    EXPECT_EQ(pkg_tree(plugin_dir(b)), expected);  // the old copy replaced whole
    EXPECT_FALSE(fs::exists(plugin_dir(c)));
    // Nothing but the plugin is left in the plugins folder (no staging copy).
    EXPECT_EQ(pkg_names(utils::arkapi_plugins_dir(b)), std::vector<std::string>{"MyPlugin"});
    EXPECT_EQ(pkg_tree(temp).count("MyPlugin/config.json"), 1u);  // the source is only read
}

TEST_F(PluginPackages, LoadingWordsEachOutcomeAndKeepsThePlugin) {
    FakeArkServer game("plugin-install-load");
    game.start();
    const fs::path a = server("a", "Alpha", game.install());
    const fs::path down = server("down", "Down");  // Online by its status, but nothing listens
    set_status("a", ServerStatus::Online);
    set_status("down", ServerStatus::Online);
    const std::string temp = unpacked_plugin();

    Json args = install_args(temp, {"a"});
    // A command given by the caller replaces the derived one and is trimmed of spaces and tabs
    // before it is sent.
    args["loadCommand"] = "  plugins.load Custom \t";
    EXPECT_EQ(call_ok("install_plugin_to_servers", args)[0]["success"], true);
    EXPECT_EQ(game.commands(), std::vector<std::string>{"plugins.load Custom"});

    // No library directly in the copied folder: the content is copied, no command is made.
    Json nodll = install_args(temp, {"a", "down"});
    // Without a parent folder the copy starts at temp itself, so the library lands one level
    // deeper, in MyPlugin/MyPlugin/, where the search for a name to load does not look.
    nodll["parentFolderName"] = nullptr;
    nodll["hasParentFolder"] = false;
    const Json r = call_ok("install_plugin_to_servers", nodll);
    EXPECT_EQ(r[0]["error"], "Plugin installed, but no DLL file could be detected for plugins.load command");
    EXPECT_TRUE(fs::exists(plugin_dir(a) / "MyPlugin" / "MyPlugin.dll"));
    // Still the one command from the first call: the request without a library sent nothing.
    EXPECT_EQ(game.commands().size(), 1u);

    // An endpoint that cannot be reached fails the server; the plugin stays.
    const Json unreachable = call_ok("install_plugin_to_servers", install_args(temp, {"down"}));
    EXPECT_EQ(unreachable[0]["success"], false);
    EXPECT_FALSE(unreachable[0]["error"].get<std::string>().empty());
    EXPECT_TRUE(fs::exists(plugin_dir(down) / "MyPlugin.dll"));
}

// Faults in the request itself fail the whole command, in contrast to a fault of one server, which
// becomes a row in the result.
TEST_F(PluginPackages, BadNamesAndSourcesEndTheInstallationBeforeAnyServer) {
    const fs::path a = server("a", "Alpha");
    write_file(utils::arkapi_plugins_dir(a) / "Other" / "keep.dll", "kept");
    const std::string temp = unpacked_plugin();
    Json dots = install_args(temp, {"a"});
    dots["pluginFolderName"] = "..";
    EXPECT_EQ(error_of("install_plugin_to_servers", dots), "Invalid plugin folder name: ..");
    Json parent = install_args(temp, {"a"});
    parent["parentFolderName"] = "../..";
    EXPECT_EQ(error_of("install_plugin_to_servers", parent), "Invalid parent folder name: ../..");
    // The folder exists, being Alpha's installation, so the refusal is about what it is and not
    // about a missing path.
    const std::string elsewhere = (root / "a").string();
    EXPECT_EQ(error_of("install_plugin_to_servers", install_args(elsewhere, {"a"})),
              "Not a plugin extraction folder: " + elsewhere);
    // "Gone" is a valid name, so it passes the name check and reaches the search for the source
    // folder.
    Json gone = install_args(temp, {"a"});
    gone["parentFolderName"] = "Gone";
    EXPECT_EQ(error_of("install_plugin_to_servers", gone), "Source directory not found: " + temp + "/Gone");
    EXPECT_EQ(read_file(utils::arkapi_plugins_dir(a) / "Other" / "keep.dll"), "kept");
    // Neither a MyPlugin folder nor a staging copy was begun in any of the four attempts.
    EXPECT_EQ(pkg_names(utils::arkapi_plugins_dir(a)), std::vector<std::string>{"Other"});
}

TEST_F(PluginPackages, ACopyThatFailsPartWayLeavesTheOldPlugin) {
    const fs::path a = server("a", "Alpha");
    write_file(plugin_dir(a) / "MyPlugin.dll", "old library");
    write_file(plugin_dir(a) / "config.json", "{\"tuned\":true}");
    // Taken before the attempt, so the comparison covers the tuned configuration as well as the
    // library.
    const auto before = pkg_tree(plugin_dir(a));
    const std::string temp = unpacked_plugin();
    // An entry that cannot be copied (a link to nothing), among files that can.
    fs::create_symlink(root / "nothing", fs::path(temp) / "MyPlugin" / "broken.dll");

    const Json r = call_ok("install_plugin_to_servers", install_args(temp, {"a"}));
    // The command itself succeeds; the copy error belongs to this server's row.
    EXPECT_EQ(r[0]["success"], false);
    EXPECT_THAT(r[0]["error"].get<std::string>(), StartsWith("Failed to copy file "));
    EXPECT_EQ(pkg_tree(plugin_dir(a)), before);
    // The half-made copy must be gone as well, or it would lie beside the old plugin in the
    // plugins folder.
    EXPECT_EQ(pkg_names(utils::arkapi_plugins_dir(a)), std::vector<std::string>{"MyPlugin"});
}

TEST_F(PluginPackages, RemovalFollowsEachServersStatus) {
    FakeArkServer game("plugin-remove-online");
    game.write_control(
        {{"responses", {{"plugins.unload MyPlugin", "Successfully unloaded plugin MyPlugin"}}}});
    game.start();
    const fs::path off = server("off", "Off");
    const fs::path on = server("on", "On", game.install());
    const fs::path starting = server("starting", "Starting");
    // Has the framework but no plugin folder. With the same status as "starting" below, it shows
    // that the two are treated differently only because there is nothing to remove.
    const fs::path empty = server("empty", "Empty");
    set_status("on", ServerStatus::Online);
    set_status("starting", ServerStatus::Starting);
    set_status("empty", ServerStatus::Starting);
    for (const auto& install : {off, on, starting}) write_file(plugin_dir(install) / "MyPlugin.dll", "x");
    // A link inside the plugin folder is removed as a link; what it points at stays.
    const fs::path outside = root / "outside";
    write_file(outside / "precious.txt", "kept");
    fs::create_directory_symlink(outside, plugin_dir(off) / "linked");

    test::LogCapture log("commands::plugin_remover_commands");
    // Saving is requested for all, but only the online server is asked to save and unload. An
    // offline one is deleted from directly, a starting one that has the plugin is refused, and one
    // without it is skipped before its status matters.
    const Json r =
        call_ok("remove_plugin_from_servers", remove_args({"off", "on", "starting", "empty", "ghost"}, true));
    EXPECT_EQ(r, json_parse_value(R"([
        {"profile_uuid":"off","profile_name":"Off","server_status":"Offline","success":true,"removed":true,"skipped":false,"save_world_attempted":false,"unload_attempted":false,"error":null},
        {"profile_uuid":"on","profile_name":"On","server_status":"Online","success":true,"removed":true,"skipped":false,"save_world_attempted":true,"unload_attempted":true,"error":null},
        {"profile_uuid":"starting","profile_name":"Starting","server_status":"Starting","success":false,"removed":false,"skipped":false,"save_world_attempted":false,"unload_attempted":false,"error":"Server is in a transitional state. Wait until it is Online or Offline."},
        {"profile_uuid":"empty","profile_name":"Empty","server_status":"Starting","success":true,"removed":false,"skipped":true,"save_world_attempted":false,"unload_attempted":false,"error":null},
        {"profile_uuid":"ghost","profile_name":"Unknown","server_status":"Unknown","success":false,"removed":false,"skipped":false,"save_world_attempted":false,"unload_attempted":false,"error":"Profile not found: ghost"}])")
                     .value());
    // The order matters: the world is saved while the plugin is still loaded, and the files are
    // deleted only after the unload was acknowledged.
    EXPECT_EQ(game.commands(), (std::vector<std::string>{"SaveWorld", "plugins.unload MyPlugin"}));
    EXPECT_FALSE(fs::exists(plugin_dir(off)));
    EXPECT_FALSE(fs::exists(plugin_dir(on)));
    EXPECT_TRUE(fs::exists(plugin_dir(starting) / "MyPlugin.dll"));
    EXPECT_EQ(read_file(outside / "precious.txt"), "kept");
    // The two failures are "starting" and "ghost".
    EXPECT_TRUE(log.contains("[PLUGIN-REMOVER] Removal complete: 2 removed, 1 skipped, 2 failed"));
}

TEST_F(PluginPackages, AnUnacknowledgedUnloadDeletesNothing) {
    FakeArkServer game("plugin-remove-refused");
    // The answer differs from the expected message only in its small "s", so this also fixes that
    // the comparison is case-sensitive. The failing SaveWorld plays no part until the last
    // request, the only one that asks for a save.
    game.write_control({{"responses", {{"plugins.unload", "successfully unloaded plugin MyPlugin"}}},
                        {"rcon_fail_commands", {"SaveWorld"}}});
    game.start();
    const fs::path on = server("on", "On", game.install());
    set_status("on", ServerStatus::Online);
    write_file(plugin_dir(on) / "MyPlugin.dll", "x");

    Json r = call_ok("remove_plugin_from_servers", remove_args({"on"}))[0];
    EXPECT_EQ(r["unload_attempted"], true);
    EXPECT_EQ(r["save_world_attempted"], false);
    EXPECT_EQ(r["error"],
              "Unload command failed: Unload command did not return expected success message "
              "'Successfully unloaded plugin'. Response: successfully unloaded plugin MyPlugin");
    EXPECT_TRUE(fs::exists(plugin_dir(on) / "MyPlugin.dll"));

    Json blank = remove_args({"on"});
    // Blanks alone count as no command, and an online server is then refused before anything is
    // sent.
    blank["unloadCommand"] = " \t ";
    EXPECT_EQ(call_ok("remove_plugin_from_servers", blank)[0]["error"],
              "Server is online. Provide an unload command or stop the server first.");
    Json unnamed = remove_args({"on"});
    // As a path, an empty name would mean the plugins folder itself and ".." its parent, so such
    // names must end the command before any deletion.
    for (const char* bad : {"", "..", "a/b"}) {
        unnamed["pluginName"] = bad;
        EXPECT_EQ(error_of("remove_plugin_from_servers", unnamed),
                  std::string("Invalid plugin name: ") + bad);
    }
    // A save that fails ends the server's work before the unload.
    r = call_ok("remove_plugin_from_servers", remove_args({"on"}, true))[0];
    EXPECT_THAT(r["error"].get<std::string>(), StartsWith("Failed to save world before unload: "));
    EXPECT_EQ(r["save_world_attempted"], true);
    EXPECT_EQ(r["unload_attempted"], false);
    // Two commands over the whole test: the blank command and the bad names never reached the
    // game, and the failed save was not followed by an unload.
    EXPECT_EQ(game.commands(), (std::vector<std::string>{"plugins.unload MyPlugin", "SaveWorld"}));
    EXPECT_TRUE(fs::exists(plugin_dir(on) / "MyPlugin.dll"));
    EXPECT_TRUE(fs::exists(utils::asaapi_dll_path(on)));
}

TEST_F(PluginPackages, AFailingBridgeSaveFallsBackToRcon) {
    FakeArkServer game("plugin-remove-bridge");
    game.install_plugin("on", "token-1");
    game.write_control(
        {{"plugin_fail", true},
         {"responses", {{"plugins.unload MyPlugin", "Successfully unloaded plugin MyPlugin"}}}});
    game.start();
    // Without this wait the request could come before the pipe exists, and the count of one bridge
    // call below would depend on timing.
    ASSERT_TRUE(game.wait_for_plugin_pipe(std::chrono::seconds(10)));
    const fs::path on = server("on", "On", game.install());
    set_status("on", ServerStatus::Online);
    write_file(plugin_dir(on) / "MyPlugin.dll", "x");

    const Json r = call_ok("remove_plugin_from_servers", remove_args({"on"}, true))[0];
    EXPECT_EQ(r["removed"], true) << r.dump();
    EXPECT_EQ(game.count("pipe"), 1u);  // the bridge was asked first
    // The save that failed over the bridge is repeated over RCON, and as that one succeeds, the
    // unload and the deletion go on as usual.
    EXPECT_EQ(game.commands(), (std::vector<std::string>{"SaveWorld", "plugins.unload MyPlugin"}));
    // Removing MyPlugin must leave the other plugin in the same installation alone.
    EXPECT_TRUE(fs::exists(game.plugin_dir() / "VelkorServerManagerHelper.dll"));
}

}  // namespace
}  // namespace vam::testing
