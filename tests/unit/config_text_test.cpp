// The config scheduler's text model: INI edits of one key or of multi-key lines, the values read
// before a change, and the DynamicConfig.txt line rules.
#include <gtest/gtest.h>

#include "services/config_scheduler_service/config_text.hpp"

namespace vam::config_text {
namespace {

// The original text is passed again to join_lines, which takes the line ending and the presence of
// a final line end from it.
std::string set_ini(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value) {
    return join_lines(set_ini_value(split_lines(text), section, key, value), text);
}

// The key removal test shares this type and leaves `value` empty.
struct ConfigTextIniCase {
    const char* what;
    std::string before, section, key, value, after;
};

// An existing key is changed on its first line in the section only. A new key goes below the
// section's last line with text, so with `B=1`, two blank lines and `[T]` it lands right under
// `B=1`. A missing section is appended after a blank line. With `[S]` directly repeated the second
// body counts, but an `[S]` that follows another section is not reached.
TEST(ConfigTextIni, SingleValueEdits) {
    const ConfigTextIniCase cases[] = {
        {"empty file", "", "ServerSettings", "XPMultiplier", "2", "[ServerSettings]\nXPMultiplier=2"},
        {"CRLF and final line end kept", "[ServerSettings]\r\nXPMultiplier=1\r\n", "ServerSettings",
         "XPMultiplier", "2", "[ServerSettings]\r\nXPMultiplier=2\r\n"},
        {"added lines take the file's line ending", "[A]\r\nB=1", "S", "K", "v",
         "[A]\r\nB=1\r\n\r\n[S]\r\nK=v"},
        {"header in other case, spaced", "  [serversettings]  \nA=1", "ServerSettings", "A", "2",
         "  [serversettings]  \nA=2"},
        {"spaces inside the brackets: another section", "[ ServerSettings ]\nA=1", "ServerSettings", "A", "2",
         "[ ServerSettings ]\nA=1\n\n[ServerSettings]\nA=2"},
        {"a byte-order mark before the first header is kept", "\xEF\xBB\xBF[ServerSettings]\nA=1",
         "ServerSettings", "A", "2", "\xEF\xBB\xBF[ServerSettings]\nA=2"},
        {"written key kept, spacing and comment dropped", "[S]\n  SessionName = Old ; note", "S",
         "sessionname", "New", "[S]\nSessionName=New"},
        {"only the first of two lines", "[S]\nA=1\nA=1", "S", "A", "2", "[S]\nA=2\nA=1"},
        {"key elsewhere is not this section's", "A=0\n[T]\nA=1\n[S]\nB=1", "S", "A", "2",
         "A=0\n[T]\nA=1\n[S]\nB=1\nA=2"},
        {"commented key is another key", "[S]\n;A=1", "S", "A", "2", "[S]\n;A=1\nA=2"},
        {"insert after the last line with text", "[S]\nB=1\n\n\n[T]", "S", "A", "2",
         "[S]\nB=1\nA=2\n\n\n[T]"},
        {"body of blank lines only", "[S]\n\n\n[T]", "S", "A", "2", "[S]\n\n\nA=2\n[T]"},
        {"section missing after text", "x", "S", "A", "2", "x\n\n[S]\nA=2"},
        {"section missing after one empty line", "\n", "S", "A", "2", "\n[S]\nA=2\n"},
        {"a repeated header restarts the body", "[S]\nA=1\n[S]\nB=1", "S", "A", "2",
         "[S]\nA=1\n[S]\nB=1\nA=2"},
        {"the section after another header is not looked at", "[S]\nB=1\n[T]\n[S]\nA=1", "S", "A", "2",
         "[S]\nB=1\nA=2\n[T]\n[S]\nA=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(set_ini(c.before, c.section, c.key, c.value), c.after) << c.what;
}

// Each pair is an old value and a new one. An empty old value adds a line, an empty new value
// removes the matching line, and two values replace one with the other.
TEST(ConfigTextIni, MultiKeyPairs) {
    const std::string body = "[S]\nK=1\nK = 2 \n\n[T]";
    auto edit = [&](std::vector<MultikeyPair> pairs, std::vector<std::string>* unmatched = nullptr) {
        return join_lines(set_ini_multikey(split_lines(body), "S", "K", pairs, unmatched), body);
    };
    // The untouched `K = 2 ` keeps its spacing, and the added line goes after the last K line,
    // before the blank one.
    EXPECT_EQ(edit({{"1", "5"}, {"", "9"}}), "[S]\nK=5\nK = 2 \nK=9\n\n[T]");
    // The old value is compared without surrounding blanks, so "2" finds `K = 2 `.
    EXPECT_EQ(edit({{"2", ""}}), "[S]\nK=1\n\n[T]");
    EXPECT_EQ(edit({{"1.0", "7"}}), "[S]\nK=1\nK = 2 \nK=7\n\n[T]") << "the match is exact";
    std::vector<std::string> unmatched;
    // A replacement whose old value is not found is still added and its old value reported. A
    // removal that finds nothing has no effect and is not reported.
    EXPECT_EQ(edit({{"3", "7"}, {"4", ""}}, &unmatched), "[S]\nK=1\nK = 2 \nK=7\n\n[T]");
    EXPECT_EQ(unmatched, std::vector<std::string>{"3"});
    // One pair serves one line.
    EXPECT_EQ(join_lines(set_ini_multikey(split_lines("[S]\nK=1\nK=1"), "S", "K", {{"1", "5"}}), ""),
              "[S]\nK=5\nK=1");
    // A section created here receives the addition and the unmatched replacement, while the
    // removal contributes no line.
    EXPECT_EQ(
        join_lines(set_ini_multikey(split_lines("x"), "S", "K", {{"", "1"}, {"a", ""}, {"b", "2"}}), ""),
        "x\n\n[S]\nK=1\nK=2");
    // With no lines at all, no blank line is put before the new header.
    EXPECT_EQ(join_lines(set_ini_multikey({}, "S", "K", {{"", "1"}}), ""), "[S]\nK=1");
}

// Unlike setting a value, removal covers every occurrence of the section and every matching line
// in it. A header followed by a comment does not open a section, so its lines still belong to the
// section above.
TEST(ConfigTextIni, KeyRemoval) {
    const ConfigTextIniCase cases[] = {
        {"only the section's line", "[ServerSettings]\nMaxPlayers=70\n[Other]\nMaxPlayers=10",
         "ServerSettings", "MaxPlayers", "", "[ServerSettings]\n[Other]\nMaxPlayers=10"},
        {"letter case and blanks", "[serversettings]\n  maxplayers = 70 ", "ServerSettings", "MaxPlayers", "",
         "[serversettings]"},
        {"a commented line stays", "[S]\n;K=1\nK=1", "S", "K", "", "[S]\n;K=1"},
        {"every occurrence of the section", "[S]\nK=1\n[T]\nK=2\n[S]\nK=3", "S", "K", "",
         "[S]\n[T]\nK=2\n[S]"},
        {"a header with a comment is no header", "[T]\n[S] ; note\nK=1", "S", "K", "",
         "[T]\n[S] ; note\nK=1"},
        {"no section: only under []", "K=1\n[S]\nK=2", "", "K", "", "K=1\n[S]\nK=2"},
        {"CRLF and a final line end", "[S]\r\nK=1\r\nL=2\r\n", "S", "K", "", "[S]\r\nL=2\r\n"},
        {"a byte-order mark before the header", "\xEF\xBB\xBF[S]\nK=1", "S", "K", "", "\xEF\xBB\xBF[S]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_lines(remove_ini_key_lines(split_lines(c.before), c.section, c.key), c.before),
                  c.after)
            << c.what;
}

// Reading goes on through later occurrences of the section: `A` comes from the first and `XP` from
// the second, whose header differs in case.
TEST(ConfigTextIni, ValueBeforeAChange) {
    const std::string text =
        "\xEF\xBB\xBF[ServerSettings]\r\nA=0\r\n[serversettings]\r\n  XP = 1.5  \r\n[ S ]\nB=1";
    EXPECT_EQ(find_ini_value(text, "ServerSettings", "A"), "0") << "first header despite the mark";
    EXPECT_EQ(find_ini_value(text, "ServerSettings", "xp"), "1.5");
    EXPECT_EQ(find_ini_value(text, "S", "B"), std::nullopt);
    EXPECT_EQ(find_ini_value("A=1\n[S]", "S", "A"), std::nullopt);
    // Lines before the first header belong to no section, and an empty section name does not reach
    // them either.
    EXPECT_EQ(find_ini_value("A=1\n[S]", "", "A"), std::nullopt);
}

TEST(ConfigTextDynamic, LineRules) {
    const std::string text = "Rate=1\r\n  rate =  2\r\n#Rate=3";
    // All lines with the key change, not just the first; each keeps its own spelling but loses its
    // indentation and spacing.
    EXPECT_EQ(set_dynamic_config_value(text, "Rate", "5"), "Rate=5\r\nrate=5\r\n#Rate=3");
    EXPECT_EQ(remove_dynamic_config_key(text, "Rate"), "#Rate=3");
    EXPECT_EQ(get_dynamic_config_value(text, "RATE"), "1");
    // A key with nothing after the sign is an empty value, distinct from an absent key.
    EXPECT_EQ(get_dynamic_config_value("Key=", "Key"), "");
    EXPECT_EQ(get_dynamic_config_value("Other=1", "Key"), std::nullopt);
    EXPECT_EQ(set_dynamic_config_value("", "Rate", "5"), "Rate=5");
    // Even when no line is removed the text is joined anew, so mixed line endings become CRLF
    // throughout.
    EXPECT_EQ(remove_dynamic_config_key("A=1\r\nB=2\n", "C"), "A=1\r\nB=2\r\n");
    // The literal is split because `A` is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(set_dynamic_config_value("\xEF\xBB\xBF"
                                       "A=1\n",
                                       "A", "2"),
              "\xEF\xBB\xBF"
              "A=2\n");
    EXPECT_EQ(remove_dynamic_config_key("Rate=1", "Rate"), "");
    // The no-break space and the ideographic space are trimmed like ASCII blanks.
    EXPECT_EQ(trim("\xC2\xA0 a \xE3\x80\x80"), "a");
    EXPECT_EQ(trim("\xEF\xBB\xBF"
                   "a"),
              "\xEF\xBB\xBF"
              "a")
        << "the mark is no white space";
}

}  // namespace
}  // namespace vam::config_text
