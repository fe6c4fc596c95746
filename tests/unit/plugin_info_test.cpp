// The reading rules every plugin command shares: version numbers as text, the keys of a
// description file, and library stems.
#include <gtest/gtest.h>

#include "services/plugins/plugin_info.hpp"

namespace vam {
namespace {

TEST(PluginInfoRules, NumbersBecomeTheShortestPositionalText) {
    // The text has no exponent and no trailing zeros: 1e2 reads as 100 and 1.50 as 1.5. The last
    // row is 2^53 + 1, which a double cannot hold, so it becomes 2^53.
    const std::pair<const char*, const char*> cases[] = {
        {"2.10", "2.1"},
        {"2", "2"},
        {"1.0", "1"},
        {"1.50", "1.5"},
        {"1e2", "100"},
        {"-0.5", "-0.5"},
        {"0.000001", "0.000001"},
        {"1e21", "1000000000000000000000"},
        // Integers go through a 64-bit float first.
        {"9007199254740993", "9007199254740992"},
    };
    for (const auto& [json, text] : cases) {
        auto value = json_parse_value(json);
        ASSERT_TRUE(value.ok()) << json;
        EXPECT_EQ(plugins::plugin_version_value(*value), std::optional<std::string>(text)) << json;
    }
    EXPECT_EQ(plugins::plugin_version_value(Json(true)), std::nullopt);
    // A string is taken as written, so 2.10 keeps the zero that the number 2.10 loses above.
    EXPECT_EQ(plugins::plugin_version_value(Json("2.10")), "2.10");
}

TEST(PluginInfoRules, KeysOfAnotherTypeOrOfANonObjectAreAbsent) {
    // A value of the wrong type counts as missing rather than as an error, while an empty string
    // is still a value.
    auto keys = plugins::plugin_info_keys(
        *json_parse_value(R"({"FullName":7,"Description":"","Version":[1],"MinApiVersion":1.5})"));
    EXPECT_EQ(keys.full_name, std::nullopt);
    EXPECT_EQ(keys.description, "");
    EXPECT_EQ(keys.version, std::nullopt);
    EXPECT_EQ(keys.min_api_version, "1.5");
    auto none = plugins::plugin_info_keys(*json_parse_value(R"([{"FullName":"x"}])"));
    EXPECT_EQ(none.full_name, std::nullopt);
}

TEST(PluginInfoRules, LibraryStems) {
    // Lower-case endings come off before upper-case ones: a.DLL.dll loses both, a.dll.DLL only the
    // last. Mixed.Dll is accepted as a library but keeps its ending.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"MyPlugin.dll", "MyPlugin"},
        {"EXTRA.DLL", "EXTRA"},
        {"Mixed.Dll", "Mixed.Dll"},
        {"a.DLL.dll", "a"},
        {"a.dll.DLL", "a.dll"},
        {"a.dll.dll", "a"},
        {"x.dll.arkapi", std::nullopt},
        {"readme.txt", std::nullopt},
        {".dll", ""},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(plugins::dll_stem(name), stem) << name;
}

TEST(PluginInfoRules, NamesFromThePagesAreOnePlainComponent) {
    // C:x has no slash, yet its drive prefix makes it more than a plain name. The message repeats
    // the name as given, even when it is empty.
    for (const char* bad : {"", ".", "..", "../Other", "a/b", "a\\b", "C:x"})
        EXPECT_EQ(plugins::check_plugin_name(bad).error(), std::string("Invalid plugin name: ") + bad);
    EXPECT_TRUE(plugins::check_plugin_name("Permissions").ok());
    EXPECT_EQ(plugins::check_plugin_file_name("../x.dll").error(), "Invalid file name: ../x.dll");
}

}  // namespace
}  // namespace vam
