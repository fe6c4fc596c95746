// Verifying a profile's server files as the pages do it (POST /ipc, events on /events): the status
// service shows it, a corrupted app state is recovered from once, and verifications of a running,
// updating or already verifying server are refused.
#include <gmock/gmock.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../fakes/discord/fake_discord.hpp"
#include "commands/steamcmd_commands/verify.hpp"
#include "database/profiles.hpp"
#include "services/discord/utils.hpp"
#include "steamcmd_fixture.hpp"
#include "utils/process_match.hpp"

namespace vam::testing {
namespace {

using ::testing::ElementsAre;

// The running-server check scans every process of the machine, and other tests start fake
// servers at the same time: each test process has its own marker.
const std::string kSteamcmdVerifyTracking = database::new_tracking_id();

// Adds one profile, p-1, with an existing install folder and a registered status, which is the
// least a verification needs to be accepted.
class SteamCmdVerify : public SteamCmdFixture {
  protected:
    void SetUp() override {
        SteamCmdFixture::SetUp();
        // Set before the server is registered, so that detection adds no status of its own to
        // sequences the tests compare exactly.
        status->first_detection_delay = 1h;  // the test sets every status itself
        // A verification is refused when the install folder is missing.
        fs::create_directories(install);
        add_profile("p-1", install.string(), kSteamcmdVerifyTracking);
        status->register_server(kSteamcmdVerifyTracking, "Server p-1", install.string());
    }
    Json args() const { return Json{{"profileUuid", "p-1"}}; }
    // Verifications from Discord: the real verification, its reports to channel 123 of `discord`.
    void report_to(const test::FakeDiscord& discord) {
        state->manage<ServerFileVerifier>(
            std::make_shared<commands::steamcmd_commands::FileVerification>(app));
        set_setting("discord_api_base_url", discord.api_base());
        // An UPDATE changes nothing when the table is empty, so this relies on the settings row
        // that the fresh database already holds.
        exec("UPDATE discord_settings SET bot_token = 'tok', channel_id = '123'");
    }
    std::vector<std::string> statuses() {
        // Keeps every change in order, including repeated values, so a second round of
        // verification is visible.
        std::vector<std::string> out;
        for (const auto& e : pushed("server-status-changed"))
            if (e["tracking_id"] == kSteamcmdVerifyTracking) out.push_back(e["new_status"]);
        return out;
    }
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        for (const auto& e : pushed_for("verification_progress", "profileUuid", "p-1"))
            out.push_back(e["step"].get<std::string>() + " " + e["progress"].dump());
        return out;
    }

    fs::path install = home.path() / "servers" / "island";
};

// The first run reports 0x602 and leaves state files behind; the second succeeds without writing a
// manifest. A manifest missing at the end was therefore deleted by the recovery and not merely
// replaced.
TEST_F(SteamCmdVerify, ACorruptedStateIsClearedAndVerifiedAgain) {
    install_steamcmd(
        {R"({"outcome":"0x602","app_state":true})", R"({"outcome":"success","write_manifest":false})"});
    EXPECT_EQ(invoke("verify_server_files", args()).second, "null");

    // Each of the two attempts goes through "Verifying" and back to "Offline", which makes four
    // changes.
    EXPECT_TRUE(eventually([&] { return statuses().size() >= 4; }));
    EXPECT_THAT(statuses(), ElementsAre("Verifying", "Offline", "Verifying", "Offline"));
    // Completion is announced once for the command, not once for each attempt.
    ASSERT_TRUE(eventually([&] { return pushed("server_installation_complete").size() == 1; }));
    const auto s = steps();
    const auto error = std::find(s.begin(), s.end(), "Error 0");
    // Needed before the next search, which starts at this position: finding "Complete 100" from
    // here on proves that it came after the error.
    ASSERT_NE(error, s.end());
    EXPECT_NE(std::find(error, s.end(), "Complete 100"), s.end());
    for (const char* gone : {"steamapps/appmanifest_2430930.acf", "steamapps/appworkshop_2430930.acf",
                             "steamapps/downloading/2430930"})
        EXPECT_FALSE(fs::exists(steamcmd / gone)) << gone;
    // Only the folder of this app is cleared. Its parent stays, as it may hold downloads of other
    // apps.
    EXPECT_TRUE(fs::exists(steamcmd / "steamapps" / "downloading"));
    // The same state is cleared in the server's own folder, not just in that of SteamCMD.
    EXPECT_FALSE(fs::exists(install / "steamapps" / "appmanifest_2430930.acf"));
    EXPECT_FALSE(fs::exists(install / "steamapps" / "downloading" / "2430930"));
    EXPECT_EQ(pushed("server_installation_complete")[0], Json({{"installPath", install.string()}}));
    // The failed run and a single retry.
    EXPECT_EQ(invocations().size(), 2u);
}

// None of these outcomes starts a second run, which the invocation count checks for every case.
TEST_F(SteamCmdVerify, OutcomesWithoutRecovery) {
    struct Case {
        const char* scenario;
        const char* error;  // "" for success
    };
    // An 0x202 state gets a message of its own. With outcome "none" the exit code decides: 0
    // passes and 8 fails, with the error output appended after trimming, so "  disk full  " is
    // shown as "disk full". A reported success outweighs exit code 6, but not the end by a signal.
    const Case cases[] = {
        {R"({"outcome":"0x202"})",
         "Server update is required before verification can proceed. Please update the server first."},
        {R"({"outcome":"none","exit":8})",
         "SteamCMD verification failed. The server files may be corrupted or not properly installed."},
        {R"({"outcome":"none","exit":8,"stderr":"  disk full  "})",
         "SteamCMD verification failed: disk full"},
        {R"({"outcome":"success","exit":6})", ""},
        // Killed after its closing line: a run that did not end by itself is no verification.
        {R"({"outcome":"success","signal":9})",
         "SteamCMD verification failed. The server files may be corrupted or not properly installed."},
        {R"({"outcome":"none","exit":0})", ""},
    };
    install_steamcmd();
    for (const auto& c : cases) {
        set_scenario({c.scenario});
        // Makes the count below apply to this case alone. Removing a log that does not exist yet
        // is no error.
        fs::remove(steamcmd / "invocations.log");
        EXPECT_EQ(error_of("verify_server_files", args()), c.error) << c.scenario;
        EXPECT_EQ(invocations().size(), 1u) << c.scenario;
        // Whatever the outcome, the server must not stay in "Verifying".
        EXPECT_EQ(status->get_status(kSteamcmdVerifyTracking), ServerStatus::Offline);
    }
}

// Goes through three reasons for refusal one after the other. Each has to be gone before the next
// is tried, or the wrong one would answer.
TEST_F(SteamCmdVerify, RefusedWhileRunningUpdatingOrVerifying) {
    install_steamcmd({R"({"sleep_ms":800})"});
    FakeArkServer game("verify-running");
    // The running check finds the process by the tracking id on its command line, so the argument
    // must carry the id of this profile.
    game.start({"TheIsland_WP?listen", std::string("-as") + kSteamcmdVerifyTracking});
    // A new process is not visible at once; asking earlier could let the verification through.
    ASSERT_TRUE(eventually(
        [&] { return commands::server_management::is_server_process_running(kSteamcmdVerifyTracking); }));
    EXPECT_EQ(error_of("verify_server_files", args()),
              "Cannot verify server files while the server is running");
    game.stop();
    // A process that is still ending would cause the refusal for a running server again.
    ASSERT_TRUE(eventually(
        [&] { return !commands::server_management::is_server_process_running(kSteamcmdVerifyTracking); }));

    // This marker is kept under the profile's uuid, not its tracking id. An update in progress is
    // answered with the same text as a verification.
    ASSERT_TRUE(markers->mark_auto_update_active("p-1").ok());
    EXPECT_EQ(error_of("verify_server_files", args()), "Verification already in progress for this profile");
    ASSERT_TRUE(markers->mark_auto_update_inactive("p-1").ok());

    std::pair<long, std::string> first;
    std::thread t([&] { first = invoke("verify_server_files", args()); });
    // An entry in the log proves that the first verification has passed its checks and is running,
    // with 800 ms left for the second request to meet it.
    ASSERT_TRUE(eventually([&] { return !invocations().empty(); }));
    EXPECT_EQ(error_of("verify_server_files", args()), "Verification already in progress for this profile");
    t.join();
    EXPECT_EQ(first.second, "null");
    EXPECT_TRUE(eventually([&] { return pushed("server_installation_complete").size() == 1; }));
    // One pair of changes for four requests: the refused ones did not touch the status.
    EXPECT_THAT(statuses(), ElementsAre("Verifying", "Offline"));
}

// The run would last 60 s against a limit of 500 ms. Besides the error, the test checks what
// remains: the status, the last progress step and the processes.
TEST_F(SteamCmdVerify, AnOverrunningRunIsKilledAndTheServerLeftOffline) {
    set_limits([](auto& l) { l.verify_total = 500ms; });
    install_steamcmd({R"({"overrun_ms":60000})"});
    EXPECT_EQ(error_of("verify_server_files", args()), "SteamCMD verification timed out after 2 hours");
    EXPECT_EQ(status->get_status(kSteamcmdVerifyTracking), ServerStatus::Offline);
    // "Error 0" must be the last step, so that a page showing progress does not stay in the middle
    // of a verification.
    EXPECT_TRUE(eventually([&] { return !steps().empty() && steps().back() == "Error 0"; }));
    EXPECT_TRUE(eventually([&] { return no_steamcmd_left(); }));
}

TEST_F(SteamCmdVerify, ASilentRunIsWaitedFor) {
    // Only the whole run is limited: a pause in the output is no reason to kill it.
    set_limits([](auto& l) { l.steamcmd_silence = 100ms; });
    install_steamcmd({R"({"silent_ms":600})"});
    EXPECT_EQ(error_of("verify_server_files", args()), "");
}

TEST_F(SteamCmdVerify, WaitsForAnotherInstallationOfSteamCmdInsteadOfRacingIt) {
    install_steamcmd();
    // One missing library makes SteamCMD incomplete. With the flag below raised, the verification
    // has to wait instead of installing it a second time.
    fs::remove(steamcmd / "steamclient64.dll");
    markers->steamcmd_installing->store(true);  // a download_steamcmd is at work
    std::pair<long, std::string> reply;
    std::thread t([&] { reply = invoke("verify_server_files", args()); });
    ASSERT_TRUE(eventually([&] { return !steps().empty(); }));
    EXPECT_EQ(pushed("verification_progress")[0]["message"], "Waiting for SteamCMD...");
    // While the other installation is at work there is neither a SteamCMD run nor a change of its
    // status.
    EXPECT_TRUE(invocations().empty());
    EXPECT_TRUE(pushed("steamcmd_status_changed").empty());
    // The file comes before the flag: once the flag falls, the verification looks for a complete
    // SteamCMD, and a library still missing would make it start an installation itself.
    write_file(steamcmd / "steamclient64.dll", "dll");
    markers->steamcmd_installing->store(false);
    t.join();
    EXPECT_EQ(reply.second, "null");
    // SteamCMD was complete once the other installation ended: no installation of its own.
    EXPECT_TRUE(pushed("steamcmd_status_changed").empty());
    // The verification must not leave the flag raised, or later commands would wait for an
    // installation nobody is doing.
    EXPECT_FALSE(markers->steamcmd_installing->load());
}

// Recovery deletes folders, so a link in them could lead it to files that are not the server's.
// Files outside the installation serve as witnesses in three arrangements of links.
TEST_F(SteamCmdVerify, RecoveryNeverFollowsLinksOutOfTheInstallation) {
    TempDir outside("verify-outside");
    write_file(outside.path() / "keep" / "file", "precious");
    // A link inside the downloading state is removed as a link.
    write_file(install / "steamapps" / "downloading" / "2430930" / "part", "x");
    fs::create_directory_symlink(outside.path() / "keep",
                                 install / "steamapps" / "downloading" / "2430930" / "link");
    install_steamcmd({R"({"outcome":"0x602","write_manifest":false})", R"({"outcome":"success"})"});
    EXPECT_EQ(error_of("verify_server_files", args()), "");
    EXPECT_EQ(read_file(outside.path() / "keep" / "file"), "precious");
    // symlink_status looks at the entry itself, so even a link whose target is gone would count as
    // still present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / "steamapps" / "downloading" / "2430930")));

    // A state folder that is itself a link, or a "steamapps" that leads elsewhere, is refused.
    fs::create_directory_symlink(outside.path() / "keep", install / "steamapps" / "downloading" / "2430930");
    set_scenario({R"({"outcome":"0x602","write_manifest":false})"});
    EXPECT_THAT(error_of("verify_server_files", args()),
                ::testing::StartsWith("Failed to delete server downloading state: "));
    EXPECT_EQ(read_file(outside.path() / "keep" / "file"), "precious");
    // remove_all deletes a link and not its target, so the witness outside survives this clean-up
    // too.
    fs::remove_all(install / "steamapps");
    write_file(outside.path() / "apps" / "appmanifest_2430930.acf", "theirs");
    // The manifest is an ordinary file here; what puts it out of bounds is that the folder above
    // it is a link.
    fs::create_directory_symlink(outside.path() / "apps", install / "steamapps");
    EXPECT_THAT(error_of("verify_server_files", args()),
                ::testing::StartsWith("Failed to delete server app manifest: "));
    EXPECT_EQ(read_file(outside.path() / "apps" / "appmanifest_2430930.acf"), "theirs");
}

TEST_F(SteamCmdVerify, VerificationsOnOneSteamCmdTakeTurns) {
    // The first run holds SteamCMD until the second verification is seen waiting for it, however
    // slow the machine is.
    const fs::path hold = home.path() / "release-first-run";
    // The first run waits for the hold file to appear, and the empty object asks for a plain
    // second run.
    install_steamcmd({R"({"hold_until":")" + hold.string() + R"("})", R"({})"});
    const fs::path second = home.path() / "servers" / "second";
    fs::create_directories(second);
    add_profile("p-2", second.string(), "ffeeddccbbaa99887766554433221100");
    std::pair<long, std::string> first;
    // A success leaves "", so this starting value keeps a call that never ran from passing for
    // one.
    std::string second_error = "not run";
    std::thread t([&] { first = invoke("verify_server_files", args()); });
    // The first verification must have its run going before the second is started, or their roles
    // could be swapped.
    ASSERT_TRUE(eventually([&] { return !invocations().empty(); }));
    std::thread u([&] { second_error = error_of("verify_server_files", Json{{"profileUuid", "p-2"}}); });
    // The result is kept instead of asserted here: the hold file has to be written and both
    // threads joined even if the wait fails.
    const bool waited = eventually([&] {
        for (const auto& e : pushed_for("verification_progress", "profileUuid", "p-2"))
            if (e["message"] == "Waiting for SteamCMD...") return true;
        return false;
    });
    // Counted while the first run is still held, so the second verification has not started its
    // own.
    EXPECT_EQ(invocations().size(), 1u);
    write_file(hold, "go");
    t.join();
    u.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(first.second, "null");
    EXPECT_EQ(second_error, "");
    EXPECT_EQ(invocations().size(), 2u);
    EXPECT_FALSE(fs::exists(steamcmd / "overlaps.log"));
}

// A profile that is unknown and one whose folder is gone are refused before any run, status change
// or progress event.
TEST_F(SteamCmdVerify, UnknownProfilesAndMissingFoldersChangeNothing) {
    install_steamcmd();
    EXPECT_EQ(error_of("verify_server_files", Json{{"profileUuid", "nobody"}}), "Profile not found: nobody");
    // SetUp created this folder; the profile stays in the database and still points to it.
    fs::remove_all(install);
    EXPECT_EQ(error_of("verify_server_files", args()),
              "Install directory does not exist: " + install.string());
    EXPECT_TRUE(invocations().empty());
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(steps().empty());
}

// A verification of every offline server from Discord: both run through the SteamCMD stand-in in
// turn, the second run fails, and one summary reaches the bot's channel.
TEST_F(SteamCmdVerify, BulkVerificationFromDiscordReportsEachServer) {
    test::FakeDiscord discord;
    report_to(discord);
    const fs::path second = home.path() / "servers" / "second";
    for (const auto& dir : {install, second})
        write_file(dir / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe", "exe");
    add_profile("p-2", second.string(), database::new_tracking_id());
    install_steamcmd({R"({"outcome":"success"})", R"({"outcome":"none","exit":8,"stderr":"disk full"})"});

    // The call returns once the work has started, so count and text describe the plan and not the
    // result. 222 is the user the later report mentions.
    const auto [n, text] = block_on(discord::start_bulk_verify_update(app, 222));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(text,
              "Verification/update started for 2 server(s): Server p-1, Server p-2. Check the panel for "
              "progress.");
    // Asks the fake server anew at each call and takes only messages posted to the configured
    // channel.
    const auto posts = [&] { return discord.requests_to("POST", "/channels/123/messages"); };
    // The verifications go on in the background, and the summary comes only after both have ended.
    ASSERT_TRUE(discord.wait_until([&] { return !posts().empty(); }, 60s));
    const std::string report = posts()[0].json()["content"];
    // Which server is verified first is left open, so the comparison stops at "Server p-" and fits
    // either. One success of two gives (1/2).
    EXPECT_EQ(
        report.rfind("<@222> **Bulk Verification Complete** (1/2)\n\n**Successful:**\n\u2022 `Server p-", 0),
        0u)
        << report;
    EXPECT_NE(report.find("\n\n**Failed:**\n\u2022 `Server p-"), std::string::npos) << report;
    // The reason from the tool's error output is carried through to the line of the failed server.
    EXPECT_NE(report.find("` - SteamCMD verification failed: disk full\n"), std::string::npos) << report;
    // One run for each server: the failure is not tried again.
    EXPECT_EQ(invocations().size(), 2u);
    EXPECT_FALSE(fs::exists(steamcmd / "overlaps.log"));
}

// One server's verification from Discord, as its control message starts it: a run through the
// SteamCMD stand-in, then a report mentioning the user in the bot's channel, a success and a failure.
TEST_F(SteamCmdVerify, AVerificationOfOneServerFromDiscordReportsToTheChannel) {
    test::FakeDiscord discord;
    report_to(discord);
    install_steamcmd({R"({"outcome":"success"})", R"({"outcome":"none","exit":8,"stderr":"disk full"})"});
    const auto posts = [&] { return discord.requests_to("POST", "/channels/123/messages"); };

    // The answer only confirms the start; the result follows as a message in the channel.
    const auto first = block_on(discord::start_verify_update(app, "p-1", 222));
    EXPECT_TRUE(first.started);
    EXPECT_EQ(first.text, "Verification/update started for 'Server p-1'. Check the panel for progress.");
    // Also keeps the second call below from meeting a verification that is still in progress.
    ASSERT_TRUE(discord.wait_until([&] { return posts().size() == 1; }, 60s));
    EXPECT_EQ(
        posts()[0].json()["content"],
        "<@222> \u2705 **Verification Complete**\n`Server p-1` has been successfully verified/updated.");

    // Another user id shows that each report mentions whoever asked for that run.
    ASSERT_TRUE(block_on(discord::start_verify_update(app, "p-1", 333)).started);
    ASSERT_TRUE(discord.wait_until([&] { return posts().size() == 2; }, 60s));
    const std::string failed = posts()[1].json()["content"];
    // Only the beginning is compared, since the error text follows; its cause is looked for
    // separately below.
    EXPECT_EQ(failed.rfind(
                  "<@333> \u274c **Verification Failed**\n`Server p-1` failed to verify/update.\nError: ", 0),
              0u)
        << failed;
    EXPECT_NE(failed.find("disk full"), std::string::npos) << failed;
    EXPECT_EQ(invocations().size(), 2u);
}

}  // namespace
}  // namespace vam::testing
