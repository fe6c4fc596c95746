// CommandLineArgs.json: the known-argument table, the reader with its creation, migration and
// recovery steps, the single-value edits and the server's argument string, on real files in a
// temporary installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/config_test_support.hpp"
#include "commands/cmdline_commands.hpp"
#include "utils/atomic_write.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::commands;
// The launch options module's own stored layout, not the model's record of the same name.
using ::testing::HasSubstr;
using vam::commands::parse_user_command_line_config;
using vam::commands::UserCommandLineConfig;
using vam::commands::write_user_command_line_config;

// Gives each test its own temporary installation, with real paths for the config file and its two
// companions: the .bak backup and the .new temporary file. Nothing is mocked, so a test sets a
// state by writing these files, runs a command on the install path, and then checks both the
// answer and what was left on disk.
class CmdlineFile : public ::testing::Test {
  protected:
    TempDir dir;
    // The members from here to tmp take their values from dir, and members are initialised in
    // declaration order, so dir has to stay declared first.
    std::string install = dir.str();
    fs::path file = dir / "ShooterGame/Saved/Config/CommandLineArgs.json";
    fs::path bak = dir / "ShooterGame/Saved/Config/CommandLineArgs.json.bak";
    fs::path tmp = dir / "ShooterGame/Saved/Config/CommandLineArgs.json.new";

    // An installation: the game's folder is there, nothing below it yet.
    void SetUp() override { fs::create_directories(dir / "ShooterGame"); }

    // Parses the file again on each call, so it shows what the last command wrote and not a
    // remembered copy. The file must exist and hold valid JSON.
    Json stored() const { return Json::parse(slurp(file)); }
    // The view's entry of a known argument.
    static const CommandLineArgument& arg(const CommandLineConfig& c, const char* name) {
        // The result points into the given view, so the view has to outlive the returned
        // reference.
        const auto* a = c.find(name);
        EXPECT_NE(a, nullptr) << name;
        // Stands in for a missing entry. The test is already marked as failed by then, but it can
        // go on to its other checks without dereferencing a null pointer.
        static const CommandLineArgument none;
        return a ? *a : none;
    }
};

// Pins the table's size, its ends and its flags, because the order is visible elsewhere: the view
// keeps it, and the composed command line follows it.
TEST(KnownArguments, TableShape) {
    const auto& t = predefined_arguments();
    ASSERT_EQ(t.size(), 67u);
    EXPECT_STREQ(t.front().name, "listen");
    EXPECT_STREQ(t[1].name, "Port");
    EXPECT_STREQ(t.back().name, "ForceWipeTinkerExploit");
    std::vector<std::string> on, question, quoted;
    for (const auto& row : t) {
        if (row.default_enabled) on.push_back(row.name);
        if (row.arg_type == CustomArgumentKind::Question) question.push_back(row.name);
        if (row.needs_quotes) quoted.push_back(row.name);
        // Looking up a row's name must give back that same row by address. Two rows with the same
        // name, even in different letter case, would break this, since one lookup can return only
        // one of them.
        for (const auto& other : t)
            if (&other != &row) EXPECT_EQ(find_predefined_argument(other.name), &other);
    }
    // The names are collected in table order, so swapping rows fails these comparisons as well as
    // changing a flag does.
    EXPECT_EQ(on, (std::vector<std::string>{"listen", "Port", "WinLiveMaxPlayers"}));
    EXPECT_EQ(question, (std::vector<std::string>{"listen", "Port"}));
    EXPECT_EQ(quoted, (std::vector<std::string>{"ClusterDirOverride"}));
    // The lookup ignores letter case but is otherwise exact: the second name has a zero in place
    // of the letter o and finds nothing.
    EXPECT_STREQ(find_predefined_argument("NOSOUND")->name, "nosound");
    EXPECT_EQ(find_predefined_argument("nos0und"), nullptr);
    EXPECT_STREQ(*find_predefined_argument("imprintlimit")->default_value, "101");
}

// The view has an entry for each table row even when the configuration stores none. Whether an
// entry is enabled depends on the stored configuration alone: Port is on by default in the table,
// yet shows as off here.
TEST(KnownArguments, ViewOfAnEmptyConfiguration) {
    const auto view = build_cmdline_view(UserCommandLineConfig{});
    ASSERT_EQ(view.arguments.size(), 67u);
    for (const char* empty_default : {"clusterid", "ClusterDirOverride", "mods", "passivemods"})
        EXPECT_EQ(view.find(empty_default)->default_value, std::optional<std::string>("")) << empty_default;
    // No default and an empty default are different answers: these two rows give nullopt, while
    // the four above give an empty string.
    EXPECT_EQ(view.find("MULTIHOME")->default_value, std::nullopt);
    EXPECT_EQ(view.find("listen")->default_value, std::nullopt);
    for (const auto& a : view.arguments) EXPECT_FALSE(a.enabled) << a.name;
    // Pins the key order and the spelling of the JSON form. An unset value is written as null and
    // not left out, while the table's default stays visible beside it.
    EXPECT_EQ(
        json_write(to_json(view.arguments[1])),
        R"({"name":"Port","enabled":false,"value":null,"description":"Main server port","arg_type":"question",)"
        R"("has_value":true,"needs_quotes":false,"default_value":"7777","default_enabled":true})");
}

TEST_F(CmdlineFile, FirstReadCreatesTheDefaultFile) {
    ::testing::internal::CaptureStdout();
    auto view = load_cmdline_config(install);
    // The capture ends before the first ASSERT. An early return with the capture still running
    // would make the next CaptureStdout abort the whole test program.
    const auto out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_THAT(out,
                HasSubstr("Created CommandLineArgs.json with simplified format at: " + file.string() + "\n"));
    EXPECT_EQ(view->map_argument, "TheIsland_WP");
    int on = 0;
    for (const auto& a : view->arguments) on += a.enabled;
    // The three are the rows the table marks as enabled by default. Those with a default value get
    // it, 7777 and 70, while listen is a plain switch and so has no value.
    EXPECT_EQ(on, 3);
    EXPECT_TRUE(arg(*view, "listen").enabled);
    EXPECT_EQ(arg(*view, "listen").value, std::nullopt);
    EXPECT_EQ(arg(*view, "Port").value, "7777");
    EXPECT_EQ(arg(*view, "WinLiveMaxPlayers").value, "70");
    EXPECT_TRUE(view->custom_arguments.question_mark_commands.empty());
    EXPECT_TRUE(view->custom_arguments.dash_commands.empty());
    EXPECT_FALSE(fs::exists(bak));  // a first write makes no backup
}

TEST_F(CmdlineFile, ReadingRulesOfTheCurrentLayout) {
    // Stored keys must match the table's spelling exactly, so "port" does not turn Port on. Nor
    // does the number 7777: a value has to be a string or true. A map that is missing or null
    // reads as no map, and unknown members are accepted at both levels.
    struct Case {
        const char* text;
        bool port_on;
        std::optional<std::string> map;
    } cases[] = {
        {R"({"arguments":{"port":"7780"},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})",
         false, std::nullopt},
        {R"({"map_argument":null,"arguments":{"Port":7777},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})",
         false, std::nullopt},
        {R"({"map_argument":"X","arguments":{"Port":true},"extra":1,)"
         R"("custom_arguments":{"question_mark_commands":[],"dash_commands":[],"more":[]}})",
         true, "X"},
    };
    for (const auto& c : cases) {
        spit(file, c.text);
        auto view = load_cmdline_config(install);
        ASSERT_TRUE(view.ok()) << view.error();
        EXPECT_EQ(arg(*view, "Port").enabled, c.port_on) << c.text;
        EXPECT_EQ(view->map_argument, c.map) << c.text;
        EXPECT_EQ(slurp(file), c.text);  // a read never rewrites a file in the current layout
    }
}

// Without a usable backup a malformed file fails every read and stays as it is. A missing
// `custom_arguments` (or either of its lists) makes a file malformed: the layout has no defaults.
TEST_F(CmdlineFile, MalformedFilesWithoutBackup) {
    // A repeated key is an error, not a case of the last one winning. Columns count from one: the
    // object in the fourth case is 84 characters long, a blank follows, and the stray x is at
    // column 86.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"arguments":{"MULTIHOME":"10.1.2.3"}})", "missing field `custom_arguments`"},
        {R"({"arguments":{},"custom_arguments":{"dash_commands":[]}})",
         "missing field `question_mark_commands`"},
        {R"({"arguments":{},"arguments":{},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})",
         "duplicate field `arguments`"},
        {R"({"arguments":{},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}} x)",
         "trailing characters at line 1 column 86"},
        {"[1]", "invalid type: sequence, expected struct UserCommandLineConfig"},
    };
    for (const auto& c : cases) {
        spit(file, c.text);
        auto view = load_cmdline_config(install);
        ASSERT_FALSE(view.ok()) << c.text;
        // The parser's own message is carried inside the longer text, so these cases pin the
        // parser's wording as well as the reader's.
        EXPECT_EQ(view.error(), "CommandLineArgs.json is malformed and no backup available. Error: " +
                                    std::string(c.error) + ". Please try again or check the file.");
        EXPECT_EQ(slurp(file), c.text);
    }
}

// The backup takes over only because the main file fails to parse. The view then holds the
// backup's settings alone: nosound is on, and the Port from the broken file is gone, so the two
// are not merged.
TEST_F(CmdlineFile, MalformedFileRecoveredFromItsBackup) {
    const std::string good =
        R"({"map_argument":"Ragnarok_WP","arguments":{"nosound":true},"custom_arguments":{"question_mark_commands":["A=1"],"dash_commands":[]}})";
    spit(file, R"({"arguments":{"Port":"1"}})");
    spit(bak, good);
    ::testing::internal::CaptureStdout();
    auto view = load_cmdline_config(install);
    const auto out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_THAT(out, HasSubstr("Attempting to recover CommandLineArgs.json from backup...\n"
                               "Successfully recovered config from backup (new format)!\n"));
    EXPECT_EQ(view->map_argument, "Ragnarok_WP");
    EXPECT_TRUE(arg(*view, "nosound").enabled);
    EXPECT_FALSE(arg(*view, "Port").enabled);
    // Recovery writes the parsed backup out again through the normal writer, so the file has the
    // writer's formatting and need not match the backup byte for byte.
    EXPECT_EQ(slurp(file), write_user_command_line_config(*parse_user_command_line_config(good)).value());
    // The write keeps the text it replaces as the new backup. After a recovery the malformed text
    // is therefore in .bak, and the good settings are in the main file.
    EXPECT_EQ(slurp(bak), R"({"arguments":{"Port":"1"}})");
}

TEST_F(CmdlineFile, MissingFileRestoredFromACompanion) {
    // A backup that is JSON of any kind is copied into place; `{}` is then malformed, and the
    // recovery from that same backup fails too.
    spit(bak, "{}");
    ::testing::internal::CaptureStdout();
    auto view = load_cmdline_config(install);
    const auto out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(
        view.error(),
        "CommandLineArgs.json is malformed and no backup available. Error: missing field `arguments`. Please "
        "try again or check the file.");
    // Both messages come from a single read: first the copy into place succeeds, then the parse of
    // that copy fails and the recovery turns the same backup down.
    EXPECT_THAT(out, HasSubstr("Successfully restored CommandLineArgs.json from backup\n"));
    EXPECT_THAT(out, HasSubstr("Backup file exists but contains invalid JSON\n"));
    EXPECT_EQ(slurp(file), "{}");

    // The temporary companion serves when there is no usable backup, and is removed.
    fs::remove(file);
    // This text is not JSON at all, unlike the braces before, so the backup is passed over and the
    // temporary companion gets its turn.
    spit(bak, "not json");
    const std::string next =
        R"({"arguments":{"Port":"7790"},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})";
    spit(tmp, next);
    view = load_cmdline_config(install);
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_EQ(arg(*view, "Port").value, "7790");
    // Restoring a missing file copies the companion's text unchanged, whereas recovery from a
    // malformed file parses and rewrites it.
    EXPECT_EQ(slurp(file), next);
    EXPECT_FALSE(fs::exists(tmp));
}

// A file of nothing but white space counts as a failed read, not as malformed JSON. That is why
// the valid backup written here is not used and the file keeps its blanks.
TEST_F(CmdlineFile, BlankFileIsAReadErrorAndLeftAlone) {
    spit(file, " \n ");
    spit(bak, R"({"arguments":{},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    auto view = load_cmdline_config(install);
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(view.error(), "Failed to read " + file.string() + " after 3 attempts: File is empty");
    EXPECT_EQ(slurp(file), " \n ");
}

// The older layout keeps a list of records, the current one a map from name to value. Migration
// drops disabled records, turns an enabled one with an empty value into true and keeps other
// values as strings: mods becomes true, nosound disappears and culture stays "de".
TEST_F(CmdlineFile, OlderLayoutIsMigrated) {
    const std::string legacy =
        R"({"arguments":[{"name":"mods","enabled":true,"value":""},{"name":"nosound","enabled":false,"arg_type":"dash"},)"
        R"({"name":"culture","enabled":true,"value":"de","needs_quotes":null,"description":"x"}],)"
        R"("custom_arguments":{"question_mark_commands":[],"dash_commands":["Z"]},"map_argument":"Aberration_WP"})";
    spit(file, legacy);
    auto view = load_cmdline_config(install);
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_TRUE(arg(*view, "mods").enabled);
    EXPECT_EQ(arg(*view, "mods").value, std::nullopt);
    EXPECT_FALSE(arg(*view, "nosound").enabled);
    EXPECT_EQ(arg(*view, "culture").value, "de");
    EXPECT_EQ(view->map_argument, "Aberration_WP");
    EXPECT_EQ(stored()["arguments"], Json::parse(R"({"mods":true,"culture":"de"})"));
    EXPECT_EQ(stored()["custom_arguments"]["dash_commands"], Json::parse(R"(["Z"])"));
    // The backup holds the older text exactly, so what the current layout has no place for, such
    // as descriptions, can still be found there.
    EXPECT_EQ(slurp(bak), legacy);

    // An element may be the array of its values in the older layout's key order, or end after
    // the value.
    spit(file, R"({"arguments":[["Port",true,"7790"],["culture",true,"de","x","dash",true]],)"
               R"("custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    view = load_cmdline_config(install);
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_EQ(stored()["arguments"], Json::parse(R"({"Port":"7790","culture":"de"})"));

    spit(
        file,
        R"({"arguments":[{"name":"mods","value":"1"}],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    // A record may lack its value, as nosound did above, but not its enabled flag. The failure has
    // its own wording, which tells a failed migration from a malformed file.
    view = load_cmdline_config(install);
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(view.error(), "Failed to parse legacy config: missing field `enabled`");
}

// The single-argument read answers as the whole view does, with the same file left behind, for
// every state of the file: missing, each stored value type, misspelt keys, the older layout,
// malformed with and without a backup, and no installation at all.
TEST_F(CmdlineFile, OneArgumentReadsAsTheView) {
    const std::string lists = R"("custom_arguments":{"question_mark_commands":[],"dash_commands":[]})";
    struct Case {
        std::optional<std::string> text;  // none: no file
        std::optional<std::string> backup;
        bool installed = true;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {R"({"arguments":{"Port":"7790"},)" + lists + "}", std::nullopt},
        {R"({"arguments":{"Port":" +7791 "},)" + lists + "}", std::nullopt},
        {R"({"arguments":{"Port":true},)" + lists + "}", std::nullopt},
        {R"({"arguments":{"Port":false},)" + lists + "}", std::nullopt},
        {R"({"arguments":{"Port":7790},)" + lists + "}", std::nullopt},
        {R"({"arguments":{"port":"7790","PORT":"7791"},)" + lists + "}", std::nullopt},
        {R"({"arguments":[{"name":"Port","enabled":true,"value":"7792"}],)" + lists + "}", std::nullopt},
        {R"({"arguments":{"Port":"1"}})", std::nullopt},
        {R"({"arguments":{"Port":"1"}})", R"({"arguments":{"Port":"7793"},)" + lists + "}"},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string label = c.text.value_or("(none)") + (c.installed ? "" : " uninstalled");
        // What one reader leaves to compare: its answer, its error and the file's text afterwards.
        // file_after stays empty if the read left no file, which differs from an empty file.
        struct Seen {
            bool ok;
            std::string error;
            std::optional<StoredArgument> port;
            std::optional<std::string> file_after;
        };
        auto run = [&](bool single) {
            // Each run rebuilds the whole state, because a read may create, migrate or recover the
            // file. Without this the second reader would start from the first one's result and the
            // comparison would prove nothing.
            fs::remove_all(dir / "ShooterGame");
            if (c.installed) fs::create_directories(dir / "ShooterGame");
            if (c.text) spit(file, *c.text);
            if (c.backup) spit(bak, *c.backup);
            ::testing::internal::CaptureStdout();
            Seen seen{};
            if (single) {
                auto got = load_cmdline_argument(utils::InstallationPaths(install), "Port");
                seen.ok = got.ok();
                if (got.ok())
                    seen.port = *got;
                else
                    seen.error = got.error();
            } else {
                auto view = load_cmdline_config(install);
                seen.ok = view.ok();
                if (view.ok())
                    seen.port = StoredArgument{arg(*view, "Port").enabled, arg(*view, "Port").value};
                else
                    seen.error = view.error();
            }
            (void)::testing::internal::GetCapturedStdout();
            if (fs::exists(file)) seen.file_after = slurp(file);
            return seen;
        };
        const Seen single = run(true);
        const Seen whole = run(false);
        EXPECT_EQ(single.ok, whole.ok) << label;
        EXPECT_EQ(single.error, whole.error) << label;
        // This has to be an ASSERT: the block below checks only single.port before it dereferences
        // both.
        ASSERT_EQ(single.port.has_value(), whole.port.has_value()) << label;
        if (single.port) {
            EXPECT_EQ(single.port->enabled, whole.port->enabled) << label;
            EXPECT_EQ(single.port->value, whole.port->value) << label;
        }
        EXPECT_EQ(single.file_after, whole.file_after) << label;
    }
    // A name the table lacks (or spells otherwise) has no entry in the view.
    EXPECT_EQ(load_cmdline_argument(utils::InstallationPaths(install), "port").value(), std::nullopt);
    // These lookups run in the state the last case left, which began without the game's folder.
    EXPECT_EQ(load_cmdline_argument(utils::InstallationPaths(install), "NoSuchArgument").value(),
              std::nullopt);
}

TEST_F(CmdlineFile, ArgumentEdits) {
    // Makes one edit and returns the arguments read back from disk. The first call finds no file,
    // so an edit must also be able to create one.
    auto set = [&](const std::string& name, std::optional<std::string> value, bool enabled) {
        auto r = set_cmdline_argument(install, name, value, enabled);
        EXPECT_TRUE(r.ok()) << r.error();
        return stored()["arguments"];
    };
    // An enabled argument is stored as its string if that is not empty, and otherwise as true. A
    // disabled one is removed, whatever value comes with it.
    EXPECT_EQ(set("Port", "7780", true)["Port"], "7780");
    EXPECT_EQ(set("Port", "", true)["Port"], true);
    EXPECT_EQ(set("Port", std::nullopt, true)["Port"], true);
    EXPECT_FALSE(set("Port", std::nullopt, false).contains("Port"));
    const auto before = slurp(file);
    EXPECT_FALSE(set("Port", "ignored", false).contains("Port"));  // removing a missing member writes again
    // The backup equals the text from just before the edit, which shows that a write took place
    // although there was nothing to remove.
    EXPECT_EQ(slurp(bak), before);
    EXPECT_EQ(set("nosound", "x", true)["nosound"], "x");  // any argument takes a value

    // A name in another letter case is stored under the table's spelling, so it takes effect.
    const auto args = set("winlivemaxplayers", "12", true);
    EXPECT_EQ(args["WinLiveMaxPlayers"], "12");
    EXPECT_FALSE(args.contains("winlivemaxplayers"));
    EXPECT_EQ(load_cmdline_config(install)->find("WinLiveMaxPlayers")->value, "12");
    // Removal maps the name to the table's spelling too; otherwise the member stored above would
    // stay and the argument would remain on.
    EXPECT_FALSE(set("WINLIVEMAXPLAYERS", std::nullopt, false).contains("WinLiveMaxPlayers"));

    ASSERT_TRUE(set_map_argument(install, "").ok());
    // An empty map name is stored as an empty string and does not remove the member.
    EXPECT_EQ(stored()["map_argument"], "");
}

// The name is checked before anything is written, so a rejected edit does not create the default
// file as a side effect.
TEST_F(CmdlineFile, UnknownArgumentLeavesAMissingFileMissing) {
    auto r = set_cmdline_argument(install, "NotAnArgument", std::nullopt, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Argument 'NotAnArgument' not found in predefined arguments");
    EXPECT_FALSE(fs::exists(file));
}

// A list under arguments marks the older layout, which a read would migrate. An edit parses the
// current layout only and returns the parser's error, so a read has to come first.
TEST_F(CmdlineFile, EditsNeitherMigrateNorRecover) {
    spit(file, R"({"arguments":[],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    auto r = set_map_argument(install, "X");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to parse config: invalid type: sequence, expected a map");
}

// Adding trims blanks and one leading marker, of either kind, before it stores the text.
// Duplicates are looked for within one list only, so the same text can be in both.
TEST_F(CmdlineFile, CustomArguments) {
    const auto Q = CustomArgumentKind::Question;
    const auto D = CustomArgumentKind::Dash;
    ASSERT_TRUE(cmdline_commands::add_custom_cmdline_argument(install, "  ?CustomSetting=5 ", Q).ok());
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, "CustomSetting=5", Q).error(),
              "Custom ? argument already exists");
    ASSERT_TRUE(cmdline_commands::add_custom_cmdline_argument(install, "?CustomSetting=5", D).ok());
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, "-CustomSetting=5", D).error(),
              "Custom - argument already exists");
    EXPECT_EQ(
        stored()["custom_arguments"],
        Json::parse(R"({"question_mark_commands":["CustomSetting=5"],"dash_commands":["CustomSetting=5"]})"));

    // The part before the equals sign is compared with the table, ignoring letter case, and the
    // message repeats the caller's spelling.
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, "-mods=123", D).error(),
              "Argument 'mods' is already available in the predefined arguments list");
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, "-NOSOUND", D).error(),
              "Argument 'NOSOUND' is already available in the predefined arguments list");
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, " \t ", D).error(),
              "Custom argument cannot be empty");
    // A marker alone would put a bare "?" or "-" on the command line.
    EXPECT_EQ(cmdline_commands::add_custom_cmdline_argument(install, " - ", D).error(),
              "Custom argument cannot be empty");

    // The repeated entry is written straight to the file because the add command would refuse it.
    // The list is then CustomSetting=5 twice, followed by Other.
    auto dup = stored();
    dup["custom_arguments"]["question_mark_commands"].push_back("CustomSetting=5");
    dup["custom_arguments"]["question_mark_commands"].push_back("Other");
    spit(file, json_write(dup));
    // Removal compares with the stored text as it is. It does not strip a marker as adding does,
    // so callers must pass the text without one.
    EXPECT_EQ(cmdline_commands::remove_custom_cmdline_argument(install, "?CustomSetting=5", Q).error(),
              "Custom argument not found");
    // One call removes both equal entries and leaves Other. The dash list keeps its own copy,
    // since only the list of the given kind is searched.
    ASSERT_TRUE(cmdline_commands::remove_custom_cmdline_argument(install, "CustomSetting=5", Q).ok());
    EXPECT_EQ(stored()["custom_arguments"]["question_mark_commands"], Json::parse(R"(["Other"])"));
    EXPECT_EQ(stored()["custom_arguments"]["dash_commands"], Json::parse(R"(["CustomSetting=5"])"));
}

TEST(ServerArguments, Composition) {
    // Builds a configuration in memory and sends it through the same view a stored file would go
    // through. A missing value becomes true, the stored form of a plain switch.
    auto with = [](std::optional<std::string> map,
                   std::vector<std::pair<const char*, std::optional<std::string>>> on,
                   CustomArguments custom = {}) {
        UserCommandLineConfig c;
        c.map_argument = std::move(map);
        for (auto& [name, value] : on) c.arguments[name] = value ? Json(*value) : Json(true);
        c.custom_arguments = std::move(custom);
        return compose_arguments_from(build_cmdline_view(c));
    };
    EXPECT_EQ(with(std::nullopt, {}), "");
    EXPECT_EQ(with("TheIsland_WP", {}), "TheIsland_WP");
    EXPECT_EQ(with(" TheIsland_WP ", {}), " TheIsland_WP ");
    // The output order comes from the view, not from the order given here. Question arguments are
    // joined to the map without blanks, then the dash arguments follow, each after a blank. Only
    // the path is quoted, as its row asks for.
    EXPECT_EQ(with("TheIsland_WP", {{"ClusterDirOverride", "C:\\Cluster A"},
                                    {"NoBattlEye", std::nullopt},
                                    {"Port", "7777"},
                                    {"listen", std::nullopt}}),
              "TheIsland_WP?listen?Port=7777 -NoBattlEye -ClusterDirOverride=\"C:\\Cluster A\"");
    EXPECT_EQ(with(std::nullopt, {{"listen", std::nullopt}}), "?listen");
    // An empty value leaves just the switch, with no equals sign after it.
    EXPECT_EQ(with("M", {{"culture", ""}, {"clusterid", "a b"}}), "M -clusterid=a b -culture");
    // Custom arguments follow the known ones of their kind. Composition does not check them
    // against the table: NoBattlEye is a known name, but it is printed here from the custom list.
    EXPECT_EQ(with("M", {{"Port", "1"}}, CustomArguments{{"Q=1"}, {"NoBattlEye", "X"}}),
              "M?Port=1?Q=1 -NoBattlEye -X");

    UserCommandLineConfig off;
    // Both false and a value of an unexpected type count as off, so neither reaches the command
    // line.
    off.arguments["Port"] = false;
    off.arguments["culture"] = Json::array();
    EXPECT_EQ(compose_arguments_from(build_cmdline_view(off)), "");
}

// The loader is chosen only when its executable and the ArkApi library are both present. With the
// loader alone the plain server is used, and the console setup returns false without creating a
// config file.
TEST_F(CmdlineFile, ExecutableChoiceAndPluginConsole) {
    const auto win64 = dir / "ShooterGame/Binaries/Win64";
    EXPECT_EQ(server_executable_name(install), "ArkAscendedServer.exe");
    spit(win64 / "AsaApiLoader.exe", "");
    EXPECT_EQ(server_executable_name(install), "ArkAscendedServer.exe");
    EXPECT_FALSE(configure_arkapi_console(install));
    EXPECT_FALSE(fs::exists(file));

    spit(win64 / "ArkApi/AsaApi.dll", "");
    EXPECT_EQ(server_executable_name(install), "AsaApiLoader.exe");
    EXPECT_TRUE(configure_arkapi_console(install));
    EXPECT_EQ(stored()["arguments"]["OldConsole"], true);

    // A file that cannot be written only warns.
    fs::remove(file);
    // A folder at the file's own path makes the write fail whatever rights the test runs with. The
    // result is still true: it tells that the plugin loader is in use, not that the setting was
    // saved.
    fs::create_directories(file);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(configure_arkapi_console(install));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("Warning: Failed to enable OldConsole: "));
}

TEST(BindableIps, SelectionAndLabels) {
    auto labels = [](const std::vector<AdapterAddresses>& adapters) {
        std::vector<std::string> out;
        for (const auto& e : select_bindable_ips(adapters)) out.push_back(e.ip + " | " + e.label);
        return out;
    };
    using L = std::vector<std::string>;
    // The entry for all interfaces comes first even when no adapter offers a usable address.
    // Loopback covers everything that begins with 127, not just the usual single address.
    EXPECT_EQ(labels({{"Loopback", {"127.0.0.1", "127.8.8.8"}}}), (L{"0.0.0.0 | 0.0.0.0 (All interfaces)"}));
    EXPECT_EQ(labels({{"Null", {"0.0.0.0"}},
                      {"Example Adapter", {"192.168.1.20", "10.0.0.2"}},
                      {"Wireless", {"192.168.1.20", "169.254.1.1", "128.0.0.1"}},
                      {"IPv6 only", {}},
                      {"", {"10.9.9.9"}}}),
              (L{"0.0.0.0 | 0.0.0.0 (All interfaces)", "192.168.1.20 | 192.168.1.20 (Example Adapter)",
                 "10.0.0.2 | 10.0.0.2 (Example Adapter)", "169.254.1.1 | 169.254.1.1 (Wireless)",
                 "128.0.0.1 | 128.0.0.1 (Wireless)", "10.9.9.9 | 10.9.9.9 ()"}));
}

}  // namespace
}  // namespace vam::test
