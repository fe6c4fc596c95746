// The plugin framework's commands as the pages call them: real installation folders, a loopback
// release service serving release documents and archives built by the test, and the folder
// compared with `diff -r` where a failure must leave it as it was.
#include <gtest/gtest.h>

#include <thread>

#include "../support/loopback_http.hpp"
#include "../support/zip_builder.hpp"
#include "commands/arkapi_commands.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "platform/child_process.hpp"
#include "rcon_fixture.hpp"
#include "services/github_release.hpp"
#include "utils/install_paths.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;
using testing::ZipBuilder;
namespace fs = std::filesystem;
namespace ac = commands::arkapi_commands;

// The stub is keyed by this exact path, both for setting the answer and for counting the requests.
const std::string kArkApiTestRelease = "/repos/ArkServerApi/AsaApi/releases/latest";

// Missing parent folders are created and an existing file is replaced. Binary mode keeps line ends
// such as "\r\n" as they are given.
void arkapi_put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so a comparison with real content fails
// instead of throwing.
std::string arkapi_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `diff -r` finds the two trees alike.
bool arkapi_same_tree(const fs::path& a, const fs::path& b) {
    // `diff` exits with 0 only when it finds no difference. A child that could not be run counts
    // as "not alike", so a test cannot pass because the tool is absent.
    auto out = platform::run_child({"diff", {"-r", a.string(), b.string()}});
    return out.ok() && out->success();
}

// The commands run inside the test process, on the database and state inherited from RconFixture.
// `serve_release` decides what the release service offers, `installed` builds a folder to work on,
// and the inherited call helpers run a command and return its result or its error text.
class ArkApiCommands : public testing::RconFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first, ahead of the lines that use its `db` and `state`.
        RconFixture::SetUp();
        framework = std::make_shared<ac::ArkApiFramework>(db);
        state->manage(framework);
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        // The address is stored with a trailing slash, yet the tests find the requests under
        // `kArkApiTestRelease`, which starts with one: the lookup must join the two without
        // doubling it.
        ASSERT_TRUE(database::update_setting(**g, kGithubApiBaseSetting, stub.base() + "/").ok());
    }

    // A release with the asset list of the framework's usual releases: the archive is the third.
    void serve_release(const std::string& archive, const std::string& tag = "v1.19.1",
                       LoopbackHttp::Answer download = {}) {
        Json release = {{"tag_name", tag},
                        {"name", "AsaApi " + tag},
                        {"assets",
                         {{{"name", "notes.txt"}, {"browser_download_url", stub.url("/notes.txt")}},
                          {{"name", "AsaApi.ZIP"}, {"browser_download_url", stub.url("/upper.zip")}},
                          {{"name", "AsaApi_1.2.zip"}, {"browser_download_url", stub.url("/AsaApi_1.2.zip")}},
                          {{"name", "other.zip"}, {"browser_download_url", stub.url("/other.zip")}}}}};
        stub.set(kArkApiTestRelease, {200, release.dump(), "application/json"});
        // An answer without a body is filled with the archive. The failure cases bring their own
        // body and pass "" as the archive.
        if (download.body.empty()) download.body = archive;
        stub.set("/AsaApi_1.2.zip", download);
    }

    // The loader text is repeated in the library, so "loader v2" gives "framework loader v2" and
    // one argument marks both files. One entry uses Zstd to cover that compression method. The
    // last four names would land outside the folder or on a drive; "ArkApi/../../escape.txt"
    // begins in a proper folder and still ends one level above Win64.
    static std::string framework_archive(const std::string& loader = "loader v2") {
        return ZipBuilder()
            .add("AsaApiLoader.exe", loader)
            .add("msvcp140.dll", "runtime")
            .dir("ArkApi/")
            .add("ArkApi/AsaApi.dll", "framework " + loader, ZipBuilder::Zstd)
            .dir("ArkApi/Plugins/")
            .dir("ArkApi/Plugins/Permissions/")
            .add("ArkApi/Plugins/Permissions/config.json", R"({"default":true})")
            .add("ArkApi/Plugins/Other/Other.dll", "other plugin")
            .add("../evil", "outside")
            .add("..\\evil", "outside")
            .add("C:\\x", "drive")
            .add("ArkApi/../../escape.txt", "outside")
            .build();
    }

    // An installation with the framework, version 1.19 in its newest log.
    fs::path installed(const std::string& version = "1.19") {
        // The version is part of the folder name, so two calls with different versions give
        // separate installations.
        const fs::path install = root / ("srv-" + version);
        const fs::path win64 = utils::win64_dir(install);
        arkapi_put(win64 / "AsaApiLoader.exe", "loader v1");
        arkapi_put(win64 / "ArkApi" / "AsaApi.dll", "framework v1");
        // The archive has a file at this same path with other content, so "my settings" survives
        // only if the plugin is really kept.
        arkapi_put(win64 / "ArkApi" / "Plugins" / "Permissions" / "config.json", "my settings");
        arkapi_put(win64 / "ArkApi" / "Plugins" / "Mine" / "Mine.dll", "my plugin");
        arkapi_put(win64 / "logs" / "ArkApi_1.log", "[API][info] ARK:SA Api V" + version + " loaded\n");
        // The archive has no such file, so its absence after an update shows that the old files
        // were removed and not just written over.
        arkapi_put(win64 / "ArkApi" / "Settings.ini", "old");
        return install;
    }

    // `more` is taken by value, so adding the path leaves the caller's arguments alone.
    Json args(const fs::path& install, Json more = Json::object()) {
        more["installPath"] = install.string();
        return more;
    }

    LoopbackHttp stub{404};
    testing::TempDir root{"arkapi-cmd"};
    std::shared_ptr<ac::ArkApiFramework> framework;
};

TEST_F(ArkApiCommands, StatusReadsTheNewestLogAndNeedsBothFiles) {
    const fs::path install = root / "srv";
    const fs::path win64 = utils::win64_dir(install);
    // The folder does not exist at all, which is an answer and not an error. `body_ok` compares
    // the exact text, so the order of the keys counts as well.
    EXPECT_EQ(body_ok("check_arkapi_status", args(install)),
              R"({"is_installed":false,"version":null,"install_path":null})");
    arkapi_put(win64 / "AsaApiLoader.exe", "x");
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["is_installed"], false);  // no ArkApi/AsaApi.dll
    arkapi_put(win64 / "ArkApi" / "AsaApi.dll", "x");
    // Both files are there but no log is, so the framework counts as installed with an unknown
    // version.
    EXPECT_EQ(body_ok("check_arkapi_status", args(install)),
              R"({"is_installed":true,"version":null,"install_path":)" + Json(win64.string()).dump() + "}");
    // The batch answers each path as the single command does.
    const auto bare = (root / "bare").string();
    // The reply lists "bare" first although "srv" was asked for first. The comparison is textual,
    // so a change in the order of the keys would fail it.
    EXPECT_EQ(body_ok("check_arkapi_statuses", {{"installPaths", {install.string(), bare}}}),
              "{" + Json(bare).dump() + R"(:{"is_installed":false,"version":null,"install_path":null},)" +
                  Json(install.string()).dump() + R"(:{"is_installed":true,"version":null,"install_path":)" +
                  Json(win64.string()).dump() + "}}");

    // The newest candidate is read whole; only its first version line counts; names are exact.
    const auto t0 = fs::file_time_type::clock::now() - 1h;
    // Writing a file sets its time to now, so the time is set afterwards. With `t0` an hour back,
    // offsets of up to 30 minutes stay in the past, and each new candidate below gets a later
    // minute than the one before.
    auto log = [&](const std::string& name, const std::string& text, int minutes) {
        arkapi_put(win64 / "logs" / name, text);
        fs::last_write_time(win64 / "logs" / name, t0 + std::chrono::minutes(minutes));
    };
    // The two files at minute 30 are newer, but "arkapi_" and ".LOG" differ in letter case from a
    // candidate's name. The log from minute 0 is therefore the newest that counts, and 1.10 wins
    // over 9.
    log("ArkApi_old.log", "[API][info] ARK:SA Api V1.10 loaded\n", 0);
    log("arkapi_newer.log", "[API][info] ARK:SA Api V9 loaded\n", 30);
    log("ArkApi_newer.LOG", "[API][info] ARK:SA Api V9 loaded\n", 30);
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["version"], "1.10");
    // A ".txt" log is a candidate too. The version ends at the first blank character, here a tab,
    // which gives "1.19", and the later line with V2 is not looked at.
    log("ArkApi_new.txt", "noise\r\n[API][info] ARK:SA Api V1.19\tloaded\r\n[API][info] ARK:SA Api V2\n", 10);
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["version"], "1.19");
    // Nothing stands between "V" and the blank, so the version is an empty string, which differs
    // from null. The text in front of the marker does no harm.
    log("ArkApi_blank.log", "x [API][info] ARK:SA Api V loaded", 20);
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["version"], "");
    // The newest log has no version line, and the result is null: the older logs are not tried in
    // its place.
    log("ArkApi_none.log", "started without a version line\n", 25);
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["version"], nullptr);
    // The byte 0xff is never valid in UTF-8. It follows a perfectly good version, but the log
    // counts as a whole, so V3 is not reported.
    log("ArkApi_bad.log", "[API][info] ARK:SA Api V3 \xff\n", 26);
    EXPECT_EQ(call_ok("check_arkapi_status", args(install))["version"], nullptr);
}

TEST_F(ArkApiCommands, LatestReleasePicksTheFirstLowerCaseZip) {
    serve_release(framework_archive());
    EXPECT_EQ(body_ok("get_latest_arkapi_release", Json::object()),
              R"({"tag_name":"v1.19.1","name":"AsaApi v1.19.1","download_url":")" +
                  stub.url("/AsaApi_1.2.zip") + R"("})");
    // The lookup took a single request, with the application's own user agent and without
    // credentials.
    const auto asked = stub.requests_to(kArkApiTestRelease);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].headers.at("user-agent"), "VUR-Iruvez-Orizari");
    EXPECT_EQ(asked[0].headers.count("authorization"), 0u);

    // A release whose name is null is shown under its tag.
    stub.set(kArkApiTestRelease, {200, R"({"tag_name":"v2","name":null,"assets":[{"name":"a.zip",
              "browser_download_url":"https://x/a.zip"}]})"});
    EXPECT_EQ(call_ok("get_latest_arkapi_release", Json::object())["name"], "v2");
}

TEST_F(ArkApiCommands, ReleaseLookupErrors) {
    // This body would succeed with status 200. Pairing it with 403 and 429 shows that the status
    // is judged before the body.
    const std::string valid = R"({"tag_name":"v1","assets":[{"name":"a.zip","browser_download_url":"u"}]})";
    struct Case {
        LoopbackHttp::Answer answer;
        std::string error;
    };
    // The rows follow the order of the checks: status, tag, asset list, archive, address. An asset
    // list that is an object counts as no list. The number 1, "a.ZIP" and "zip" without a dot are
    // all passed over. In the last row a.zip is chosen first and lacks an address, which is an
    // error: the search does not go on to b.zip.
    const std::vector<Case> cases = {
        {{403, valid}, "GitHub API rate limit exceeded. Please try again later."},
        {{429, valid}, "GitHub API returned status: 429 Too Many Requests"},
        {{404, "<html>Not Found</html>", "text/html"}, "GitHub API returned status: 404 Not Found"},
        {{200, "[1]"}, "Missing tag_name in release data"},
        {{200, R"({"tag_name":"v1","assets":{}})"}, "No assets found in release"},
        {{200, R"({"tag_name":"v1","assets":[]})"}, "No zip file found in release assets"},
        {{200, R"({"tag_name":"v1","assets":[1,{"name":"a.ZIP"},{"name":"zip"}]})"},
         "No zip file found in release assets"},
        {{200,
          R"({"tag_name":"v1","assets":[{"name":"a.zip"},{"name":"b.zip","browser_download_url":"u"}]})"},
         "Missing download URL"},
    };
    for (const auto& c : cases) {
        stub.set(kArkApiTestRelease, c.answer);
        EXPECT_EQ(error_of("get_latest_arkapi_release", Json::object()), c.error) << c.answer.body;
    }
    // Text after a complete document makes the whole reply unreadable. `rfind(prefix, 0) == 0`
    // tests for a prefix, as the rest of the message is the parser's own detail.
    stub.set(kArkApiTestRelease, {200, valid + " x"});
    EXPECT_EQ(
        error_of("get_latest_arkapi_release", Json::object()).rfind("Failed to parse release data: ", 0), 0u);
    // Status and body are good here. The transfer itself fails, so the message speaks of fetching
    // and not of parsing.
    stub.set(kArkApiTestRelease, {200, valid, "", 0ms, true});
    EXPECT_EQ(
        error_of("get_latest_arkapi_release", Json::object()).rfind("Failed to fetch release info: ", 0), 0u);

    // A plain-HTTP address off this machine is refused before anything is asked.
    {
        // The block gives the database lock back before the command runs, since the lookup has to
        // read this setting.
        auto g = db->lock();
        ASSERT_TRUE(database::update_setting(**g, kGithubApiBaseSetting, "http://example.invalid").ok());
    }
    EXPECT_EQ(
        error_of("get_latest_arkapi_release", Json::object()).rfind("Failed to fetch release info: ", 0), 0u);
}

TEST_F(ArkApiCommands, InstallWritesTheArchiveAndSkipsNamesThatLeaveTheFolder) {
    const fs::path install = root / "fresh";
    serve_release(framework_archive());
    EXPECT_EQ(body_ok("install_arkapi", args(install, {{"preservePlugins", Json::array()}})), "null");
    const fs::path win64 = utils::win64_dir(install);
    // The texts come from `framework_archive`, and the library among them was stored with Zstd.
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v2");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "AsaApi.dll"), "framework loader v2");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "Plugins" / "Permissions" / "config.json"),
              R"({"default":true})");
    EXPECT_EQ(stub.requests_to("/AsaApi_1.2.zip").at(0).headers.at("user-agent"), "VUR-Iruvez-Orizari");
    // The other archives in the release are not fetched, not even the one after the chosen entry.
    EXPECT_EQ(stub.count("/other.zip") + stub.count("/upper.zip"), 0u);
    // Nothing outside Win64, and no file named after a hostile entry inside it.
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
        const auto name = e.path().filename().string();
        EXPECT_TRUE(name != "evil" && name != "..\\evil" && name != "C:\\x" && name != "escape.txt")
            << e.path();
    }
    EXPECT_TRUE(fs::is_directory(root.path()));

    // A fresh installation over it: named plugins keep their files exactly (letter case counts),
    // the rest of the archive is written over what is there.
    arkapi_put(win64 / "ArkApi" / "Plugins" / "Permissions" / "config.json", "mine");
    // The folder is "Other" while the call below preserves "other". The names do not match, so
    // this file is replaced by the archive's "other plugin", whereas "Permissions" keeps "mine".
    arkapi_put(win64 / "ArkApi" / "Plugins" / "Other" / "Other.dll", "mine too");
    EXPECT_EQ(body_ok("install_arkapi", args(install, {{"preservePlugins", {"Permissions", "other"}}})),
              "null");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "Plugins" / "Permissions" / "config.json"), "mine");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "Plugins" / "Other" / "Other.dll"), "other plugin");

    // Leaving the list out is an error that names the argument; it is not read as "preserve
    // nothing".
    EXPECT_NE(error_of("install_arkapi", args(install)).find("preservePlugins"), std::string::npos);
}

TEST_F(ArkApiCommands, FailedDownloadsLeaveTheFolderByteForByte) {
    const fs::path install = installed();
    const fs::path win64 = utils::win64_dir(install);
    testing::TempDir copy{"arkapi-before"};
    // The reference copy is taken before the first call, and each case is compared with it, so
    // damage from an earlier case cannot go unnoticed.
    fs::copy(win64, copy.path() / "Win64", fs::copy_options::recursive);

    // The first entry is sound; the second's stored bytes no longer match their CRC-32.
    auto damaged = ZipBuilder()
                       .add("AsaApiLoader.exe", "new", ZipBuilder::Store)
                       .add("big.bin", std::string(5000, 'z'), ZipBuilder::Store)
                       .build();
    // `Store` keeps the bytes as they are, so the run of z's can be found in the finished archive
    // and one byte inside it changed. An install that wrote entry by entry would have replaced the
    // loader before it met the bad entry.
    damaged[damaged.find(std::string(100, 'z')) + 50] = 'y';
    struct Case {
        LoopbackHttp::Answer download;
        std::string error_start;
    };
    // The rows are a refused download, a broken transfer, a page in place of an archive, a wrong
    // checksum and a truncated archive. Cutting after 200 bytes removes the end, which is where a
    // zip keeps its directory.
    const std::vector<Case> cases = {
        {{404, "<html>gone</html>", "text/html"}, "Failed to download ArkAPI: HTTP 404 Not Found"},
        {{200, framework_archive(), "", 0ms, true}, "Failed to download ArkAPI: "},
        {{200, "<html>an error page</html>", "text/html"}, "Failed to open zip archive: "},
        {{200, damaged}, "Failed to open zip archive: "},
        {{200, ZipBuilder()
                   .add("AsaApiLoader.exe", "new")
                   .add("x", std::string(100000, 'q'))
                   .build()
                   .substr(0, 200)},
         "Failed to open zip archive: "},
    };
    for (const auto& c : cases) {
        // The tag v1.19.1 is newer than the installed 1.19, so `update_arkapi` gets past its
        // version check and reaches the download under test.
        serve_release("", "v1.19.1", c.download);
        const auto e = error_of("install_arkapi", args(install, {{"preservePlugins", Json::array()}}));
        EXPECT_EQ(e.rfind(c.error_start, 0), 0u) << e;
        EXPECT_TRUE(arkapi_same_tree(copy.path() / "Win64", win64)) << e;
        // An update also removes the old framework's files, so it must know that the archive is
        // sound before it starts.
        const auto u = error_of("update_arkapi", args(install));
        EXPECT_EQ(u.rfind(c.error_start, 0), 0u) << u;
        EXPECT_TRUE(arkapi_same_tree(copy.path() / "Win64", win64)) << u;
    }
}

// A framework folder that is a link: the update would write through it, so it is refused before
// the old framework's files go.
TEST_F(ArkApiCommands, AnUpdateThatWouldWriteThroughALinkRemovesNothing) {
    const fs::path install = installed("1.19");
    const fs::path win64 = utils::win64_dir(install);
    testing::TempDir outside{"arkapi-linked"};
    // The folder is moved away and linked back. Its files can still be reached through the link,
    // and the log stays in Win64, so the installation counts as present at version 1.19 and the
    // update gets as far as the link.
    fs::rename(win64 / "ArkApi", outside.path() / "ArkApi");
    fs::create_directory_symlink(outside.path() / "ArkApi", win64 / "ArkApi");
    testing::TempDir copy{"arkapi-linked-before"};
    // `copy_symlinks` keeps the link a link in the reference copy.
    fs::copy(win64, copy.path() / "Win64", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    serve_release(framework_archive(), "v1.19.1");
    const auto e = error_of("update_arkapi", args(install));
    // The message is that of a failed write, yet the loader must still be "loader v1": the check
    // on the targets comes before the first removal.
    EXPECT_EQ(e.rfind("Failed to create file ", 0), 0u) << e;
    EXPECT_NE(e.find("it lies behind a link"), std::string::npos) << e;
    EXPECT_TRUE(arkapi_same_tree(copy.path() / "Win64", win64));
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v1");
}

// While a profile's server at the installation runs, none of the three touches it, however the
// path is written, and nothing is fetched; once it stops they go ahead.
TEST_F(ArkApiCommands, RefusedWhileTheInstallationsServerRuns) {
    testing::FakeArkServer game("arkapi-running");
    const std::string tracking = database::new_tracking_id();
    // "Runner" has the tracking id that the server is started with below. "Blank" names the same
    // folder in another spelling and without an id, and "Idle" belongs to another folder.
    add_profile("run", "Runner", game.install_path(), tracking);
    add_profile("idle", "Idle", (root / "idle").string(), database::new_tracking_id());
    add_profile("blank", "Blank", game.install_path() + "/.", "");
    const fs::path win64 = game.win64_dir();
    arkapi_put(win64 / "AsaApiLoader.exe", "loader v1");
    arkapi_put(win64 / "ArkApi" / "AsaApi.dll", "framework v1");
    arkapi_put(win64 / "ArkApi" / "Plugins" / "Mine" / "config.json", "mine");
    arkapi_put(win64 / "logs" / "ArkApi_1.log", "[API][info] ARK:SA Api V1.19 loaded\n");
    testing::TempDir copy{"arkapi-running-before"};
    fs::copy(win64 / "ArkApi", copy.path() / "ArkApi", fs::copy_options::recursive);
    // Version 1.20 is newer than the 1.19 in the log, so the running server is the one reason left
    // for the update to be refused.
    serve_release(framework_archive(), "v1.20");

    game.start({"TheIsland_WP?listen", "-NoBattlEye", "-as" + tracking});
    // Going into ShooterGame and back out leads to the same folder, so a plain comparison of the
    // path texts would not see that its server runs.
    const std::string spelled = game.install_path() + "/ShooterGame/..";
    const std::pair<const char*, Json> calls[] = {
        {"install_arkapi", args(game.install(), {{"preservePlugins", Json::array()}})},
        {"install_arkapi", {{"installPath", spelled}, {"preservePlugins", Json::array()}}},
        {"update_arkapi", args(game.install())},
        {"uninstall_arkapi", args(game.install(), {{"deletePlugins", true}})},
        {"uninstall_arkapi", {{"installPath", spelled}, {"deletePlugins", false}}},
    };
    for (const auto& [command, a] : calls)
        EXPECT_EQ(error_of(command, a), ac::kArkApiServerRunning) << command << " " << a.dump();
    EXPECT_TRUE(arkapi_same_tree(copy.path() / "ArkApi", win64 / "ArkApi"));
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v1");
    EXPECT_TRUE(fs::exists(win64 / "logs" / "ArkApi_1.log"));
    // No request for the release was made, so the refusal comes before the lookup.
    EXPECT_EQ(stub.count(kArkApiTestRelease), 0u);
    // Another installation is not held up by it.
    EXPECT_EQ(body_ok("install_arkapi", args(root / "idle", {{"preservePlugins", Json::array()}})), "null");

    game.stop();
    // The update comes first because it needs the log with 1.19. It works on the same folder as
    // the refused calls, which shows that a refusal leaves nothing claimed.
    EXPECT_EQ(body_ok("update_arkapi", args(game.install())), "null");
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v2");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "Plugins" / "Mine" / "config.json"), "mine");
    EXPECT_EQ(body_ok("uninstall_arkapi", args(game.install(), {{"deletePlugins", true}})), "null");
    EXPECT_FALSE(fs::exists(win64 / "ArkApi"));
}

// An update keeps the whole plugins folder without being told any names, unlike an install, which
// keeps only the plugins listed for it.
TEST_F(ArkApiCommands, UpdateKeepsThePluginsAndAsksForTheReleaseOnce) {
    const fs::path install = installed("1.19");
    const fs::path win64 = utils::win64_dir(install);
    testing::TempDir copy{"arkapi-plugins"};
    fs::copy(win64 / "ArkApi" / "Plugins", copy.path() / "Plugins", fs::copy_options::recursive);
    serve_release(framework_archive(), "v1.19.1");

    EXPECT_EQ(body_ok("update_arkapi", args(install)), "null");
    // Comparing the whole tree shows two things: "my settings" was not replaced, and the archive's
    // plugin "Other" was not added.
    EXPECT_TRUE(arkapi_same_tree(copy.path() / "Plugins", win64 / "ArkApi" / "Plugins"));
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v2");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "AsaApi.dll"), "framework loader v2");
    EXPECT_FALSE(fs::exists(win64 / "ArkApi" / "Settings.ini"));  // the old framework's files went first
    // The archive brings no logs of its own, so from here on the version is unknown until a new
    // log is written.
    EXPECT_FALSE(fs::exists(win64 / "logs"));
    EXPECT_EQ(stub.count(kArkApiTestRelease), 1u);

    // Now without a version line: the update cannot judge; with one that is current, nothing moves.
    EXPECT_EQ(error_of("update_arkapi", args(install)), "Could not determine current ArkAPI version");
    // Versions are compared part by part as numbers: in 1.20 against 1.3, 20 is greater than 3, so
    // the release is older. Read as text or as a decimal number, 1.3 would look newer.
    arkapi_put(win64 / "logs" / "ArkApi_2.log", "[API][info] ARK:SA Api V1.20 loaded\n");
    serve_release(framework_archive("loader v3"), "v1.3");
    EXPECT_EQ(error_of("update_arkapi", args(install)), "No update available");
    // Where the update reports an error, the check answers null: being current is a normal result
    // for it.
    EXPECT_EQ(call_ok("check_arkapi_update", args(install)), Json());
    EXPECT_EQ(arkapi_read(win64 / "AsaApiLoader.exe"), "loader v2");
    // The one download is from the first update. Neither the unknown nor the current version led
    // to another.
    EXPECT_EQ(stub.count("/AsaApi_1.2.zip"), 1u);

    // With equal leading parts the longer version is the newer one, so 1.20.1 follows 1.20.
    serve_release(framework_archive("loader v3"), "v1.20.1");
    EXPECT_EQ(call_ok("check_arkapi_update", args(install))["tag_name"], "v1.20.1");

    // Not installed: refused before any request.
    const auto asked = stub.count(kArkApiTestRelease);
    EXPECT_EQ(error_of("update_arkapi", args(root / "empty")), "ArkAPI is not installed");
    EXPECT_EQ(error_of("check_arkapi_update", args(root / "empty")), "ArkAPI is not installed");
    EXPECT_EQ(stub.count(kArkApiTestRelease), asked);
}

TEST_F(ArkApiCommands, UpdateWithoutAPluginsFolderWritesTheArchivesPlugins) {
    const fs::path install = installed("1.19");
    const fs::path win64 = utils::win64_dir(install);
    // Without this folder there is nothing to keep, so the plugins in the archive are written as
    // in a first installation.
    fs::remove_all(win64 / "ArkApi" / "Plugins");
    // The suffix does not stop the comparison: "v2.0-beta" still counts as newer than 1.19.
    serve_release(framework_archive(), "v2.0-beta");
    EXPECT_EQ(body_ok("update_arkapi", args(install)), "null");
    EXPECT_EQ(arkapi_read(win64 / "ArkApi" / "Plugins" / "Permissions" / "config.json"),
              R"({"default":true})");
}

TEST_F(ArkApiCommands, AnEmptyArchiveIsAnInstallationOfNothing) {
    const fs::path install = root / "empty-archive";
    // An archive without entries is still a valid zip, unlike the broken ones above, so it is
    // accepted and Win64 is created empty.
    serve_release(ZipBuilder().build());
    EXPECT_EQ(body_ok("install_arkapi", args(install, {{"preservePlugins", Json::array()}})), "null");
    EXPECT_TRUE(fs::is_empty(utils::win64_dir(install)));
}

// The same content is removed once with and once without the plugins, and what belongs to the game
// or to others must stay both times.
TEST_F(ArkApiCommands, UninstallRemovesTheFrameworkAndNeverFollowsLinks) {
    testing::TempDir outside{"arkapi-outside"};
    arkapi_put(outside / "keep.txt", "outside");
    for (bool delete_plugins : {false, true}) {
        // The letters only keep the two installations apart; uninstalling works without a readable
        // version.
        const fs::path install = installed(delete_plugins ? "a" : "b");
        const fs::path win64 = utils::win64_dir(install);
        // This file name is shared with other programs. Its content does not mention the
        // framework, so it has to stay, while the one holding "AsaApi" near the end of this test
        // is removed.
        arkapi_put(win64 / "config.json", R"({"other":"program"})");
        arkapi_put(win64 / "Lib" / "x.lib", "lib");
        arkapi_put(win64 / "ArkServer.exe", "the game");
        // There is one link in each folder that is cleared. The links go, but the folder behind
        // them must keep its file, which `keep.txt` shows.
        fs::create_directory_symlink(outside.path(), win64 / "ArkApi" / "Linked");
        fs::create_directory_symlink(outside.path(), win64 / "logs" / "linked");

        EXPECT_EQ(body_ok("uninstall_arkapi", args(install, {{"deletePlugins", delete_plugins}})), "null");
        EXPECT_EQ(fs::exists(win64 / "ArkApi" / "Plugins" / "Mine" / "Mine.dll"), !delete_plugins);
        EXPECT_EQ(fs::exists(win64 / "ArkApi"), !delete_plugins);
        // With the plugins kept, "Plugins" is the only entry left in ArkApi: the library, the
        // settings file and the link are gone.
        if (!delete_plugins) {
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(win64 / "ArkApi"))
                left.push_back(e.path().filename());
            EXPECT_EQ(left, std::vector<std::string>{"Plugins"});
        }
        for (const char* gone : {"AsaApiLoader.exe", "Lib", "logs"})
            EXPECT_FALSE(fs::exists(win64 / gone)) << gone;
        EXPECT_EQ(arkapi_read(win64 / "config.json"), R"({"other":"program"})");
        EXPECT_EQ(arkapi_read(win64 / "ArkServer.exe"), "the game");
        EXPECT_EQ(arkapi_read(outside / "keep.txt"), "outside");
    }

    // The framework's own config.json goes; an installation without the framework is no error.
    const fs::path bare = root / "bare";
    arkapi_put(utils::win64_dir(bare) / "config.json", R"({"AsaApi":1})");
    EXPECT_EQ(body_ok("uninstall_arkapi", args(bare, {{"deletePlugins", true}})), "null");
    EXPECT_FALSE(fs::exists(utils::win64_dir(bare) / "config.json"));
    EXPECT_EQ(body_ok("uninstall_arkapi", args(root / "never", {{"deletePlugins", false}})), "null");
    // The choice about the plugins has to be made by the caller, so leaving it out is an error
    // that names the argument.
    EXPECT_NE(error_of("uninstall_arkapi", args(bare)).find("deletePlugins"), std::string::npos);
}

// The first install is held in its download while other calls are tried against the same folder
// and against another one.
TEST_F(ArkApiCommands, OneOperationAtATimePerInstallation) {
    const fs::path install = root / "busy";
    // The download never answers until its server closes, which ends the first call.
    std::optional<LoopbackHttp> slow(std::in_place, 404);
    serve_release(framework_archive());
    Json release = {{"tag_name", "v1"},
                    {"assets", {{{"name", "a.zip"}, {"browser_download_url", slow->url("/a.zip")}}}}};
    // This replaces the release set just before: the lookup still goes to `stub`, but the
    // archive's address now points to `slow`.
    stub.set(kArkApiTestRelease, {200, release.dump()});
    slow->set("/a.zip", {LoopbackHttp::kNever});
    std::string first_error;
    // `first_error` is written on this thread, so it may only be read after `join()`.
    std::thread first([&] {
        first_error = error_of("install_arkapi", args(install, {{"preservePlugins", Json::array()}}));
    });
    // Once the request has arrived, the first call is known to be inside its operation. Without
    // this wait the second call could get in ahead of it.
    ASSERT_TRUE(slow->wait_for(1));
    EXPECT_EQ(error_of("install_arkapi", args(install, {{"preservePlugins", Json::array()}})),
              ac::kArkApiBusy);
    // "busy/." is another spelling of the same folder, so the claim must be held on the resolved
    // path and not on the text.
    EXPECT_EQ(error_of("uninstall_arkapi", args(root / "busy/.", {{"deletePlugins", true}})),
              ac::kArkApiBusy);
    EXPECT_EQ(error_of("update_arkapi", args(install)), ac::kArkApiBusy);
    // Another installation is not held up.
    EXPECT_EQ(body_ok("uninstall_arkapi", args(root / "other", {{"deletePlugins", true}})), "null");
    // Closing the server breaks the transfer, so the first call ends with a download error. The
    // uninstall at the end then shows that a failed operation gives up its claim too.
    slow.reset();
    first.join();
    EXPECT_EQ(first_error.rfind("Failed to download ArkAPI: ", 0), 0u) << first_error;
    // The claim ends with its operation.
    EXPECT_EQ(body_ok("uninstall_arkapi", args(install, {{"deletePlugins", true}})), "null");
}

}  // namespace
}  // namespace vam
