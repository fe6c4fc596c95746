// The export commands and the JSON file reader through the router, against golden files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"
#include "commands/file_export_commands.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Reads from the source tree, not from the folder the tests write to, so an export can't overwrite
// the text it is compared with.
std::string golden(const std::string& name) {
    return slurp(fs::path(VAM_SOURCE_DIR) / "tests/data/profiles" / name);
}

// Parsed keeping the members in the order written, so the export's own key sorting is what shows.
Json input() {
    return Json::parse(golden("export_input.json"));
}

struct ExportTest : ::testing::Test {
    ProfileRouter r;
    // Built from r, so it has to stay declared after it. The fixture creates neither of the two
    // levels; the first export into it must make both.
    fs::path out = r.dir.path() / "exports/deeper";

    // Callers compare the dump of this object with the raw response, so a missing count has to
    // appear as an explicit null and not as an absent member.
    Json result(const std::string& path, const std::string& message, std::optional<std::uint64_t> count) {
        return {{"success", true},
                {"message", message + path},
                {"file_path", path},
                {"record_count", count ? Json(*count) : Json(nullptr)}};
    }
    // Returns the raw response text, so callers can match it exactly or parse it. Members of extra
    // are added beside the three standard ones, and one with the same name would replace it.
    std::string export_data(const std::string& file, const std::string& format, const Json& data,
                            const Json& extra = Json::object()) {
        Json request = {{"file_path", (out / file).string()}, {"format", format}, {"data", data}};
        for (auto it = extra.begin(); it != extra.end(); ++it) request[it.key()] = it.value();
        return r.call("export_data_to_file", {{"request", request}});
    }
};

TEST_F(ExportTest, JsonCsvAndTextMatchTheirGoldenFiles) {
    const std::string path = (out / "data.json").string();
    // The count of 3 is the number of elements in the top-level array; the same data as a single
    // object would count as 1.
    EXPECT_EQ(export_data("data.json", "json", input()),
              result(path, "Data exported successfully to ", 3).dump());
    EXPECT_EQ(slurp(path), golden("export.json"));

    EXPECT_EQ(export_data("data.txt", "txt", input()),
              result((out / "data.txt").string(), "Data exported successfully to ", 3).dump());
    EXPECT_EQ(slurp(out / "data.txt"), golden("export.txt"));

    // Headers and fields pair up by position: the first list is what the file shows, the second is
    // the member looked up in each record. The comma and the quotes in two headers check that the
    // heading row is escaped like the data.
    const Json named = {
        {"csv_headers", {"Date", "Server, name", "Players \"n\"", "Note", "Tags", "OK", "Extra"}},
        {"csv_fields", {"date", "server", "players", "note", "tags", "ok", "extra"}}};
    ASSERT_THAT(export_data("named.csv", "csv", input(), named), StartsWith("{\"success\":true"));
    EXPECT_EQ(slurp(out / "named.csv"), golden("export_named.csv"));

    // With neither headers nor fields given, the columns have to be worked out from the records
    // themselves.
    ASSERT_THAT(export_data("derived.csv", "csv", input()), StartsWith("{\"success\":true"));
    EXPECT_EQ(slurp(out / "derived.csv"), golden("export_derived.csv"));
}

TEST_F(ExportTest, CsvEdgeCases) {
    // Only headers: they are also the member names looked up.
    ASSERT_THAT(
        export_data("h.csv", "csv", Json::array({{{"a", 1}, {"b", nullptr}}}), {{"csv_headers", {"b", "a"}}}),
        StartsWith("{\"success\":true"));
    // The order of the headers decides the columns, not the order of the members. Null becomes an
    // empty quoted field, the number 1 is quoted as well, and no line feed follows the last row.
    EXPECT_EQ(slurp(out / "h.csv"), "\"b\",\"a\"\n\"\",\"1\"");

    // An empty array writes an empty file, headers or not.
    EXPECT_EQ(
        Json::parse(export_data("e.csv", "csv", Json::array(), {{"csv_headers", {"x"}}}))["record_count"], 0);
    EXPECT_EQ(slurp(out / "e.csv"), "");

    // The nested braces around "a" and 1 build an object, which is refused even though it could be
    // read as a single record.
    EXPECT_EQ(
        r.error_of("export_data_to_file",
                   {{"request",
                     {{"file_path", (out / "o.csv").string()}, {"format", "csv"}, {"data", {{"a", 1}}}}}}),
        "CSV format requires array data");
    // Here {5} is an array holding one number. It passes the array check, but a number has no
    // member names to take headers from.
    EXPECT_EQ(r.error_of(
                  "export_data_to_file",
                  {{"request", {{"file_path", (out / "n.csv").string()}, {"format", "csv"}, {"data", {5}}}}}),
              "Unable to determine CSV headers");
}

TEST_F(ExportTest, FormatsAreMatchedExactlyAfterTheFolderIsMade) {
    // A different case, a near miss and an empty name: none of them falls back to a known format.
    for (const char* format : {"JSON", "text", ""}) {
        // Each format gets its own folder, so finding it afterwards proves that this very request
        // made it.
        const fs::path folder = r.dir.path() / ("refused-" + std::string(format));
        EXPECT_EQ(r.error_of("export_data_to_file",
                             {{"request",
                               {{"file_path", (folder / "x").string()}, {"format", format}, {"data", 1}}}}),
                  "Invalid format. Must be 'json', 'csv', or 'txt'");
        EXPECT_TRUE(fs::is_directory(folder)) << format;
    }
    // A value that is no array counts as one record, in every format.
    EXPECT_EQ(Json::parse(export_data("one.txt", "txt", "text"))["record_count"], 1);
    // A bare string is still written as JSON, so its quotes are in the file: six characters for a
    // text of four.
    EXPECT_EQ(slurp(out / "one.txt"), "\"text\"");
}

TEST_F(ExportTest, ContentIsWrittenAsItIs) {
    // The old text is longer than the new one, so a write that didn't truncate the file would
    // leave some of it behind.
    spit(out / "c.txt", "old and longer");
    const std::string path = (out / "c.txt").string();
    EXPECT_EQ(r.call("export_content_to_file", {{"request", {{"content", ""}, {"file_path", path}}}}),
              result(path, "Content exported successfully to ", std::nullopt).dump());
    EXPECT_EQ(slurp(path), "");
}

TEST_F(ExportTest, DownloadsTakeOnlyANameInsideTheFolder) {
    const fs::path home = r.dir.path() / "home";
    // Points the command at a home folder inside the test's own directory, so the real downloads
    // are not touched.
    const ScopedEnv profile("USERPROFILE", home.string());
    EXPECT_THAT(r.error_of("export_to_downloads", {{"filename", "list.txt"}, {"content", "x"}}),
                StartsWith("Failed to write file: "));  // no Downloads folder yet, none is made
    EXPECT_FALSE(fs::exists(home / "Downloads"));

    fs::create_directories(home / "Downloads");
    const std::string written = (home / "Downloads/list.txt").string();
    EXPECT_EQ(r.call("export_to_downloads", {{"filename", "list.txt"}, {"content", "x"}}),
              result(written, "File exported successfully to downloads: ", std::nullopt).dump());
    EXPECT_EQ(slurp(written), "x");

    const std::string outside = (r.dir.path() / "outside.txt").string();
    // An absolute path, two ways up through parent folders, two Windows spellings and an empty
    // name. The third looks as if it entered a subfolder first, but a/../../outside.txt resolves
    // to one level above Downloads.
    for (const std::string& name :
         {outside, std::string("../outside.txt"), std::string("a/../../outside.txt"),
          std::string("..\\outside.txt"), std::string("C:\\outside.txt"), std::string("")}) {
        EXPECT_EQ(r.error_of("export_to_downloads", {{"filename", name}, {"content", "x"}}),
                  "Invalid file name '" + name + "': it must be a file name inside the downloads directory");
    }
    // Two places to look: the absolute name would land beside home, while the ones with parent
    // steps would land in home itself.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(home / "outside.txt"));
}

TEST_F(ExportTest, DownloadsNeedTheProfileFolder) {
    // The variable must be absent here, not just different, so it is saved and put back by hand.
    // It belongs to the whole process, and later tests would otherwise run without it.
    const auto saved = platform::get_env("USERPROFILE");
    (void)platform::unset_env("USERPROFILE");
    // An EXPECT, so a mismatch doesn't leave the test before the variable is restored.
    EXPECT_EQ(r.error_of("export_to_downloads", {{"filename", "a.txt"}, {"content", "x"}}),
              "Could not determine downloads directory");
    if (saved) (void)platform::set_env("USERPROFILE", *saved);
}

TEST_F(ExportTest, ReadingJsonFilesReportsEveryProblemInTheResult) {
    // Blanks before the value and a line end after it are allowed, unlike the further text in
    // trailing.json.
    spit(out / "ok.json", " {\"b\":1,\"a\":[true]}\r\n");
    spit(out / "number.json", "42");
    spit(out / "empty.json", "");
    spit(out / "bom.json", "\xEF\xBB\xBF{}");
    spit(out / "trailing.json", "{} x");
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows, so the text is
    // malformed before it is looked at as JSON.
    spit(out / "latin1.json", "\"\xE9\"");
    // The file has b before a; the content comes back with its keys sorted.
    EXPECT_EQ(r.call("read_json_file", {{"filePath", (out / "ok.json").string()}}),
              R"({"success":true,"content":{"a":[true],"b":1},"error":null})");
    EXPECT_EQ(r.call("read_json_file", {{"filePath", (out / "number.json").string()}}),
              R"({"success":true,"content":42,"error":null})");
    // The first path is the folder itself, which is reported just like a file that isn't there.
    for (const fs::path& missing : {out, out / "none.json"})
        EXPECT_EQ(r.call("read_json_file", {{"filePath", missing.string()}}),
                  R"({"success":false,"content":null,"error":"File does not exist"})");
    for (const char* bad : {"empty.json", "bom.json", "trailing.json"}) {
        const Json res = Json::parse(r.call("read_json_file", {{"filePath", (out / bad).string()}}));
        EXPECT_FALSE(res["success"].get<bool>()) << bad;
        EXPECT_THAT(res["error"].get<std::string>(), StartsWith("Invalid JSON: ")) << bad;
    }
    EXPECT_EQ(Json::parse(r.call("read_json_file", {{"filePath", (out / "latin1.json").string()}}))["error"],
              "Failed to read file: stream did not contain valid UTF-8");
}

TEST(CsvEscape, CarriageReturnsGoLineFeedsBecomeBlanksQuotesDouble) {
    using commands::file_export_commands::csv_escape_field;
    // Traced: the carriage return goes and its line feed becomes a blank, giving "a b"; the next
    // line feed gives another blank; both quotes double. No outer quotes are added, so the caller
    // has to write them.
    EXPECT_EQ(csv_escape_field("a\r\nb\nc\"d\""), "a b c\"\"d\"\"");
    EXPECT_EQ(csv_escape_field(""), "");
}

}  // namespace
}  // namespace vam::test
