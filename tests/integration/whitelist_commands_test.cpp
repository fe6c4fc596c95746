// A server's list files and the official cosmetic whitelist import, called by name through the
// router with the JSON a page sends, on temporary installations and a loopback stand-in for the
// official content host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "../support/small_fs.hpp"
#include "commands/whitelist_commands.hpp"
#include "database/db_conn.hpp"
#include "database/settings.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using commands::whitelist_commands::parse_cosmetic_whitelist;
using commands::whitelist_commands::parse_id_list;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kPve = "/asa/OfficialPVECosmeticWhitelist.txt";
constexpr const char* kPvp = "/asa/OfficialCosmeticWhitelist.txt";

struct ListFiles : ::testing::Test {
    Db db;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> conn = std::make_shared<DbConn>(std::move(db.conn));
    TempDir install;
    fs::path saved = install / "ShooterGame/Saved";
    fs::path win64 = install / "ShooterGame/Binaries/Win64";
    LoopbackHttp official{404};

    ListFiles() {
        state->manage<DbConn>(conn);
        set_base_url(official.base());
    }
    void set_base_url(const std::string& url) {
        auto g = conn->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::set_setting_if_changed(**g, "official_cosmetic_whitelist_base_url", url).ok());
    }
    // Calls for the installation unless the payload names another (other commands ignore the key).
    std::string call(const std::string& name, Json payload = Json::object()) {
        if (!payload.contains("installPath")) payload["installPath"] = install.str();
        return testing::CommandHarness({state, nullptr}).call(name, std::move(payload));
    }
    std::string error_of(const std::string& name, Json payload) {
        if (!payload.contains("installPath")) payload["installPath"] = install.str();
        return testing::CommandHarness({state, nullptr}).error_of(name, std::move(payload));
    }
};

TEST(IdListText, LinesAreTrimmedAndRepeatsDropped) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"  abc  \n\nabc\r\ndef", {"abc", "def"}},
        {"x\r\nx\n  \ny", {"x", "y"}},
        {"\xEF\xBB\xBF"
         "a\nb\n",
         {"\xEF\xBB\xBF"
          "a",
          "b"}},
        {"\t\u00A0a\u3000\nA\n", {"a", "A"}},
        {"", {}},
        {"\n \r\n", {}},
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(parse_id_list(text), ids) << text;
}

TEST(CosmeticWhitelistText, EntriesAndFlagsAsTheTextSpellsThem) {
    struct Case {
        std::string text;
        std::vector<CosmeticEntry> entries;
    };
    const std::vector<Case> cases = {
        {"123", {{"123", true, true}}},
        {"123|0", {{"123", false, true}}},
        {"123|1|0", {{"123", true, false}}},
        // A flag field with blanks is not "1".
        {" 123 | 1 | 1 ", {{"123", false, false}}},
        {"123|1|1|0|x", {{"123", true, true}}},
        {"|1|1", {}},
        {",,,", {}},
        {"   ", {}},
        {"111\n222", {{"111\n222", true, true}}},
        {"5,5|0", {{"5", true, true}, {"5", false, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_cosmetic_whitelist(c.text), c.entries) << c.text;
}

TEST_F(ListFiles, SavingCreatesTheFoldersAndWritesCleanedLists) {
    EXPECT_EQ(call("read_whitelist_data"),
              R"({"allowed_cheaters":[],"players_no_check_win64":[],"players_exclusive_join_win64":[],)"
              R"("allowed_cheaters_exists":false,"players_no_check_win64_exists":false,)"
              R"("players_exclusive_join_win64_exists":false})");
    EXPECT_EQ(call("read_cosmetic_whitelist"), R"({"content":"","exists":false})");
    EXPECT_EQ(call("read_dynamic_config"), R"({"content":"","exists":false})");

    EXPECT_EQ(
        call("save_whitelist_data",
             {{"data",
               {{"allowed_cheaters", {" a ", "", "a", "b"}}, {"players_no_check_win64", Json::array()}}}}),
        "null");
    EXPECT_EQ(slurp(saved / "AllowedCheaterAccountIDs.txt"), "a\nb\n");
    EXPECT_TRUE(fs::exists(win64 / "PlayersJoinNoCheckList.txt"));
    EXPECT_EQ(fs::file_size(win64 / "PlayersJoinNoCheckList.txt"), 0u);
    EXPECT_EQ(fs::file_size(win64 / "PlayersExclusiveJoinList.txt"), 0u);
    EXPECT_EQ(
        call("read_whitelist_data"),
        R"({"allowed_cheaters":["a","b"],"players_no_check_win64":[],"players_exclusive_join_win64":[],)"
        R"("allowed_cheaters_exists":true,"players_no_check_win64_exists":true,)"
        R"("players_exclusive_join_win64_exists":true})");
}

TEST_F(ListFiles, TheListsGoToTheirOwnFilesAndThePlatformListToNone) {
    spit(win64 / "PlayersExclusiveJoinList.txt", "old\n");
    EXPECT_EQ(call("save_whitelist_data", {{"data",
                                            {{"allowed_cheaters", {"c"}},
                                             {"players_no_check_win64", {"n1", "n2"}},
                                             {"players_no_check_platform", {"p"}},
                                             {"players_exclusive_join_win64", {"e"}}}}}),
              "null");
    EXPECT_EQ(slurp(saved / "AllowedCheaterAccountIDs.txt"), "c\n");
    EXPECT_EQ(slurp(win64 / "PlayersJoinNoCheckList.txt"), "n1\nn2\n");
    EXPECT_EQ(slurp(win64 / "PlayersExclusiveJoinList.txt"), "e\n");
    // The record read as an array of its values in field order; the last list may be left out.
    EXPECT_EQ(call("save_whitelist_data", {{"data", Json::array({{"c"}, Json::array(), Json::array()})}}),
              "null");
    EXPECT_EQ(fs::file_size(win64 / "PlayersExclusiveJoinList.txt"), 0u);
    EXPECT_EQ(fs::file_size(win64 / "PlayersJoinNoCheckList.txt"), 0u);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(install.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);
}

TEST_F(ListFiles, AnIncompleteRecordFailsBeforeAnyFileIsWritten) {
    const std::string error = error_of("save_whitelist_data", {{"data", {{"allowed_cheaters", {"a"}}}}});
    EXPECT_THAT(error, StartsWith("invalid args `data` for command `save_whitelist_data`"));
    EXPECT_THAT(error, HasSubstr("players_no_check_win64"));
    EXPECT_THAT(error_of("save_whitelist_data",
                         {{"data", {{"allowed_cheaters", {1}}, {"players_no_check_win64", {}}}}}),
                StartsWith("invalid args `data` for command `save_whitelist_data`"));
    EXPECT_THAT(error_of("read_whitelist_data", {{"installPath", 7}}),
                StartsWith("invalid args `installPath` for command `read_whitelist_data`"));
    EXPECT_FALSE(fs::exists(install / "ShooterGame"));
}

TEST_F(ListFiles, InvalidUtf8FailsTheReadEvenWhenTheOtherFilesAreFine) {
    spit(saved / "AllowedCheaterAccountIDs.txt", "ok\n");
    spit(win64 / "PlayersJoinNoCheckList.txt", "a\xFF\n");
    spit(win64 / "PlayersExclusiveJoinList.txt", "ok\n");
    EXPECT_EQ(error_of("read_whitelist_data", Json::object()),
              "Failed to read file '" + (win64 / "PlayersJoinNoCheckList.txt").string() +
                  "': stream did not contain valid UTF-8");
    spit(saved / "DynamicConfig.txt", "\xFF");
    EXPECT_EQ(error_of("read_dynamic_config", Json::object()), "Failed to read file '" +
                                                                   (saved / "DynamicConfig.txt").string() +
                                                                   "': stream did not contain valid UTF-8");
}

TEST_F(ListFiles, TextFilesAreWrittenAndReadByteForByte) {
    const std::string cosmetic = "111|1|0,\r\n 222 |x";
    const std::string config = "Key=1\r\nOther=\xC3\xA9";
    EXPECT_EQ(call("save_cosmetic_whitelist", {{"content", cosmetic}}), "null");
    EXPECT_EQ(call("save_dynamic_config", {{"content", config}}), "null");
    EXPECT_EQ(slurp(saved / "CosmeticWhitelist.txt"), cosmetic);
    EXPECT_EQ(slurp(saved / "DynamicConfig.txt"), config);
    EXPECT_EQ(Json::parse(call("read_cosmetic_whitelist")), Json({{"content", cosmetic}, {"exists", true}}));
    EXPECT_EQ(Json::parse(call("read_dynamic_config")), Json({{"content", config}, {"exists", true}}));
    EXPECT_EQ(call("save_dynamic_config", {{"content", ""}}), "null");
    EXPECT_EQ(fs::file_size(saved / "DynamicConfig.txt"), 0u);
    EXPECT_EQ(call("read_dynamic_config"), R"({"content":"","exists":true})");
}

TEST_F(ListFiles, TheShooterGameFolderIsFoundInAnyLetterCase) {
    spit(install / "shootergame/Saved/AllowedCheaterAccountIDs.txt", "z\n");
    EXPECT_EQ(call("save_cosmetic_whitelist", {{"content", "1"}}), "null");
    EXPECT_EQ(slurp(install / "shootergame/Saved/CosmeticWhitelist.txt"), "1");
    EXPECT_THAT(call("read_whitelist_data"), HasSubstr(R"("allowed_cheaters":["z"])"));
    EXPECT_FALSE(fs::exists(install / "ShooterGame"));
}

// On a full disk every save fails and each file keeps its old bytes, longer than a write buffer.
TEST_F(ListFiles, AFullDiskKeepsEveryOldFileWhole) {
    testing::SmallFs disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << testing::SmallFs::kUnavailable;
    const fs::path inst = disk.path() / "server";
    std::string ids;
    for (int i = 0; i < 1000; ++i) ids += "000200" + std::to_string(1000000000 + i) + "\n";
    const std::vector<fs::path> files = {inst / "ShooterGame/Saved/AllowedCheaterAccountIDs.txt",
                                         inst / "ShooterGame/Binaries/Win64/PlayersJoinNoCheckList.txt",
                                         inst / "ShooterGame/Binaries/Win64/PlayersExclusiveJoinList.txt",
                                         inst / "ShooterGame/Saved/CosmeticWhitelist.txt",
                                         inst / "ShooterGame/Saved/DynamicConfig.txt"};
    for (const auto& f : files) spit(f, ids);
    disk.fill();

    std::vector<std::string> more;
    for (int i = 0; i < 2000; ++i) more.push_back("000300" + std::to_string(1000000000 + i));
    const Json lists = {
        {"allowed_cheaters", more}, {"players_no_check_win64", more}, {"players_exclusive_join_win64", more}};
    EXPECT_THAT(error_of("save_whitelist_data", {{"installPath", inst.string()}, {"data", lists}}),
                HasSubstr("No space left on device"));
    EXPECT_THAT(error_of("save_cosmetic_whitelist", {{"installPath", inst.string()}, {"content", ids + ids}}),
                HasSubstr("No space left on device"));
    EXPECT_THAT(error_of("save_dynamic_config", {{"installPath", inst.string()}, {"content", ids + ids}}),
                HasSubstr("No space left on device"));
    for (const auto& f : files) EXPECT_EQ(slurp(f), ids) << f;
    for (const auto& e : fs::recursive_directory_iterator(inst))
        if (e.is_regular_file()) EXPECT_EQ(e.path().extension(), ".txt") << "a file is left: " << e.path();
}

TEST_F(ListFiles, FileSystemFailuresNameTheStepAndThePath) {
    // A folder where the file belongs, and a file where a folder belongs.
    fs::create_directories(saved / "AllowedCheaterAccountIDs.txt");
    EXPECT_EQ(error_of("save_whitelist_data",
                       {{"data", {{"allowed_cheaters", {"a"}}, {"players_no_check_win64", Json::array()}}}}),
              "Failed to write file '" + (saved / "AllowedCheaterAccountIDs.txt").string() +
                  "': Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(win64)) << "files after the failing one are not touched";
    fs::create_directories(saved / "DynamicConfig.txt");
    EXPECT_EQ(error_of("save_dynamic_config", {{"content", "x"}}),
              "Failed to write file '" + (saved / "DynamicConfig.txt").string() +
                  "': Is a directory (os error 21)");
    fs::remove_all(saved);
    spit(saved, "not a folder");
    EXPECT_THAT(error_of("save_dynamic_config", {{"content", "x"}}),
                StartsWith("Failed to create directory '" + saved.string() + "': "));
}

TEST_F(ListFiles, FetchPreviewsTheOfficialEntriesTheCurrentListLacks) {
    official.set(kPve, {200, "111,222,222"});
    EXPECT_EQ(Json::parse(
                  call("fetch_official_cosmetic_whitelist", {{"source", "pve"}, {"currentContent", "111"}})),
              Json::parse(R"({"entries_to_add":[)"
                          R"({"mod_id":"222","enable_dynamic_download":true,"allow_non_data_only":true},)"
                          R"({"mod_id":"222","enable_dynamic_download":true,"allow_non_data_only":true}],)"
                          R"("official_total":3,"current_total":1,"skipped_count":1})"));
    ASSERT_EQ(official.requests().size(), 1u);
    EXPECT_EQ(official.requests()[0].path, kPve);
    EXPECT_EQ(official.requests()[0].method, "GET");

    official.set(kPvp, {200, " \n "});
    EXPECT_EQ(call("fetch_official_cosmetic_whitelist", {{"source", "pvp"}, {"currentContent", ""}}),
              R"({"entries_to_add":[],"official_total":0,"current_total":0,"skipped_count":0})");
    EXPECT_EQ(official.count(kPvp), 1u);
}

TEST_F(ListFiles, TheBodyIsDecodedByItsCharacterSet) {
    official.set(kPve, {200, "caf\xE9|1|0", "text/plain; charset=ISO-8859-1"});
    EXPECT_THAT(call("fetch_official_cosmetic_whitelist", {{"source", "pve"}, {"currentContent", ""}}),
                HasSubstr(R"("mod_id":"café")"));
}

TEST_F(ListFiles, FetchFailuresAreTheirOwnTexts) {
    for (const std::string source : {"PvE", "pve ", ""})
        EXPECT_EQ(error_of("fetch_official_cosmetic_whitelist", {{"source", source}, {"currentContent", ""}}),
                  "Invalid source '" + source + "'. Must be 'pve' or 'pvp'.");
    EXPECT_TRUE(official.requests().empty());

    const Json pve = {{"source", "pve"}, {"currentContent", ""}};
    official.set(kPve, {503});
    EXPECT_EQ(error_of("fetch_official_cosmetic_whitelist", pve), "HTTP error: 503 Service Unavailable");
    official.set(kPve, {404});
    EXPECT_EQ(error_of("fetch_official_cosmetic_whitelist", pve), "HTTP error: 404 Not Found");
    official.set(kPve, {555});
    EXPECT_EQ(error_of("fetch_official_cosmetic_whitelist", pve), "HTTP error: 555 <unknown status code>");
    official.set(kPve, {200, "111,222,333,444", "", std::chrono::milliseconds(0), true});
    EXPECT_THAT(error_of("fetch_official_cosmetic_whitelist", pve),
                StartsWith("Failed to fetch official whitelist: "));

    set_base_url("");
    EXPECT_EQ(error_of("fetch_official_cosmetic_whitelist", pve),
              "Failed to fetch official whitelist: no official host is set (setting "
              "'official_cosmetic_whitelist_base_url')");
    set_base_url("http://127.0.0.1:1");
    EXPECT_THAT(error_of("fetch_official_cosmetic_whitelist", pve),
                StartsWith("Failed to fetch official whitelist: "));
}

TEST_F(ListFiles, MergeRewritesTheCurrentEntriesAndAppendsTheMissingOnes) {
    const auto merge = [&](Json entries, const std::string& current) {
        return call("merge_official_cosmetic_whitelist",
                    {{"entriesToAdd", entries}, {"currentContent", current}});
    };
    EXPECT_EQ(
        merge(Json::parse(R"([{"mod_id":"222","enable_dynamic_download":true,"allow_non_data_only":false},)"
                          R"(["111",false,false]])"),
              "111\n"),
        R"("111|1|1,222|1|0")");
    EXPECT_EQ(merge(Json::array(), ""), R"("")");
    EXPECT_EQ(merge(Json::array(), " 1 | 1 | 1 ,2|x|"), R"("1|0|0,2|0|0")");
    // Entries that share a mod ID the current text lacks are all appended; an empty ID too.
    EXPECT_EQ(merge(Json::parse(R"([["9",true,true],["9",false,false],["",true,false]])"), ""),
              R"("9|1|1,9|0|0,|1|0")");
    EXPECT_THAT(
        merge(Json::parse(R"([{"mod_id":"1","enable_dynamic_download":true}])"), ""),
        StartsWith("ERR \"invalid args `entriesToAdd` for command `merge_official_cosmetic_whitelist`"));
}

}  // namespace
}  // namespace vam::test
