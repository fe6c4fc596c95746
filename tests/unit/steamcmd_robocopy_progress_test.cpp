// robocopy's per-file lines read into progress: the size columns, the class words, the progress
// values and what is shown of each file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <vector>

#include "commands/steamcmd_commands/robocopy_progress.hpp"
#include "ipc/events.hpp"
#include "model/events.hpp"
#include "runtime/app_state.hpp"

namespace vam::commands::steamcmd_commands {
namespace {

using ::testing::ElementsAre;

TEST(RobocopySizes, BytesAndLabels) {
    struct Case {
        const char* text;
        std::uint64_t bytes;
        const char* label;
    };
    const Case cases[] = {
        {"1.5 m", 1572864, "1.5 MB"},
        {"12,345", 12345, "12.1 KB"},
        {"512", 512, "512 B"},
        {"2 g", 2147483648ull, "2 GB"},
        {"0.5 k", 512, "0.5 KB"},
        {"1 t", 1099511627776ull, "1 TB"},
        {"-3 m", 0, "-3 MB"},
        {"x m", 0, "x MB"},
        {"", 0, ""},
        {"abc", 0, "abc"},
        {"+7", 7, "7 B"},
        {"1,073,741,824", 1073741824ull, "1.0 GB"},
        {",+1,024", 1024, "1.0 KB"},
        {"1+2", 0, "1+2"},
        {"+", 0, "+"},
        {"18,446,744,073,709,551,615", 18446744073709551615ull, "17179869184.0 GB"},
        {"18446744073709551616", 0, "18446744073709551616"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(robocopy_size_bytes(c.text), c.bytes) << c.text;
        EXPECT_EQ(robocopy_size_label(c.text), c.label) << c.text;
    }
    EXPECT_EQ(byte_count_label(1536), "1.5 KB");
    EXPECT_EQ(byte_count_label(0), "0 B");
}

// The copy writes its per-file percentages without building a JSON value; the text must be the
// one the JSON writer gives, exponent forms and non-finite values included.
TEST(RobocopySizes, PercentageTextIsTheJsonWritersText) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 85.0f,
                                 95.0f,
                                 45.23f,
                                 0.001f,
                                 1e-7f,
                                 3e12f,
                                 1e17f,
                                 -2.5f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (std::uint64_t copied = 0; copied <= 997; ++copied)
        values.push_back(static_cast<float>(copied) / 997.0f * 20.0f + 75.0f);
    for (float v : values) {
        std::string text;
        write_percentage(text, v);
        EXPECT_EQ(text, json_write(percentage_value(v))) << v;
    }
}

TEST(RobocopySizes, EveryClassWordCountsInTheListing) {
    for (const char* line : {"New File  \t1\ta", "Newer\t1\ta", "Older\t1\ta", "Changed\t1\ta",
                             "Extra File\t1\ta", "*EXTRA File\t1\ta"})
        EXPECT_TRUE(is_listed_file_line(line)) << line;
    EXPECT_FALSE(is_listed_file_line("New Dir  3\t/x"));
    EXPECT_FALSE(is_listed_file_line("Total    Copied"));
}

// The text the copy writes by hand is its record's, written sorted, byte for byte.
template <class R>
void expect_record_text(const std::string& payload) {
    auto read = JsonCodec<R>::read(Json::parse(payload));
    ASSERT_TRUE(read.ok()) << read.error() << ": " << payload;
    EXPECT_EQ(json_write(json_sorted(to_json(*read))), payload);
}

TEST(InstallEventsText, IsItsRecordsSortedText) {
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    std::vector<std::string> progress, logs;
    app.events->listen("installation_progress", [&](const std::string& p) { progress.push_back(p); });
    app.events->listen("steamcmd_log_line", [&](const std::string& p) { logs.push_back(p); });
    InstallEvents events{app, "C:\\srv\\\"a\"\x01"};
    events.progress("Downloading", 12, "Step \"one\"\n");
    events.progress("Error", nullptr, "");
    events.progress_percent("Copying", 45.23f, "Copying files... 1/2");
    events.progress_percent("Copying", std::numeric_limits<float>::infinity(), "x");
    events.log_line("tab\there \\ \u00e9", "stderr");
    ASSERT_EQ(progress.size(), 4u);
    ASSERT_EQ(logs.size(), 1u);
    for (const auto& p : progress) expect_record_text<InstallationProgressEvent>(p);
    expect_record_text<SteamCmdLogLineEvent>(logs[0]);
}

class CopyProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.events->listen("installation_progress", [this](const std::string& p) { record("progress", p); });
        app.events->listen("steamcmd_log_line", [this](const std::string& p) { record("log", p); });
    }
    void record(const char* kind, const std::string& payload) {
        if (std::string(kind) == "progress")
            expect_record_text<InstallationProgressEvent>(payload);
        else
            expect_record_text<SteamCmdLogLineEvent>(payload);
        auto j = Json::parse(payload);
        std::lock_guard l(m);
        if (std::string(kind) == "progress")
            progress.push_back(j["progress"].dump() + " " + j["message"].get<std::string>());
        else
            logs.push_back(j["line"].get<std::string>());
        EXPECT_EQ(j["installPath"], "/srv/a");
    }
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    InstallEvents events{app, "/srv/a"};
    std::mutex m;
    std::vector<std::string> progress, logs;
};

TEST_F(CopyProgressTest, AListedExtraFileKeepsTheLastValueBelowNinetyFiveAndNonFilesAreSkipped) {
    CopyProgress copy(events, "C:\\cache\\ark_server", 5);
    for (const char* line : {"\t    New File  \t\t    1.5 m\tC:\\cache\\ark_server\\ShooterGame\\a.pak",
                             "\t    Newer     \t\t   12,345\t/cache/ark_server/b.bin", "  ",
                             "\t    New File  \t\t  100\tC:\\cache\\ark_server\\Content\\MapDirectory.pak",
                             "\t  *EXTRA File \t\t  9\tC:\\install\\old.txt",
                             "\t    Older     \t\t  n/a\tC:\\cache\\ark_server\\c",
                             "\t    Changed   \t\t1023", "Total    Copied   Skipped"})
        copy.on_line(line);
    copy.finish();
    // Five listed (the extra file among them), four copied.
    EXPECT_THAT(progress, ElementsAre("79.0 Copying files... 1/5", "83.0 Copying files... 2/5",
                                      "87.0 Copying files... 3/5", "91.0 Copying files... 4/5"));
    EXPECT_THAT(
        logs, ElementsAre("a.pak (1.5 MB)", "b.bin (12.1 KB)", "c (n/a)", "1023", "Copied 4 files (1.5 MB)"));
    EXPECT_EQ(copy.total_bytes(), 1572864u + 12345u);
}

TEST_F(CopyProgressTest, WithoutAListedTotalEveryFileReportsEightyFive) {
    CopyProgress copy(events, "/cache", 0);
    copy.on_line("New File\t5\t/cache/x");
    copy.on_line("New File\t5\t/cache/y");
    EXPECT_THAT(progress, ElementsAre("85.0 Copying files... 1/0", "85.0 Copying files... 2/0"));
}

}  // namespace
}  // namespace vam::commands::steamcmd_commands
