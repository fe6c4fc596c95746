// Long work under way when the running program restarts in place: the restart's question names it,
// the restart records it as interrupted with its reason, the log says so, and the restarted program
// hands the record to the cards until the operator dismisses it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "model/json.hpp"
#include "platform/environment.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kIslandUuid = "9b2e4c1a-7d3f-4a5b-8e6c-1f0a2b3c4d5e";

// Running, as opposed to gone or ended and not yet reaped.
bool alive(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LongWorkApp : ::testing::Test {
    testing::RunningApp app;
    fs::path cache = app.home / "cache";
    fs::path steamcmd = cache / "steamcmd";
    fs::path install = app.home / "servers" / "island";

    void SetUp() override {
        app.env = {
            {"PATH", std::string(VAM_FAKES_DIR) + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin")}};
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
        // SteamCMD in the cache, holding the server's download before its last line until a file
        // appears that nobody writes.
        fs::create_directories(steamcmd);
        fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe");
        for (const char* dll : {"steamclient.dll", "steamclient64.dll"})
            testing::write_file(steamcmd / dll, "dll");
        testing::write_file(steamcmd / "scenario.jsonl",
                            R"({"hold_until":")" + (app.home / "never").string() + "\"}\n");
        fs::create_directories(install);
        Json profile{
            {"uuid", kIslandUuid},
            {"name", "Island"},
            {"install_path", install.string()},
            {"tracking_id", "e1" + std::string(kIslandUuid).substr(0, 8) + "00112233445566778899aa"}};
        ASSERT_EQ(call("create_profile", {{"profile", profile}}), "null");
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        return status == 200 ? body : "ERR " + std::to_string(status) + " " + body;
    }
    Json impact() {
        auto body = call("get_restart_impact");
        return body.rfind("ERR ", 0) == 0 ? Json::array() : Json::parse(body);
    }
    std::vector<long> steamcmd_pids() const {
        std::vector<long> pids;
        std::ifstream in(steamcmd / "pids.log");
        for (long pid; in >> pid;) pids.push_back(pid);
        return pids;
    }
    std::string daily_log() const {
        std::string text;
        for (const auto& f : fs::directory_iterator(app.home / "logs")) text += read_all(f.path());
        return text;
    }
};

TEST_F(LongWorkApp, ARestartNamesAHeldInstallationRecordsItAsInterruptedAndTheCardsGetIt) {
    EXPECT_EQ(impact(), Json::array());
    std::pair<long, std::string> install_reply;
    std::thread installer([&] {
        install_reply = app.invoke(
            "install_ark_server",
            json_write(Json{{"cacheDirectory", cache.string()}, {"installPath", install.string()}}),
            std::chrono::seconds(120));
    });
    ASSERT_TRUE(testing::eventually([&] { return !steamcmd_pids().empty(); })) << app.out();
    // The question the pages ask before a restart names the installation.
    ASSERT_TRUE(testing::eventually([&] { return impact().size() == 1; }));
    EXPECT_EQ(impact(), Json::array({"Island: the server installation ends unfinished"}));

    EXPECT_EQ(call("restart_application"), "null");
    // The same process comes back on the same address and token.
    ASSERT_TRUE(testing::eventually([&] { return testing::ui_lines(app.out()).size() == 2; }))
        << app.out() << app.err();
    installer.join();
    EXPECT_NE(install_reply, (std::pair<long, std::string>{200, "null"}));
    for (long pid : steamcmd_pids()) EXPECT_TRUE(testing::eventually([&] { return !alive(pid); })) << pid;

    Json work;
    ASSERT_TRUE(testing::eventually([&] {
        const auto body = call("get_interrupted_work");
        if (body.rfind("ERR ", 0) == 0) return false;
        work = Json::parse(body);
        return true;
    }));
    ASSERT_EQ(work.size(), 1u) << work.dump();
    EXPECT_EQ(work[0]["kind"], "install");
    EXPECT_EQ(work[0]["profile_uuid"], kIslandUuid);
    EXPECT_EQ(work[0]["label"], "the server installation");
    EXPECT_EQ(work[0]["reason"], "The Server Manager restarted");
    EXPECT_LE(work[0]["started_at"].get<std::int64_t>(), work[0]["interrupted_at"].get<std::int64_t>());
    EXPECT_THAT(daily_log(),
                HasSubstr("Island: the server installation was interrupted: The Server Manager restarted"));
    // Nothing of it runs in the restarted program.
    EXPECT_EQ(impact(), Json::array());

    EXPECT_EQ(call("dismiss_interrupted_work", {{"id", work[0]["id"]}}), "null");
    EXPECT_EQ(call("get_interrupted_work"), "[]");
}

// A close through the pages records the work it cuts short too, with its own reason, and the next
// start shows it.
TEST_F(LongWorkApp, AClosedProgramRecordsTheVerificationItCutShort) {
    // The server's files are there, so the verification runs SteamCMD, which holds.
    testing::write_file(install / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe", "exe");
    ASSERT_EQ(call("set_app_cache_directory", {{"path", cache.string()}}), "null");
    std::thread verifier([&] {
        (void)app.invoke("verify_server_files", json_write(Json{{"profileUuid", kIslandUuid}}),
                         std::chrono::seconds(120));
    });
    ASSERT_TRUE(testing::eventually([&] { return impact().size() == 1; })) << app.out() << app.err();
    EXPECT_EQ(impact(), Json::array({"Island: the verification of its files ends unfinished"}));
    testing::confirm_close(app.ui_url());
    verifier.join();
    EXPECT_EQ(app.wait_exit(), 0);

    // The next start, on a port of its own; its output replaces the first one's.
    const std::string first = app.ui_url();
    app.start({"--no-window", "--port", "0"});
    std::string url;
    ASSERT_TRUE(testing::eventually([&] {
        const auto urls = testing::ui_lines(app.out());
        if (urls.empty() || urls.back() == first) return false;
        url = urls.back();
        return true;
    })) << app.err();
    const auto [status, body] = testing::invoke_at(url, "get_interrupted_work");
    ASSERT_EQ(status, 200) << body;
    const Json work = Json::parse(body);
    ASSERT_EQ(work.size(), 1u) << body;
    EXPECT_EQ(work[0]["kind"], "verify");
    EXPECT_EQ(work[0]["profile_uuid"], kIslandUuid);
    EXPECT_EQ(work[0]["reason"], "The Server Manager was closed");
}

}  // namespace
}  // namespace vam::test
