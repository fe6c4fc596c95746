// The global groups' commands called by name through the router, with the group root under a
// temporary working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "commands/global_group_commands.hpp"
#include "utils/global_groups.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using commands::global_group_commands::validate_group_name;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The tests compare these three refusals whole, so a change of wording in the commands has to be
// made here as well.
constexpr const char* kLengthRule = "Group name must be between 1 and 64 characters";
constexpr const char* kSeparatorRule = "Group name contains invalid characters";
constexpr const char* kCharacterRule =
    "Group name can only contain letters, numbers, underscores, and hyphens";

// The group root resolves against the working directory: each test gets a folder of its own.
struct Groups : ::testing::Test {
    // The order of the members counts: `before` is read while the process is still in its old
    // folder, since the constructor's body changes folder only after the members are set. The
    // destructor's body goes back first, so the process has left the temporary folder when `cwd`
    // is destroyed.
    TempDir cwd{"groups"};
    fs::path before = fs::current_path();
    fs::path root = cwd / "file_hosting_global";
    std::shared_ptr<AppState> state = std::make_shared<AppState>();

    // The working directory belongs to the whole process, so two of these tests cannot run at once
    // in one process.
    Groups() { fs::current_path(cwd.path()); }
    ~Groups() override { fs::current_path(before); }

    // Each call builds a harness of its own and shares only `state`, so what one command leaves
    // for the next lies in the state or on disk.
    std::string call(const std::string& name, Json payload = Json::object()) {
        return testing::CommandHarness({state, nullptr}).call(name, std::move(payload));
    }
    std::string error_of(const std::string& name, Json payload) {
        return testing::CommandHarness({state, nullptr}).error_of(name, std::move(payload));
    }
    // Keeps the order of the command's answer, so comparing the result checks the order too.
    std::vector<std::string> listed_names() {
        std::vector<std::string> out;
        for (const auto& g : Json::parse(call("list_global_groups"))) out.push_back(g["name"]);
        return out;
    }
};

TEST(GroupNameRule, LengthThenSeparatorsThenCharacters) {
    // 22 euro signs of three bytes each make 66 bytes. They are refused for length although they
    // are only 22 characters: the limit of 64 counts bytes.
    std::string euro22;
    for (int i = 0; i < 22; ++i) euro22 += "\xE2\x82\xAC";
    // An empty second string means the name is accepted. "a..b" breaks both the separator and the
    // character rule and gets the separator's text, which fixes the order of the checks; a single
    // dot passes that check and fails on the character. The name with a NUL is built with its
    // length, as it would otherwise end at the NUL and be the valid name "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(64, 'a'), ""},
        {"Wölfe_2-PvE", ""},
        {"Привет-٣", ""},
        {"x", ""},
        {std::string(65, 'a'), kLengthRule},
        {"", kLengthRule},
        {euro22, kLengthRule},
        {"a..b", kSeparatorRule},
        {"a/b", kSeparatorRule},
        {"a\\b", kSeparatorRule},
        {"..", kSeparatorRule},
        {"a.b", kCharacterRule},
        {".", kCharacterRule},
        {"my group", kCharacterRule},
        {"a:b", kCharacterRule},
        {std::string("a\0b", 3), kCharacterRule},
        {"€", kCharacterRule},
    };
    for (const auto& [name, error] : cases) {
        auto r = validate_group_name(name);
        // The error is read only when the check has failed; an accepted name counts as the empty
        // string.
        EXPECT_EQ(r.ok() ? "" : r.error(), error) << name;
    }
}

TEST_F(Groups, CreateMakesTheFolderWithThreeEmptyFiles) {
    EXPECT_EQ(call("create_global_group", {{"name", "Wölfe_2-PvE"}}),
              R"({"name":"Wölfe_2-PvE","path":"file_hosting_global/Wölfe_2-PvE"})");
    // The files exist, with no content, as soon as the group is created, before anything has been
    // saved to it.
    for (const char* file : {"AllowedCheaterAccountIDs.txt", "CosmeticWhitelist.txt", "DynamicConfig.txt"}) {
        ASSERT_TRUE(fs::is_regular_file(root / "Wölfe_2-PvE" / file)) << file;
        EXPECT_EQ(fs::file_size(root / "Wölfe_2-PvE" / file), 0u);
    }
    EXPECT_EQ(error_of("create_global_group", {{"name", "a..b"}}), kSeparatorRule);
    EXPECT_EQ(error_of("create_global_group", {{"name", "my group"}}), kCharacterRule);
    EXPECT_EQ(error_of("create_global_group", {{"name", std::string(65, 'g')}}), kLengthRule);
    // The three refused names have left no folder behind.
    EXPECT_EQ(listed_names(), std::vector<std::string>{"Wölfe_2-PvE"});
}

TEST_F(Groups, ANameTakenInAnyLetterCaseOrByAFileIsRefused) {
    ASSERT_EQ(call("create_global_group", {{"name", "pve"}}),
              R"({"name":"pve","path":"file_hosting_global/pve"})");
    EXPECT_EQ(error_of("create_global_group", {{"name", "pve"}}), "A group named 'pve' already exists");
    // The message repeats the name as it was asked for, not the spelling of the folder that is in
    // the way.
    EXPECT_EQ(error_of("create_global_group", {{"name", "PvE"}}), "A group named 'PvE' already exists");
    spit(root / "notes", "a file");
    EXPECT_EQ(error_of("create_global_group", {{"name", "notes"}}), "A group named 'notes' already exists");
    // The tests run on a file system that tells letter case apart, so a second folder `PvE` could
    // have been made beside `pve`.
    EXPECT_FALSE(fs::exists(root / "PvE"));
}

TEST_F(Groups, RenameMovesTheFolderUnlessTheNewNameIsTaken) {
    ASSERT_THAT(call("create_global_group", {{"name", "pve"}}), StartsWith("{"));
    // Content to recognise the folder by: it has to turn up under the new name.
    spit(root / "pve/DynamicConfig.txt", "k=v");
    // A change of letter case alone is refused too, because the folder being renamed already holds
    // the new name.
    EXPECT_EQ(error_of("rename_global_group", {{"oldName", "pve"}, {"newName", "PvE"}}),
              "A group named 'PvE' already exists");
    EXPECT_EQ(error_of("rename_global_group", {{"oldName", "pve"}, {"newName", "pve"}}),
              "A group named 'pve' already exists");
    EXPECT_EQ(error_of("rename_global_group", {{"oldName", "gone"}, {"newName", "x"}}),
              "Group 'gone' does not exist");
    // The new name is valid here, so the refusal comes from the old one: it is checked like a new
    // name before it is used in a path.
    EXPECT_EQ(error_of("rename_global_group", {{"oldName", "..\\pve"}, {"newName", "x"}}), kSeparatorRule);
    EXPECT_EQ(error_of("rename_global_group", {{"oldName", "a b"}, {"newName", "a..b"}}), kSeparatorRule)
        << "the new name is checked first";
    // The old name is found in any letter case: "PVE" moves the folder `pve`.
    EXPECT_EQ(call("rename_global_group", {{"oldName", "PVE"}, {"newName", "pvp"}}), "null");
    EXPECT_FALSE(fs::exists(root / "pve"));
    EXPECT_EQ(slurp(root / "pvp/DynamicConfig.txt"), "k=v");
}

TEST_F(Groups, DeleteRemovesTheFolderButNothingALinkPointsAt) {
    TempDir outside{"outside"};
    spit(outside / "keep.txt", "mine");
    ASSERT_THAT(call("create_global_group", {{"name", "pve"}}), StartsWith("{"));
    spit(root / "pve/extra/deep.txt", "x");
    // A recursive delete that went through this link would take `keep.txt` with it.
    fs::create_directory_symlink(outside.path(), root / "pve/linked");
    EXPECT_EQ(call("delete_global_group", {{"name", "PVE"}}), "null");
    EXPECT_FALSE(fs::exists(root / "pve"));
    EXPECT_EQ(slurp(outside / "keep.txt"), "mine");

    // A group that is itself a link: the link goes, the folder stays.
    fs::create_directory_symlink(outside.path(), root / "linkgroup");
    // A link to a folder is listed as a group like any other.
    EXPECT_EQ(listed_names(), std::vector<std::string>{"linkgroup"});
    EXPECT_EQ(call("delete_global_group", {{"name", "linkgroup"}}), "null");
    // `symlink_status` looks at the link itself. A plain `exists` follows it, and would miss a
    // link left behind whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "linkgroup")));
    EXPECT_EQ(slurp(outside / "keep.txt"), "mine");

    EXPECT_EQ(error_of("delete_global_group", {{"name", "pve"}}), "Group 'pve' does not exist");
    EXPECT_EQ(error_of("delete_global_group", {{"name", ".."}}), kSeparatorRule);
    spit(root / "plain", "a file");
    // The name is valid and something bears it, so this is neither a refused name nor a missing
    // group; the deletion itself fails and leaves the file alone.
    EXPECT_THAT(error_of("delete_global_group", {{"name", "plain"}}), StartsWith("Failed to delete group: "));
    EXPECT_TRUE(fs::exists(root / "plain"));
}

// A group folder or file that is a link leads out of the groups' folder: saves refuse it.
TEST_F(Groups, SavesNeverWriteThroughALink) {
    TempDir outside{"outside"};
    // The outside files bear the names the saves write to, so a save that followed a link would
    // change them.
    spit(outside / "AllowedCheaterAccountIDs.txt", "theirs\n");
    spit(outside / "CosmeticWhitelist.txt", "theirs");
    fs::create_directories(root);
    fs::create_directory_symlink(outside.path(), root / "linked");
    // First case: the group's folder is the link, and both kinds of save are refused.
    EXPECT_THAT(error_of("save_global_whitelist_data", {{"groupName", "linked"}, {"ids", {"1"}}}),
                HasSubstr("is a link and is not written"));
    EXPECT_THAT(error_of("save_global_cosmetic_whitelist", {{"groupName", "linked"}, {"content", "x"}}),
                HasSubstr("is a link and is not written"));
    ASSERT_THAT(call("create_global_group", {{"name", "own"}}), StartsWith("{"));
    // Second case: the folder is real and only one file in it is a link. The file made with the
    // group has to go first, as a link cannot be created over an existing name.
    fs::remove(root / "own" / "CosmeticWhitelist.txt");
    fs::create_symlink(outside / "CosmeticWhitelist.txt", root / "own" / "CosmeticWhitelist.txt");
    EXPECT_THAT(error_of("save_global_cosmetic_whitelist", {{"groupName", "own"}, {"content", "x"}}),
                HasSubstr("is a link and is not written"));
    EXPECT_EQ(slurp(outside / "AllowedCheaterAccountIDs.txt"), "theirs\n");
    EXPECT_EQ(slurp(outside / "CosmeticWhitelist.txt"), "theirs");
}

TEST_F(Groups, ListShowsFoldersSortedWithoutLetterCase) {
    // A group root that does not exist yet gives an empty list, not an error.
    EXPECT_EQ(call("list_global_groups"), "[]");
    for (const char* g : {"beta", "Alpha", "gamma", "Ärger", "my folder"}) fs::create_directories(root / g);
    spit(root / "notes.txt", "not a group");
    // The byte FF never occurs in UTF-8, so this name cannot be given as JSON text; the folder is
    // left out of the list, as is the plain file.
    fs::create_directories(root / "bad\xFFname");
    // Comparing parsed values ignores the layout of the text but not the order of the groups. The
    // name that starts with a letter outside ASCII comes last.
    EXPECT_EQ(Json::parse(call("list_global_groups")), Json::parse(R"([
        {"name":"Alpha","path":"file_hosting_global/Alpha"},
        {"name":"beta","path":"file_hosting_global/beta"},
        {"name":"gamma","path":"file_hosting_global/gamma"},
        {"name":"my folder","path":"file_hosting_global/my folder"},
        {"name":"Ärger","path":"file_hosting_global/Ärger"}])"));
    // Listed, but refused by every command that takes a name.
    EXPECT_EQ(error_of("read_global_dynamic_config", {{"groupName", "my folder"}}), kCharacterRule);
}

TEST_F(Groups, WhitelistIsAnIdListFile) {
    testing::CommandHarness h({state, nullptr});
    LogCapture log("commands::global_group_commands");
    // The group does not exist yet: the save makes it. Of the four ids, " a " is trimmed, the
    // empty one is dropped and the second "a" is a duplicate, which leaves a and b. The log still
    // says 4, the number handed in.
    EXPECT_EQ(call("save_global_whitelist_data", {{"groupName", "pve"}, {"ids", {" a ", "", "a", "b"}}}),
              "null");
    EXPECT_EQ(slurp(root / "pve/AllowedCheaterAccountIDs.txt"), "a\nb\n");
    EXPECT_TRUE(log.contains("[GLOBAL-GROUP] Saving 4 IDs to whitelist in group 'pve'"));
    EXPECT_EQ(call("read_global_whitelist_data", {{"groupName", "PVE"}}), R"(["a","b"])");
    // Saving no ids empties the file and does not remove it; `file_size` would throw if it were
    // gone.
    EXPECT_EQ(call("save_global_whitelist_data", {{"groupName", "pve"}, {"ids", Json::array()}}), "null");
    EXPECT_EQ(fs::file_size(root / "pve/AllowedCheaterAccountIDs.txt"), 0u);
    EXPECT_EQ(call("read_global_whitelist_data", {{"groupName", "pve"}}), "[]");
    // A file as somebody might edit it by hand: mixed line ends, a duplicate, a line of blanks and
    // no newline at the end. Reading cleans it just as saving does.
    spit(root / "pve/AllowedCheaterAccountIDs.txt", "x\r\nx\n  \ny");
    EXPECT_EQ(call("read_global_whitelist_data", {{"groupName", "pve"}}), R"(["x","y"])");
    // A group that does not exist reads as an empty list.
    EXPECT_EQ(call("read_global_whitelist_data", {{"groupName", "nogroup"}}), "[]");
    spit(root / "pve/AllowedCheaterAccountIDs.txt", "\xFF");
    const std::string bad =
        "Failed to read file 'file_hosting_global/pve/AllowedCheaterAccountIDs.txt': stream did not contain "
        "valid UTF-8";
    EXPECT_EQ(error_of("read_global_whitelist_data", {{"groupName", "pve"}}), bad);
    EXPECT_TRUE(log.contains("[GLOBAL-GROUP] " + bad));
    // A string in place of the array is refused with the names of the argument and the command.
    EXPECT_THAT(error_of("save_global_whitelist_data", {{"groupName", "pve"}, {"ids", "a"}}),
                StartsWith("invalid args `ids` for command `save_global_whitelist_data`"));
}

TEST_F(Groups, TextFilesAreKeptExactlyAndMakeTheirGroup) {
    // Reading a missing file is no error: the answer says `exists` is false, and not even the
    // group root is created.
    EXPECT_EQ(call("read_global_dynamic_config", {{"groupName", "pve"}}), R"({"content":"","exists":false})");
    EXPECT_FALSE(fs::exists(root));
    // The line end inside the text stays CRLF, and no newline is added after "B=2".
    EXPECT_EQ(call("save_global_dynamic_config", {{"groupName", "pve"}, {"content", "A=1\r\nB=2"}}), "null");
    EXPECT_EQ(slurp(root / "pve/DynamicConfig.txt"), "A=1\r\nB=2");
    // A save makes only its own file, where creating a group makes three, and leaves no temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "pve"), fs::directory_iterator()), 1);
    EXPECT_EQ(listed_names(), std::vector<std::string>{"pve"});
    // "PvE" finds the existing folder `pve`, so the text is written there and no second folder
    // appears.
    EXPECT_EQ(call("save_global_cosmetic_whitelist", {{"groupName", "PvE"}, {"content", "1|1|0"}}), "null");
    EXPECT_EQ(call("read_global_cosmetic_whitelist", {{"groupName", "pve"}}),
              R"({"content":"1|1|0","exists":true})");
    EXPECT_FALSE(fs::exists(root / "PvE"));
    // C3 opens a two-byte character that never ends, so the file is not valid UTF-8.
    spit(root / "pve/CosmeticWhitelist.txt", "\xC3");
    EXPECT_EQ(error_of("read_global_cosmetic_whitelist", {{"groupName", "pve"}}),
              "Failed to read file: stream did not contain valid UTF-8");
    // A plain file stands where the group's folder would have to be made.
    spit(root / "file", "x");
    EXPECT_THAT(error_of("save_global_dynamic_config", {{"groupName", "file"}, {"content", ""}}),
                StartsWith("Failed to create directory: "));
    // Here a directory stands where the file belongs. The error carries the system's number, 21 on
    // Linux.
    fs::create_directories(root / "g/DynamicConfig.txt");
    EXPECT_EQ(error_of("save_global_dynamic_config", {{"groupName", "g"}, {"content", ""}}),
              "Failed to write file: Is a directory (os error 21)");
}

TEST_F(Groups, TheResolverPrefersTheExactNameThenAnyLetterCase) {
    // With nothing to match, the name is used as given; the resolver creates nothing and needs no
    // group root.
    EXPECT_EQ(utils::resolve_global_group_dir("PvE"), fs::path("file_hosting_global/PvE"));
    fs::create_directories(root / "pve");
    EXPECT_EQ(utils::resolve_global_group_dir("PVE"), fs::path("file_hosting_global/pve"));
    // Both spellings now exist side by side, and the exact one wins over the `pve` found a moment
    // ago.
    fs::create_directories(root / "PVE");
    EXPECT_EQ(utils::resolve_global_group_dir("PVE"), fs::path("file_hosting_global/PVE"));
    fs::create_directories(root / "straße");
    // The capital ẞ matches ß, so letter case is ignored beyond ASCII as well.
    EXPECT_EQ(utils::resolve_global_group_dir("STRAẞE"), fs::path("file_hosting_global/straße"));
}

}  // namespace
}  // namespace vam::test
