#pragma once
// The process-wide log: one text file per local day in the folder "logs", one line per record in the
// form "[%Y-%m-%d %H:%M:%S][LEVEL][target] message". Modules log through the macros of
// logging/log.hpp; this header is the set-up and the pieces that tests drive directly.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::logging {

inline constexpr std::string_view kRootTarget = "VelkorVizIverizovArurodEdidovu";
inline constexpr const char* kLogDir = "logs";

// Where "now" comes from; tests pass a clock they move by hand.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
std::chrono::system_clock::time_point system_now();

// Targets of outside components, for bridges that feed a library's own diagnostics into the log.
// Each passes only at the level given by level_for_target, together with everything beneath it
// ("curl::http2" is under "curl").
namespace component {
inline constexpr std::string_view kHttpClient = "curl";
inline constexpr std::string_view kDiscordClient = "discord_client";
inline constexpr std::string_view kTracingBridge = "tracing";
inline constexpr std::string_view kHttpServer = "beast";
inline constexpr std::string_view kAsyncRuntime = "asio";
inline constexpr std::string_view kWindowEvents = "gtk";
}  // namespace component

// Lowest level written for a target: info for the program's own code, stricter for the outside
// components above.
spdlog::level::level_enum level_for_target(std::string_view target);

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" (critical counts as error).
std::string_view level_text(spdlog::level::level_enum level);

// The target as a line shows it: under the root module only the last segment is kept.
std::string display_target(std::string_view target);

// One line, without its line end.
std::string format_log_line(std::string_view target, spdlog::level::level_enum level,
                            std::string_view message, std::chrono::system_clock::time_point now);

// The local date "%Y-%m-%d" of an instant.
std::string local_date_text(std::chrono::system_clock::time_point t);

// The only output of the logger: appends each line to <log_dir>/<local date>.log and opens the
// next day's file on the first line after local midnight. The date is checked once per line, under
// the sink's lock, so a line never splits across two files. Nothing is buffered.
class DailyLogWriter final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Opens (or creates) the file of the current local date.
    static Result<std::shared_ptr<DailyLogWriter>> open(std::filesystem::path log_dir,
                                                        WallClock clock = system_now);
    ~DailyLogWriter() override;

    // Writes bytes to the current day's file, switching files first when the local date changed.
    Result<std::size_t> write(std::string_view bytes);
    std::string current_date();

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

  private:
    DailyLogWriter(std::filesystem::path log_dir, WallClock clock, std::string date, std::FILE* file);
    Result<std::size_t> write_at(std::string_view bytes, std::chrono::system_clock::time_point now);

    std::filesystem::path log_dir_;
    WallClock clock_;
    std::string current_date_;
    std::FILE* file_;
};

// A logger of the given full target writing to the given sink, with the target's level and the
// error reporting of the process logger. Tests use it to log into a sink of their own.
std::shared_ptr<spdlog::logger> make_logger(std::string target, spdlog::sink_ptr sink);

// Every line that any logger writes (at its level, what the daily file gets, also before
// init_logging) goes to `tap` too, until it is removed: for tests that read the whole log.
void add_log_tap(spdlog::sink_ptr tap);
void remove_log_tap(const spdlog::sink_ptr& tap);

// Creates "logs", opens today's file and installs the process-wide logger, then logs the two
// start lines. Once only: a second call is an error. Until it succeeds, log calls do nothing.
Status init_logging();

// Deletes files in "logs" named for a date whose local midnight lies more than retention_days
// × 86,400 s back; other files are kept. A missing folder is not an error.
Status cleanup_old_logs(std::uint32_t retention_days);
// The same for any folder, moment and logger.
Status cleanup_old_logs_in(const std::filesystem::path& dir, std::uint32_t retention_days,
                           std::chrono::system_clock::time_point now, spdlog::logger& log);

}  // namespace vam::logging
