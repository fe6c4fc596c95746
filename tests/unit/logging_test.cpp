#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "../support/temp_dir.hpp"
#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "platform/environment.hpp"
#include "platform/local_time.hpp"

namespace vam::logging {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using vam::testing::read_file;
using vam::testing::TempDir;
using vam::testing::write_file;

// Cuba's rule: summer time starts at local midnight (that midnight never happens) and ends at
// 01:00 summer time (midnight happens twice).
constexpr const char* kMidnightDstZone = "CST5CDT,M3.2.0/0,M11.1.0/1";
// Central Europe: the switch is at night, not at midnight.
constexpr const char* kEuropeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Runs a test in a chosen time zone and puts the old one back.
class InZone {
  public:
    explicit InZone(const char* tz) : old_(platform::get_env("TZ")) {
        EXPECT_TRUE(platform::set_env("TZ", tz).ok());
        platform::reload_time_zone();
    }
    ~InZone() {
        if (old_) {
            (void)platform::set_env("TZ", *old_);
        } else {
            (void)platform::unset_env("TZ");
        }
        platform::reload_time_zone();
    }

  private:
    std::optional<std::string> old_;
};

// The instant at which the local wall clock reads the given time (no DST gap or overlap there).
system_clock::time_point local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    auto midnight = platform::local_midnight(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    EXPECT_TRUE(midnight.has_value());
    auto t = system_clock::time_point(std::chrono::seconds(*midnight)) + std::chrono::hours(h) +
             std::chrono::minutes(mi) + std::chrono::seconds(s) + std::chrono::milliseconds(ms);
    // Days that change the offset before the given hour are not used with this helper.
    return t;
}

struct ManualClock {
    std::shared_ptr<system_clock::time_point> now = std::make_shared<system_clock::time_point>();
    WallClock fn() const {
        return [now = now] { return *now; };
    }
};

TEST(LogFormat, TargetsAndLineLayout) {
    InZone zone("UTC0");
    struct Case {
        std::string target, shown;
    } cases[] = {
        {"VelkorVizIverizovArurodEdidovu", "VelkorVizIverizovArurodEdidovu"},
        {"VelkorVizIverizovArurodEdidovu::logging", "VelkorVizIverizovArurodEdidovu::logging"},
        {"VelkorVizIverizovArurodEdidovu::services::server_status_service",
         "VelkorVizIverizovArurodEdidovu::server_status_service"},
        {"VelkorVizIverizovArurodEdidovu::commands::server_management::start",
         "VelkorVizIverizovArurodEdidovu::start"},
        {"curl::http2", "curl::http2"},
        {"VelkorVizIverizovArurodEdidovuX::a::b", "VelkorVizIverizovArurodEdidovuX::a::b"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_target(c.target), c.shown);

    const auto t =
        system_clock::time_point(std::chrono::seconds(1741356202)) + std::chrono::milliseconds(999);
    EXPECT_EQ(
        format_log_line("VelkorVizIverizovArurodEdidovu::logging", spdlog::level::info,
                        "Logging system initialized", t),
        "[2025-03-07 14:03:22][INFO][VelkorVizIverizovArurodEdidovu::logging] Logging system initialized");
    EXPECT_EQ(format_log_line("x", spdlog::level::err, "m", t), "[2025-03-07 14:03:22][ERROR][x] m");
    EXPECT_EQ(level_text(spdlog::level::warn), "WARN");
    EXPECT_EQ(level_text(spdlog::level::critical), "ERROR");
    EXPECT_EQ(level_text(spdlog::level::debug), "DEBUG");
    EXPECT_EQ(level_text(spdlog::level::trace), "TRACE");
}

TEST(LogFilter, OwnCodeAtInfoLibrariesStricter) {
    using L = spdlog::level::level_enum;
    struct Case {
        std::string target;
        L lowest;
    } cases[] = {
        {"VelkorVizIverizovArurodEdidovu", L::info},
        {"VelkorVizIverizovArurodEdidovu::services::http_client", L::info},
        {"curl", L::warn},
        {"curl::http1", L::warn},
        {"curl::http2::frames", L::warn},
        {"curly", L::info},
        {"discord_client::gateway", L::warn},
        {"tracing", L::warn},
        {"beast::server", L::warn},
        {"asio", L::warn},
        {"asio::io_event", L::warn},
        {"gtk", L::err},
        {"gtk::events", L::err},
    };
    for (const auto& c : cases) EXPECT_EQ(level_for_target(c.target), c.lowest) << c.target;

    EXPECT_FALSE(target_logger("asio")->should_log(spdlog::level::info));
    EXPECT_TRUE(target_logger("asio")->should_log(spdlog::level::warn));
    EXPECT_FALSE(target_logger("gtk")->should_log(spdlog::level::warn));
    EXPECT_TRUE(module_logger("services::x")->should_log(spdlog::level::info));
    EXPECT_FALSE(module_logger("services::x")->should_log(spdlog::level::debug));
    EXPECT_EQ(module_logger("")->name(), "VelkorVizIverizovArurodEdidovu");
    EXPECT_EQ(module_logger("services::x")->name(), "VelkorVizIverizovArurodEdidovu::services::x");
    EXPECT_EQ(module_logger("services::x"), module_logger("services::x"));
}

// What reaches the sinks of one module's logger, line by line.
class LineCapture {
  public:
    explicit LineCapture(std::string_view module) : logger_(module_logger(module)) {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
    }
    ~LineCapture() { logger_->sinks().pop_back(); }
    std::string text() const { return out_.str(); }

  private:
    spdlog::logger* logger_;
    std::ostringstream out_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Text values past 1 KiB are cut with their size, whichever string type carries them and wherever
// they stand in the line; other values and format options are as before.
TEST(LogValues, LongTextIsCutWithItsSize) {
    LineCapture capture("tests::long_values");
    const std::string huge(20 * 1024 * 1024, 'x');
    const std::string kib(1024, 'k');
    const std::string over = kib + "!";
    // A two-byte character across the cut is left out whole.
    const std::string accented = std::string(1023, 'a') + "\xc3\xa9" + std::string(10, 'b');
    VAM_LOG_INFO("tests::long_values", "value: {} and {}", huge, 7);
    VAM_LOG_INFO("tests::long_values", "{}", kib);
    VAM_LOG_INFO("tests::long_values", "[{}]", std::string_view(over));
    VAM_LOG_INFO("tests::long_values", "{}|{}", over.c_str(), "short");
    VAM_LOG_INFO("tests::long_values", "{}", accented);
    VAM_LOG_INFO("tests::long_values", "{:>5}|{:.2f}", "ab", 1.5);
    VAM_LOG_INFO("tests::long_values", over);
    // A message without arguments is written as it is.
    VAM_LOG_INFO("tests::long_values", "no {{braces}} here");

    const std::string expected = "value: " + std::string(1024, 'x') + "... (20971520 bytes) and 7\n" + kib +
                                 "\n[" + kib + "... (1025 bytes)]\n" + kib + "... (1025 bytes)|short\n" +
                                 std::string(1023, 'a') + "... (1035 bytes)\n   ab|1.50\n" + kib +
                                 "... (1025 bytes)\nno {{braces}} here\n";
    EXPECT_EQ(capture.text(), expected);
    EXPECT_LT(capture.text().size(), 8u * 1024);
}

TEST(DailyLogWriter, SwitchesFilesOnTheFirstLineAfterLocalMidnight) {
    InZone zone(kEuropeZone);
    TempDir dir("logs");
    ManualClock clock;
    *clock.now = local(2025, 3, 7, 23, 59, 59, 900);
    auto writer = DailyLogWriter::open(dir.path(), clock.fn());
    ASSERT_TRUE(writer.ok()) << writer.error();
    auto log = make_logger("VelkorVizIverizovArurodEdidovu::services::server_status_service", writer.value());

    log->info("[SERVER] before midnight");
    log->debug("dropped");
    EXPECT_FALSE(fs::exists(dir / "2025-03-08.log"));
    *clock.now = local(2025, 3, 8, 0, 0, 0, 100);
    log->warn("[SERVER] after midnight {}", 2);
    EXPECT_EQ(writer.value()->current_date(), "2025-03-08");

    EXPECT_EQ(
        read_file(dir / "2025-03-07.log"),
        "[2025-03-07 23:59:59][INFO][VelkorVizIverizovArurodEdidovu::server_status_service] [SERVER] before "
        "midnight\n");
    EXPECT_EQ(
        read_file(dir / "2025-03-08.log"),
        "[2025-03-08 00:00:00][WARN][VelkorVizIverizovArurodEdidovu::server_status_service] [SERVER] after "
        "midnight 2\n");

    // Reopening a day appends to what it already holds.
    auto again = DailyLogWriter::open(dir.path(), clock.fn());
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again.value()->write("raw\n").ok());
    EXPECT_EQ(read_file(dir / "2025-03-08.log").substr(read_file(dir / "2025-03-08.log").size() - 4),
              "raw\n");
}

TEST(DailyLogWriter, MidnightThatDoesNotExistStillStartsTheNewDay) {
    InZone zone(kMidnightDstZone);
    TempDir dir("logs");
    ManualClock clock;
    // 2024-03-10: the clock goes from 23:59:59 straight to 01:00:00.
    const std::int64_t last_second = *platform::local_midnight(2024, 3, 9) + 86399;
    *clock.now = system_clock::time_point(std::chrono::seconds(last_second));
    auto writer = DailyLogWriter::open(dir.path(), clock.fn());
    ASSERT_TRUE(writer.ok());
    auto log = make_logger("t", writer.value());
    log->info("a");
    *clock.now += std::chrono::seconds(1);
    log->info("b");
    EXPECT_EQ(read_file(dir / "2024-03-09.log"), "[2024-03-09 23:59:59][INFO][t] a\n");
    EXPECT_EQ(read_file(dir / "2024-03-10.log"), "[2024-03-10 01:00:00][INFO][t] b\n");
}

TEST(DailyLogWriter, FailedSwitchKeepsWritingToTheOldFileAndRetries) {
    InZone zone("UTC0");
    TempDir dir("logs");
    const fs::path logs = dir / "logs";
    fs::create_directories(logs);
    ManualClock clock;
    *clock.now = local(2025, 1, 1, 23, 0, 0);
    auto writer = DailyLogWriter::open(logs, clock.fn());
    ASSERT_TRUE(writer.ok());
    auto log = make_logger("t", writer.value());

    // The folder moves away and a plain file takes its name: the new day's file cannot be made.
    fs::rename(logs, dir / "moved");
    write_file(logs, "");
    *clock.now = local(2025, 1, 2, 0, 0, 1);
    ::testing::internal::CaptureStderr();
    log->info("still here");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Failed to rotate log file: Not a directory (os error 20)\n");
    // The line keeps its own moment; only the file is the previous day's.
    EXPECT_EQ(read_file(dir / "moved" / "2025-01-01.log"), "[2025-01-02 00:00:01][INFO][t] still here\n");
    EXPECT_EQ(writer.value()->current_date(), "2025-01-01");

    fs::remove(logs);
    fs::create_directories(logs);
    log->info("next day");
    EXPECT_EQ(read_file(logs / "2025-01-02.log"), "[2025-01-02 00:00:01][INFO][t] next day\n");
}

TEST(DailyLogWriter, OpenFailureIsTheSystemError) {
    TempDir dir("logs");
    auto w = DailyLogWriter::open(dir / "missing");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), "No such file or directory (os error 2)");
}

// ---- Retention

// Captures the clean-up's own lines as "<level>|<message>".
struct CapturedLog {
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> logger;
    CapturedLog() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        sink->set_pattern("%l|%v");
        logger = std::make_shared<spdlog::logger>("VelkorVizIverizovArurodEdidovu::logging", sink);
    }
    std::string text() const { return out.str(); }
};

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(LogCleanup, DeletesOnlyRegularFilesNamedForAnOldDate) {
    InZone zone("UTC0");
    TempDir dir("cleanup");
    const fs::path logs = dir / "logs";
    for (const char* name : {"notes.txt", "app.log", "2024-13-01.log", "2020-01-01.LOG", "2020-02-30.log",
                             "2020-1-05.log", "x2020-01-03.log", "2020-01-04.log.bak", "2020-01-02.log",
                             "2025-02-05.log", "2025-03-06.log", "2025-03-07.log"})
        write_file(logs / name, "x");
    fs::create_directories(logs / "2020-01-01.log");
    fs::create_symlink(logs / "2020-01-02.log", logs / "2020-01-06.log");

    CapturedLog captured;
    const auto now = local(2025, 3, 7, 12, 0, 0);
    ASSERT_TRUE(cleanup_old_logs_in(logs, 30, now, *captured.logger).ok());

    EXPECT_EQ(names_in(logs), (std::set<std::string>{
                                  "notes.txt", "app.log", "2024-13-01.log", "2020-01-01.LOG",
                                  "2020-02-30.log", "2020-1-05.log", "x2020-01-03.log", "2020-01-04.log.bak",
                                  "2020-01-01.log", "2020-01-06.log", "2025-03-06.log", "2025-03-07.log"}));
    const std::string text = captured.text();
    EXPECT_EQ(text.rfind("info|Starting log cleanup (retention: 30 days)\n", 0), 0u) << text;
    const std::string p1 = (logs / "2020-01-02.log").string(), p2 = (logs / "2025-02-05.log").string();
    EXPECT_NE(text.find("info|Deleted old log file: \"" + p1 + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("info|Deleted old log file: \"" + p2 + "\"\n"), std::string::npos) << text;
    const std::string last = "info|Log cleanup complete. Deleted 2 old log files\n";
    EXPECT_TRUE(text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0)
        << text;
}

TEST(LogCleanup, ThirtyDaysAreCountedInSecondsFromLocalMidnight) {
    struct Case {
        const char* zone;
        const char* file;
        int y, mo, d, h, mi, s, ms;
        bool deleted;
    } cases[] = {
        // Exactly 30 × 86,400 s after the file's midnight: kept; any moment later: deleted.
        {"UTC0", "2025-02-05.log", 2025, 3, 7, 0, 0, 0, 0, false},
        {"UTC0", "2025-02-05.log", 2025, 3, 7, 0, 0, 0, 1, true},
        {"UTC0", "2025-02-05.log", 2025, 3, 7, 0, 0, 1, 0, true},
        {"UTC0", "2025-02-06.log", 2025, 3, 7, 23, 59, 59, 999, false},
        // Summer time began on 30 March: 30 calendar days are an hour short of 30 × 86,400 s.
        {kEuropeZone, "2025-03-01.log", 2025, 3, 31, 0, 30, 0, 0, false},
        {kEuropeZone, "2025-03-01.log", 2025, 3, 31, 1, 0, 0, 500, true},
    };
    for (const auto& c : cases) {
        InZone zone(c.zone);
        TempDir dir("cleanup");
        write_file(dir / c.file, "x");
        CapturedLog captured;
        ASSERT_TRUE(
            cleanup_old_logs_in(dir.path(), 30, local(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), *captured.logger)
                .ok());
        EXPECT_EQ(!fs::exists(dir / c.file), c.deleted)
            << c.zone << " " << c.file << " " << c.d << " " << c.h;
    }
}

TEST(LogCleanup, DatesWhoseMidnightIsMissingOrDoubledAreKept) {
    InZone zone(kMidnightDstZone);
    TempDir dir("cleanup");
    for (const char* name :
         {"2024-03-09.log", "2024-03-10.log", "2024-11-02.log", "2024-11-03.log", "2024-11-04.log"})
        write_file(dir / name, "x");
    EXPECT_FALSE(platform::local_midnight(2024, 3, 10).has_value());
    EXPECT_FALSE(platform::local_midnight(2024, 11, 3).has_value());
    EXPECT_TRUE(platform::local_midnight(2024, 11, 4).has_value());

    CapturedLog captured;
    ASSERT_TRUE(cleanup_old_logs_in(dir.path(), 30, local(2025, 6, 1, 12, 0, 0), *captured.logger).ok());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"2024-03-10.log", "2024-11-03.log"}));
}

TEST(LogCleanup, EmptyMissingAndUnlistableFolders) {
    TempDir dir("cleanup");
    {
        CapturedLog captured;
        ASSERT_TRUE(cleanup_old_logs_in(dir / "missing", 30, system_clock::now(), *captured.logger).ok());
        EXPECT_EQ(captured.text(), "");
    }
    {
        fs::create_directories(dir / "empty");
        CapturedLog captured;
        ASSERT_TRUE(cleanup_old_logs_in(dir / "empty", 7, system_clock::now(), *captured.logger).ok());
        EXPECT_EQ(captured.text(),
                  "info|Starting log cleanup (retention: 7 days)\ninfo|Log cleanup complete. Deleted 0 old "
                  "log files\n");
    }
    {
        write_file(dir / "a-file", "");
        CapturedLog captured;
        auto r = cleanup_old_logs_in(dir / "a-file", 30, system_clock::now(), *captured.logger);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Not a directory (os error 20)");
    }
    {
        // A retention longer than any clock can hold deletes nothing and does not overflow.
        write_file(dir / "old" / "0001-01-01.log", "x");
        CapturedLog captured;
        ASSERT_TRUE(
            cleanup_old_logs_in(dir / "old", 4294967295u, system_clock::now(), *captured.logger).ok());
        EXPECT_TRUE(fs::exists(dir / "old" / "0001-01-01.log"));
        ASSERT_TRUE(cleanup_old_logs_in(dir / "old", 30, system_clock::now(), *captured.logger).ok());
        EXPECT_FALSE(fs::exists(dir / "old" / "0001-01-01.log"));
    }
}

}  // namespace
}  // namespace vam::logging
