// The server log reader on real files, and on the log of a running fake game server.
#include "utils/shootergame_log_reader.hpp"

#include <fstream>
#include <functional>
#include <optional>

#include "platform/utf8.hpp"
#include "server_status_support.hpp"
#include "utils/install_paths.hpp"

namespace vam::utils {
namespace {

namespace fs = std::filesystem;
using vam::testing::TempDir;
using vam::testing::write_file;

constexpr const char* kLine = "Server has completed startup and is now advertising for join.";

void no_pause(std::chrono::milliseconds) {}

TEST(LogReader, BoundedRangesHeadsAndTails) {
    TempDir dir("logread");
    const fs::path file = dir.path() / "a.log";
    write_file(file, "0123456789");
    struct Case {
        std::uint64_t offset, max;
        const char* bytes;
    } ranges[] = {{0, 4, "0123"}, {8, 100, "89"}, {10, 5, ""}, {50, 5, ""}, {3, 0, ""}};
    for (const auto& c : ranges) {
        auto got = read_file_range_shared(file, c.offset, c.max);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, c.bytes) << c.offset << "+" << c.max;
    }
    EXPECT_EQ(*read_log_tail(file, 1), "0123456789");  // more than the file: all of it

    write_file(file, std::string(3000, 'a') + "\xE2\x82\xAC" + "end");
    auto tail = read_log_tail(file, 0);
    ASSERT_TRUE(tail.ok());
    EXPECT_EQ(*tail, "");
    EXPECT_EQ(read_log_head(file, 1)->size(), 1024u);
    // A tail that starts inside a character reads it as a replacement.
    auto cut = read_file_range_shared(file, 3001, 100);
    EXPECT_EQ(platform::decode_utf8_lossy(*cut),
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "end");

    write_file(file, "");
    EXPECT_EQ(*read_log_tail(file, 4), "");
    EXPECT_FALSE(read_log_head(dir.path() / "missing.log", 1).ok());
    auto none = read_shootergame_log_tail(dir.path(), 4);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Log file not found: " + shootergame_log_path(dir.path()).string());
}

TEST(LogReader, VersionIsTheFirstWordBehindTheMarker) {
    struct Case {
        const char* text;
        std::optional<std::string> version;
    } cases[] = {
        {"Log file open\r\nARK Version: 55.21 more words\r\n", "55.21"},
        {"ARK Version:55.21\nARK Version: 56.0\n", "56.0"},    // no blank: passed over
        {"ARK Version:   \r\nARK Version: 57.1\r\n", "57.1"},  // nothing behind the marker
        {"ARK Version: 58.2\xC2\xA0"
         "beta\n",
         "58.2"},  // Unicode white space ends the word
        {"xx ARK Version: 59.3\tx", "59.3"},
        {"no version here\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_ark_version(c.text), c.version) << c.text;

    TempDir dir("logver");
    EXPECT_EQ(read_ark_version_with(dir.path(), no_pause), std::nullopt);
    write_file(shootergame_log_path(dir.path()), "ARK Version: 60.1\r\n");
    EXPECT_EQ(read_ark_version_with(dir.path(), no_pause), "60.1");
    EXPECT_EQ(block_on(read_ark_version(dir.path().string())), "60.1");
}

// A version found in a settled log is kept while the log keeps its size and time; any change to
// the file, its replacement or its removal is read again.
TEST(LogReader, TheVersionCacheReadsALogAgainOnceItChanged) {
    TempDir dir("logversion");
    const fs::path log = dir.path() / "ShooterGame.log";
    const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Rewritten in place, as the server's own writes go: the same file, with the time set after.
    auto write_settled = [&](const std::string& text, fs::file_time_type at) {
        std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(log, at);
    };
    ArkVersionCache cache;
    write_settled("ARK Version: 55.21\n", settled);
    EXPECT_EQ(cache.read(log, no_pause), "55.21");
    // Same size and time: kept, so a rewrite that restores both goes unseen.
    write_settled("ARK Version: 55.99\n", settled);
    EXPECT_EQ(cache.read(log, no_pause), "55.21");

    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> version;
    } cases[] = {
        {"new time", [&] { fs::last_write_time(log, settled + std::chrono::minutes(1)); }, "55.99"},
        {"new size", [&] { write_settled("ARK Version: 56.1\nmore\n", settled); }, "56.1"},
        {"replaced",
         [&] {
             write_file(dir.path() / "next.log", "ARK Version: 57.0\nmore\n");
             fs::last_write_time(dir.path() / "next.log", settled);
             fs::rename(dir.path() / "next.log", log);
         },
         "57.0"},
        {"removed", [&] { fs::remove(log); }, std::nullopt},
        // Just written: read, not kept, so the next change in the same tick is still seen.
        {"fresh", [&] { write_file(log, "ARK Version: 58.0\n"); }, "58.0"},
        {"fresh again", [&] { write_file(log, "ARK Version: 58.1\n"); }, "58.1"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(cache.read(log, no_pause), c.version) << c.what;
    }
}

TEST(LogReader, TheInstallVersionCacheFollowsTheLogAndFindsAMovedFolderAgain) {
    TempDir install("installversion");
    const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // A log written by a server that has been up a while, in a folder spelled `folder`.
    auto settled_log = [&](const std::string& folder, const std::string& text) {
        const fs::path log = install.path() / folder / "Saved/Logs/ShooterGame.log";
        write_file(log, text);
        fs::last_write_time(log, settled);
        return log;
    };
    const fs::path log = settled_log("ShooterGame", "ARK Version: 55.21\n");
    fs::last_write_time(install.path(), settled);
    InstallVersionCache cache;
    EXPECT_EQ(cache.read(install.path().string(), no_pause), "55.21");
    // The same file with the same size and time: kept.
    std::ofstream(log, std::ios::binary | std::ios::in | std::ios::out) << "ARK Version: 55.99\n";
    fs::last_write_time(log, settled);
    EXPECT_EQ(cache.read(install.path().string(), no_pause), "55.21");

    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> version;
    } cases[] = {
        {"log rewritten", [&] { settled_log("ShooterGame", "ARK Version: 56.1\nmore\n"); }, "56.1"},
        {"folder renamed, a new log in its place",
         [&] {
             fs::rename(install / "ShooterGame", install / "Old");
             settled_log("SHOOTERGAME", "ARK Version: 57.0\n");
             fs::last_write_time(install.path(), settled + std::chrono::minutes(1));
         },
         "57.0"},
        {"still there", [] {}, "57.0"},
        {"folder moved away",
         [&] {
             fs::rename(install / "SHOOTERGAME", install / "Gone");
             fs::last_write_time(install.path(), settled + std::chrono::minutes(2));
         },
         std::nullopt},
        {"folder moved back",
         [&] {
             fs::rename(install / "Gone", install / "shooterGame");
             fs::last_write_time(install.path(), settled + std::chrono::minutes(3));
         },
         "57.0"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(cache.read(install.path().string(), no_pause), c.version) << c.what;
    }
}

TEST(LogReader, PluginFrameworkLogNames) {
    struct Case {
        const char* name;
        bool is_log;
    } cases[] = {{"ArkApi_1.log", true},  {"ArkApi_.log", true}, {"arkapi_1.log", false},
                 {"ArkApi_1.txt", false}, {"ArkApi.log", false}, {"xArkApi_1.log", false}};
    for (const auto& c : cases) EXPECT_EQ(is_arkapi_log_name(c.name), c.is_log) << c.name;
}

TEST(LogReader, StartupCheckUsesTheHeadTheTailAndThePluginFrameworkLog) {
    TempDir dir("logstart");
    const fs::path install = dir.path();
    const fs::path log = shootergame_log_path(install);
    const fs::path api = arkapi_logs_dir(install);

    // No server log, no framework log.
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::NotComplete);
    // The framework log confirms it; a newer file wins, a stale one is skipped.
    write_file(api / "ArkApi_1.log", std::string("[STARTUP] Game thread stabilized\n"));
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::Complete);
    write_file(api / "ArkApi_2.log", "still loading\n");
    fs::last_write_time(api / "ArkApi_2.log", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::NotComplete);
    fs::remove(api / "ArkApi_2.log");
    fs::last_write_time(api / "ArkApi_1.log", fs::file_time_type::clock::now() - std::chrono::seconds(290));
    EXPECT_TRUE(is_startup_complete_in_arkapi_log(install));
    fs::last_write_time(api / "ArkApi_1.log", fs::file_time_type::clock::now() - std::chrono::seconds(301));
    EXPECT_FALSE(is_startup_complete_in_arkapi_log(install));

    // The line in the head, in the tail of a large file, or nowhere.
    write_file(log, std::string("ARK Version: 1\r\n") + kLine + "\r\n");
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::Complete);
    write_file(log, std::string(3 * 1024 * 1024, 'x') + "\r\n... is now advertising for join\r\n");
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::Complete);
    write_file(log, "ARK Version: 1\r\nstill starting\r\n");
    EXPECT_EQ(is_startup_complete_with(install, no_pause), StartupLogState::NotComplete);
}

TEST(LogReader, ALogThatCannotBeReadIsUnreadableAfterFiveAttempts) {
    TempDir dir("logbad");
    const fs::path log = shootergame_log_path(dir.path());
    // A socket in the log's place: its metadata reads, but it never opens (also for the superuser).
    fs::create_directories(log.parent_path());
    asio::io_context io;
    asio::local::stream_protocol::acceptor socket(io, asio::local::stream_protocol::endpoint(log.string()));
    std::vector<long> pauses;
    auto state = is_startup_complete_with(dir.path(),
                                          [&](std::chrono::milliseconds d) { pauses.push_back(d.count()); });
    EXPECT_EQ(state, StartupLogState::Unreadable);
    EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800}));
}

// The proof on a live log: the fake holds ShooterGame.log open and writes 3 MiB before the line.
TEST(LogReader, FindsTheStartupLinePastThreeMegabytesWhileTheServerWrites) {
    vam::testing::FakeArkServer server;
    server.write_control({{"log_padding_kib", 3 * 1024}, {"version", "61.7"}, {"startup_delay_ms", 100}});
    server.start();
    ASSERT_TRUE(vam::testing::eventually(
        [&] { return is_startup_complete(server.install()) == StartupLogState::Complete; },
        std::chrono::seconds(30)));
    EXPECT_GT(fs::file_size(server.log_path()), 3u * 1024 * 1024);
    EXPECT_EQ(block_on(read_ark_version(server.install_path())), "61.7");
    EXPECT_TRUE(server.running());
    // The server still writes its log after the reads.
    const auto size = fs::file_size(server.log_path());
    server.stop();
    EXPECT_GT(fs::file_size(server.log_path()), size);
}

}  // namespace
}  // namespace vam::utils
