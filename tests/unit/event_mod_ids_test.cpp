// A scheduled event's mod ids put into and taken out of the `mods` launch argument, on real
// CommandLineArgs.json files in a temporary installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/config_test_support.hpp"
#include "../support/database_fixture.hpp"
#include "commands/cmdline_commands/support.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// Selects which of the two commands a case runs; both work on the same file and share the checks.
enum class EventModEdit { Add, Remove };

// One edit and its expected traces. `written` covers the file and its backup together, and
// `logged` is a part of a log line, so the path that follows it in the real line can be left out.
struct EventModCase {
    const char* name;
    Json arguments;  // the file's `arguments`, written compactly so that any rewrite shows
    EventModEdit edit;
    std::vector<std::string> ids;
    // An empty optional means that the key must be absent, which differs from a key that is
    // present with an empty string.
    std::optional<Json> mods_after;  // none: the entry is gone
    bool written;
    const char* logged;
};

// Adding " 111 , ,222" and {"222", "333"} trims the list to 111 and 222, drops the blank, skips
// the known 222 and appends 333; the log names just the 333. The two edits differ when nothing
// changes: an add without new ids leaves the file alone, while a remove rewrites any non-empty
// list even if no id matched. Without a list to work on, an add creates one and a remove does
// nothing.
TEST(EventModIds, EditsOfTheModsArgument) {
    const std::vector<EventModCase> cases = {
        {"appends the new ids to a trimmed list",
         {{"mods", " 111 , ,222"}},
         EventModEdit::Add,
         {"222", "333"},
         Json("111,222,333"),
         true,
         "[CMDLINE] Added mod IDs [\"333\"] to "},
        {"an id already there writes nothing",
         {{"mods", "111,222"}},
         EventModEdit::Add,
         {" 111 "},
         Json("111,222"),
         false,
         "[CMDLINE] All mod IDs already present, no changes needed"},
        {"a missing entry is enabled with the ids",
         Json::object(),
         EventModEdit::Add,
         {"111", "222"},
         Json("111,222"),
         true,
         "[CMDLINE] Added mod IDs [\"111\", \"222\"] to "},
        {"an entry without a value takes the ids",
         {{"mods", true}},
         EventModEdit::Add,
         {"111", "222"},
         Json("111,222"),
         true,
         "[CMDLINE] Added mod IDs"},
        {"an id given twice is added once",
         Json::object(),
         EventModEdit::Add,
         {"111", "111"},
         Json("111"),
         true,
         "[CMDLINE] Added mod IDs [\"111\"] to "},
        {"blank ids add nothing",
         {{"mods", "5"}},
         EventModEdit::Add,
         {" ", ""},
         Json("5"),
         false,
         "[CMDLINE] All mod IDs already present, no changes needed"},
        {"no ids add nothing",
         {{"mods", "5"}},
         EventModEdit::Add,
         {},
         Json("5"),
         false,
         "[CMDLINE] All mod IDs already present"},
        {"removing every id disables the argument",
         {{"mods", "111,222"}},
         EventModEdit::Remove,
         {"111", "222"},
         std::nullopt,
         true,
         "[CMDLINE] Removed mod IDs [\"111\", \"222\"] from "},
        {"removing an id not listed rewrites the list",
         {{"mods", "111,222"}},
         EventModEdit::Remove,
         {"333"},
         Json("111,222"),
         true,
         "[CMDLINE] Removed mod IDs [\"333\"] from "},
        {"every copy of a removed id goes",
         {{"mods", "111, 111,222"}},
         EventModEdit::Remove,
         {" 111"},
         Json("222"),
         true,
         "[CMDLINE] Removed mod IDs [\"111\"] from "},
        {"ids are compared case and all",
         {{"mods", "AbC"}},
         EventModEdit::Remove,
         {"abc"},
         Json("AbC"),
         true,
         "[CMDLINE] Removed mod IDs [\"abc\"] from "},
        {"an entry without a value has nothing to remove",
         {{"mods", true}},
         EventModEdit::Remove,
         {"1"},
         Json(true),
         false,
         "[CMDLINE] No mods present, nothing to remove"},
        {"an empty entry has nothing to remove",
         {{"mods", ""}},
         EventModEdit::Remove,
         {"1"},
         Json(""),
         false,
         "[CMDLINE] No mods present, nothing to remove"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a backup left by one case cannot satisfy the check of the
        // next.
        TempDir dir;
        const fs::path file = dir / "ShooterGame/Saved/Config/CommandLineArgs.json";
        Json arguments = c.arguments;
        // A second argument that the edit has to carry through untouched.
        arguments["Port"] = "7777";
        const Json content = {
            {"map_argument", "TheIsland_WP"},
            {"arguments", arguments},
            {"custom_arguments", {{"question_mark_commands", {"A"}}, {"dash_commands", {"B"}}}}};
        // Kept as exact text. When a remove matches nothing, the list is still "111,222"
        // afterwards and only the changed layout of the file reveals the rewrite.
        const std::string before = json_write(content);
        spit(file, before);

        // Created before the command runs, so that the lines it logs are caught.
        LogCapture log("commands::cmdline_commands");
        auto done = c.edit == EventModEdit::Add ? commands::add_mod_ids_to_cmdline(dir.str(), c.ids)
                                                : commands::remove_mod_ids_from_cmdline(dir.str(), c.ids);
        // An edit that changes nothing also succeeds; the result does not tell a write from no
        // write, which is why the file and its backup are examined below.
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(slurp(file) != before, c.written);
        // The backup appears exactly when the file is rewritten, so a no-op leaves no stray copy
        // either.
        EXPECT_EQ(fs::exists(dir / "ShooterGame/Saved/Config/CommandLineArgs.json.bak"), c.written);

        // Only the `mods` entry changes (the order of the members aside); everything else is carried
        // through.
        Json expected = content;
        if (c.mods_after)
            expected["arguments"]["mods"] = *c.mods_after;
        else
            expected["arguments"].erase("mods");
        // Both sides are sorted first because a rewrite may reorder members; the raw text was
        // already compared above.
        EXPECT_EQ(json_sorted(Json::parse(slurp(file))), json_sorted(expected));
    }
}

// No file is laid down first: the add has to start from the defaults and then store its ids among
// them.
TEST(EventModIds, MissingFileIsCreatedThenEdited) {
    TempDir dir;
    ASSERT_TRUE(commands::add_mod_ids_to_cmdline(dir.str(), {"927084"}).ok());
    // Read back from disk, so the test covers what was saved and not just what the command
    // reported.
    const Json stored = Json::parse(slurp(dir / "ShooterGame/Saved/Config/CommandLineArgs.json"));
    EXPECT_EQ(stored["arguments"]["mods"], "927084");
    // The rest is the default configuration.
    EXPECT_EQ(stored["map_argument"], "TheIsland_WP");
    EXPECT_EQ(stored["arguments"]["Port"], "7777");
}

// Here `arguments` is an array of records instead of a map. Both edits must stop at parsing,
// before a write could replace settings they cannot read.
TEST(EventModIds, OlderLayoutIsRefusedAndLeftAsItIs) {
    for (auto edit : {EventModEdit::Add, EventModEdit::Remove}) {
        TempDir dir;
        const fs::path file = dir / "ShooterGame/Saved/Config/CommandLineArgs.json";
        const std::string legacy =
            R"({"arguments":[{"name":"mods","enabled":true,"value":"111"}],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})";
        spit(file, legacy);
        LogCapture log("commands::cmdline_commands");
        // Each call would change the list if the layout were accepted: 222 is new to it and 111 is
        // in it. The unchanged text below therefore comes from the refusal and not from an edit
        // with nothing to do.
        auto done = edit == EventModEdit::Add ? commands::add_mod_ids_to_cmdline(dir.str(), {"222"})
                                              : commands::remove_mod_ids_from_cmdline(dir.str(), {"111"});
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), "Failed to parse config: invalid type: sequence, expected a map");
        EXPECT_EQ(slurp(file), legacy);
        // The returned error is the same for both edits, so the log line is what tells which one
        // failed.
        EXPECT_TRUE(log.contains(edit == EventModEdit::Add
                                     ? "[CMDLINE] Failed to parse config for mod add: "
                                     : "[CMDLINE] Failed to parse config for mod remove: "));
    }
}

}  // namespace
}  // namespace vam::test
