/*
 * Checks the INI text functions on strings held in memory, from splitting and trimming to editing,
 * layout and parsing. The edits run from a table: a row holds a text, an edit already bound to its
 * arguments and the text expected back, so one loop serves key updates, duplicate-key updates,
 * section removal and the bare layout pass. Texts are compared exactly, which makes line ends,
 * byte order marks and blank lines part of what is fixed here. Parsing has a test of its own, on a
 * text packed with odd lines, and merges repeated sections that the edits leave apart.
 */
#include <gtest/gtest.h>

#include <functional>

#include "utils/ini_text.hpp"

namespace vam::test {
namespace {

using namespace vam::utils;

// A line feed ends a line rather than separating two, so "a\n\n" gives "a" and one empty line, not
// two. A carriage return is dropped only right before a line feed; elsewhere it stays in the line.
// "word" and "word\n" split alike, so code that must keep the final line feed has to note it
// separately.
TEST(IniText, LineSplitter) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"word", {"word"}},
        {"word\n", {"word"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\rb\r", {"a\rb\r"}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(IniText, UnicodeTrim) {
    // The no-break space (C2 A0) and the ideographic space (E3 80 80) go as whole characters,
    // while the blank between x and y stays.
    EXPECT_EQ(trim_ws(" \t\xC2\xA0x y\xE3\x80\x80\r\n"), "x y");
    EXPECT_EQ(trim_ws("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // a byte order mark is no white space
    // A byte that is not valid UTF-8 counts as content: it stops the trimming but is kept.
    EXPECT_EQ(trim_ws("\xFF "), "\xFF");
    EXPECT_TRUE(is_blank("\xE2\x80\xA8 "));
}

// The edge cases of INI editing as before/after texts: key updates, duplicate-key updates,
// section removal and the layout pass that every edit ends with.
TEST(IniText, EditingEdgeCasesBeforeAndAfter) {
    using Edit = std::function<std::string(const std::string&)>;
    auto set = [](const char* section, const char* key, const char* value) -> Edit {
        // The closure outlives this call, so it copies what it uses; references to the parameters
        // would dangle. Only the pointers are copied, which is enough because the rows pass string
        // literals.
        return [=](const std::string& t) { return update_ini_content(t, section, key, value); };
    };
    // An update pairs a key with its full new list of values: {"K", {"a", "b"}} turns K=1 into two
    // lines, and an empty list deletes the key's lines.
    auto dup = [](std::vector<utils::KeyValueUpdate> updates) -> Edit {
        return [=](const std::string& t) { return update_ini_duplicate_keys(t, "ConfigOverrides", updates); };
    };
    auto remove = [](const char* section) -> Edit {
        // When no header matches, the text comes back untouched, without even the layout pass: the
        // blank last line of "[A]\r\nx=1\r\n\r\n" survives.
        return [=](const std::string& t) { return remove_ini_section(t, section); };
    };
    // The layout pass puts an empty line before a header that follows other text and shrinks a run
    // of blank lines to one, counting lines of only spaces or tabs as blank. Indentation within
    // other lines stays.
    const Edit layout = [](const std::string& t) { return normalize_ini_layout(t); };
    struct Case {
        const char* name;
        std::string before;
        Edit edit;
        // Includes the effect of the layout pass, so a row can gain empty lines before headers its
        // edit never touched.
        std::string after;
    } cases[] = {
        // Key updates.
        {"empty text", "", set("ServerSettings", "MaxPlayers", "70"), "[ServerSettings]\nMaxPlayers=70"},
        {"header in lower case", "[serversettings]\nA=1", set("ServerSettings", "MaxPlayers", "70"),
         "[serversettings]\nA=1\nMaxPlayers=70"},
        {"blanks inside brackets", "[ ServerSettings ]\nA=1", set("ServerSettings", "MaxPlayers", "70"),
         "[ ServerSettings ]\nA=1\n\n[ServerSettings]\nMaxPlayers=70"},
        {"first key line replaced",
         "[ServerSettings]\nmaxplayers = 10 ; note\nMaxPlayers=20\n[Next]\nMaxPlayers=1",
         set("ServerSettings", "MaxPlayers", "70"),
         "[ServerSettings]\nMaxPlayers=70\nMaxPlayers=20\n\n[Next]\nMaxPlayers=1"},
        {"commented key", "[ServerSettings]\n;MaxPlayers=5", set("ServerSettings", "MaxPlayers", "70"),
         "[ServerSettings]\n;MaxPlayers=5\nMaxPlayers=70"},
        {"blank lines end the section", "[S]\nA=1\n\n\n[T]\nB=2", set("S", "K", "v"),
         "[S]\nA=1\nK=v\n\n[T]\nB=2"},
        {"body of blank lines", "[S]\n\n\n[T]", set("S", "K", "v"), "[S]\nK=v\n\n[T]"},
        // A CR LF file stays CR LF, every line of it, also the lines an edit adds.
        {"CR LF and final line feed", "[S]\r\nA=1\r\n", set("S", "A", "2"), "[S]\r\nA=2\r\n"},
        {"CR LF, key and section added", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2", set("U", "K", "v"),
         "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n\r\n[U]\r\nK=v"},
        {"LF and final line feed", "[S]\nA=1\n", set("S", "A", "2"), "[S]\nA=2\n"},
        {"byte order mark, CR LF and final line end kept", "\xEF\xBB\xBF[S]\r\nA=1\r\n", set("S", "A", "2"),
         "\xEF\xBB\xBF[S]\r\nA=2\r\n"},
        {"CR LF, duplicate keys", "[ConfigOverrides]\r\nK=1\r\n", dup({{"K", {"a", "b"}}}),
         "[ConfigOverrides]\r\nK=a\r\nK=b\r\n"},
        {"CR LF, section removed", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", remove("B"), "[A]\r\nx=1\r\n"},
        {"the first line decides", "[S]\nA=1\r\n", set("S", "A", "2"), "[S]\nA=2\n"},
        {"byte order marks: one kept, the header found", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nA=1",
         set("S", "A", "2"), "\xEF\xBB\xBF[S]\nA=2"},
        {"empty value", "[S]\nA=1", set("S", "A", ""), "[S]\nA="},
        {"white-space last line", "A=1\n   ", set("S", "K", "v"), "A=1\n\n[S]\nK=v"},
        {"second section of the name unseen", "[S]\nA=1\n[T]\n[S]\nK=1", set("S", "K", "2"),
         "[S]\nA=1\nK=2\n\n[T]\n\n[S]\nK=1"},
        {"key found under the first of two headers", "[S]\nK=1\n[S]\nA=1", set("S", "K", "2"),
         "[S]\nK=2\n\n[S]\nA=1"},
        // Duplicate-key updates.
        {"lines replaced where the first stood", "[ConfigOverrides]\nX=1\nK=old1\nY=2\nk=old2",
         dup({{"K", {"a", "b"}}}), "[ConfigOverrides]\nX=1\nK=a\nK=b\nY=2"},
        {"empty values remove", "[ConfigOverrides]\nX=1\nK=old1\nY=2\nk=old2", dup({{"K", {}}}),
         "[ConfigOverrides]\nX=1\nY=2"},
        {"all new lines at the first old one", "[ConfigOverrides]\nA=0\nK2=x\nB=1\nK1=y",
         dup({{"K1", {"p"}}, {"K2", {"q"}}}), "[ConfigOverrides]\nA=0\nK1=p\nK2=q\nB=1"},
        {"missing key after last non-blank", "[ConfigOverrides]\nA=1\n\n[T]", dup({{"K", {"v"}}}),
         "[ConfigOverrides]\nA=1\nK=v\n\n[T]"},
        {"missing section appended", "[T]\nB=2", dup({{"K", {"v"}}}), "[T]\nB=2\n\n[ConfigOverrides]\nK=v"},
        {"missing section, no updates", "[T]\nB=2", dup({}), "[T]\nB=2\n\n[ConfigOverrides]"},
        {"body of blank lines, duplicate keys", "[ConfigOverrides]\n\n\n[T]", dup({{"K", {"v"}}}),
         "[ConfigOverrides]\n\nK=v\n\n[T]"},
        {"no equals sign and comments stay", "[ConfigOverrides]\nK\n;K=1\nK=2", dup({{"K", {"v"}}}),
         "[ConfigOverrides]\nK\n;K=1\nK=v"},
        {"same key twice", "[ConfigOverrides]\nK=1", dup({{"K", {"a"}}, {"K", {"b"}}}),
         "[ConfigOverrides]\nK=a\nK=b"},
        {"repeated header moves the section's start", "[ConfigOverrides]\nK=1\n[ConfigOverrides]\nA=1",
         dup({{"K", {"v"}}}), "[ConfigOverrides]\nK=1\n\n[ConfigOverrides]\nA=1\nK=v"},
        {"empty text, duplicate keys", "", dup({{"K", {"v"}}}), "[ConfigOverrides]\nK=v"},
        {"byte order mark kept by duplicate keys", "\xEF\xBB\xBF[T]", dup({}),
         "\xEF\xBB\xBF[T]\n\n[ConfigOverrides]"},
        // Section removal.
        {"section between two others", "[A]\nx=1\n\n[B]\ny=2\n\n[C]\nz=3", remove("B"),
         "[A]\nx=1\n\n[C]\nz=3"},
        {"absent section: text byte for byte", "[A]\r\nx=1\r\n\r\n", remove("B"), "[A]\r\nx=1\r\n\r\n"},
        {"removal from an empty text", "", remove("B"), ""},
        {"header in another letter case", "[b]\ny=1\n[A]", remove("B"), "[A]"},
        // Layout.
        {"empty line before a header", "a=1\n[S]", layout, "a=1\n\n[S]"},
        {"runs of blank lines", "[A]\n\n \n\t\n[B]", layout, "[A]\n\n[B]"},
        {"blank lines at the end", "[A]\n  x  \n\n\n", layout, "[A]\n  x  \n"},
        {"blank lines at the start", "\n\n[A]", layout, "\n[A]"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.edit(c.before), c.after) << c.name;
        // Fetching the text also ends the capture, and GoogleTest allows one capture of a stream
        // at a time. An ASSERT above that returned early would leave it open for later tests.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

TEST(IniText, ParsingMergesSectionsAndKeepsDuplicates) {
    const auto f = parse_ini(
        "top=ignored\n[ServerSettings]\nMaxPlayers=70\n\n[Other]\n[serversettings]\nMaxPlayers = "
        "10\nmaxplayers=5\n"
        "# MaxPlayers=1\nnoequals\n=empty key\n[bad=1\n[]\n");
    // Stops the test here on a wrong count, since the checks below index up to sections[2].
    ASSERT_EQ(f.sections.size(), 3u);
    EXPECT_EQ(f.sections[0].name, "ServerSettings");
    using S = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Section names match without regard to case and keep their first spelling, but keys are
    // case-sensitive: 70 and 10 gather under MaxPlayers while maxplayers stays apart. "[bad=1" has
    // no closing bracket, so it is read as a key line.
    EXPECT_EQ(f.sections[0].settings,
              (S{{"MaxPlayers", {"70", "10"}}, {"maxplayers", {"5"}}, {"", {"empty key"}}, {"[bad", {"1"}}}));
    EXPECT_EQ(f.sections[1].name, "Other");
    // Lines after [serversettings] go to the merged first section, not to the section created
    // last, so Other stays empty yet is still listed.
    EXPECT_TRUE(f.sections[1].settings.empty());
    EXPECT_EQ(f.sections[2].name, "");
    // A repeated key becomes one JSON member whose array holds its values in file order. In the
    // raw literal, \n is a backslash and an n, the escaped form of the line feed.
    EXPECT_EQ(json_write(to_json(parse_ini("[A]\nk=1\nk=2"))),
              R"({"content":"[A]\nk=1\nk=2","sections":[{"name":"A","settings":{"k":["1","2"]}}]})");
}

}  // namespace
}  // namespace vam::test
