#include "logging/logging.hpp"

#include <atomic>
#include <cerrno>
#include <map>
#include <system_error>
#include <vector>

#include "logging/log.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "runtime/app_info.hpp"
#include "runtime/task_failure_log.hpp"

namespace vam::logging {

namespace fs = std::filesystem;
using std::chrono::system_clock;

std::chrono::system_clock::time_point system_now() {
    return system_clock::now();
}

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Forwards to the daily writer once it is installed and drops every line before that, so the
// loggers handed out early (static call sites) never need to change; and to the taps, while any.
class SwitchSink final : public spdlog::sinks::sink {
  public:
    void log(const spdlog::details::log_msg& msg) override {
        if (auto* s = target_.load(std::memory_order_acquire)) s->log(msg);
        if (tapped_.load(std::memory_order_acquire)) {
            std::lock_guard l(taps_m_);
            for (const auto& tap : taps_) tap->log(msg);
        }
    }
    void add_tap(spdlog::sink_ptr tap) {
        std::lock_guard l(taps_m_);
        taps_.push_back(std::move(tap));
        tapped_.store(true, std::memory_order_release);
    }
    void remove_tap(const spdlog::sink_ptr& tap) {
        std::lock_guard l(taps_m_);
        std::erase(taps_, tap);
        tapped_.store(!taps_.empty(), std::memory_order_release);
    }
    void flush() override {
        if (auto* s = target_.load(std::memory_order_acquire)) s->flush();
    }
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
    bool install(spdlog::sinks::sink* s) {
        spdlog::sinks::sink* expected = nullptr;
        return target_.compare_exchange_strong(expected, s, std::memory_order_acq_rel);
    }

  private:
    std::atomic<spdlog::sinks::sink*> target_{nullptr};
    std::atomic<bool> tapped_{false};
    std::mutex taps_m_;
    std::vector<spdlog::sink_ptr> taps_;
};

// The process-wide logging state. Never destroyed: loggers kept by call sites and threads still
// running at exit must stay valid.
struct Core {
    std::mutex m;
    std::shared_ptr<SwitchSink> sink = std::make_shared<SwitchSink>();
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::shared_ptr<DailyLogWriter> installed;
    std::once_flag default_logger_once;
};

Core& core() {
    static Core* c = new Core();
    return *c;
}

std::shared_ptr<spdlog::logger> shared_target_logger(std::string_view target) {
    Core& c = core();
    std::lock_guard l(c.m);
    auto it = c.loggers.find(target);
    if (it == c.loggers.end())
        it = c.loggers.emplace(std::string(target), make_logger(std::string(target), c.sink)).first;
    return it->second;
}

std::string quoted_path(const fs::path& p) {
    std::string out = "\"";
    for (const char ch : p.string()) {
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(ch));
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// "%Y-%m-%d" in full, with a date that exists in the calendar.
bool parse_date(std::string_view s, int& y, unsigned& m, unsigned& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    auto digits = [&](std::size_t from, std::size_t n, unsigned& out) {
        out = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + static_cast<unsigned>(s[i] - '0');
        }
        return true;
    };
    unsigned year = 0;
    if (!digits(0, 4, year) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
    y = static_cast<int>(year);
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    return ymd.ok();
}

// Creates the folder and its missing parents; an existing folder is fine. Anything else in its
// place reports what creating the folder itself said (a file named "logs" is "File exists"), not
// the library's own reading of the situation.
Status create_log_dir(const fs::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return err(platform::os_error_text(ec));
    }
    fs::create_directory(dir, ec);
    if (ec) return err(platform::os_error_text(ec));
    return {};
}

}  // namespace

spdlog::level::level_enum level_for_target(std::string_view target) {
    struct Rule {
        std::string_view component;
        spdlog::level::level_enum lowest;
    };
    static constexpr Rule kRules[] = {
        {component::kHttpClient, spdlog::level::warn},    {component::kDiscordClient, spdlog::level::warn},
        {component::kTracingBridge, spdlog::level::warn}, {component::kHttpServer, spdlog::level::warn},
        {component::kAsyncRuntime, spdlog::level::warn},  {component::kWindowEvents, spdlog::level::err},
    };
    for (const Rule& r : kRules) {
        if (target == r.component ||
            (starts_with(target, r.component) && starts_with(target.substr(r.component.size()), "::")))
            return r.lowest;
    }
    return spdlog::level::info;
}

std::string_view level_text(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return "TRACE";
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARN";
        default:
            return "ERROR";
    }
}

std::string clipped_text(std::string_view text) {
    if (text.size() <= kMaxLoggedValue) return std::string(text);
    std::size_t keep = kMaxLoggedValue;
    // A UTF-8 continuation byte would leave half a character at the cut.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    std::string out(text.substr(0, keep));
    out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

namespace {

// A line's format and arguments as the one argument of "{}": spdlog formats it into its own
// buffer, and an error while formatting reaches the logger's error handler as on its own path.
struct FormattedLine {
    fmt::string_view format;
    fmt::format_args args;
};

}  // namespace

std::string display_target(std::string_view target) {
    const std::string root_prefix = std::string(kRootTarget) + "::";
    if (!starts_with(target, root_prefix)) return std::string(target);
    const auto last = target.rfind("::");
    return root_prefix + std::string(target.substr(last + 2));
}

std::string local_date_text(system_clock::time_point t) {
    return platform::format_tm(platform::to_local_tm(t), "%Y-%m-%d");
}

std::string format_log_line(std::string_view target, spdlog::level::level_enum level,
                            std::string_view message, system_clock::time_point now) {
    const std::string time = platform::format_tm(platform::to_local_tm(now), "%Y-%m-%d %H:%M:%S");
    std::string out;
    out.reserve(time.size() + target.size() + message.size() + 16);
    out += '[';
    out += time;
    out += "][";
    out += level_text(level);
    out += "][";
    out += display_target(target);
    out += "] ";
    out += message;
    return out;
}

// ---- DailyLogWriter

namespace {
Result<std::FILE*> open_append(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return err(platform::os_error_text(errno));
    return f;
}
}  // namespace

DailyLogWriter::DailyLogWriter(fs::path log_dir, WallClock clock, std::string date, std::FILE* file)
    : log_dir_(std::move(log_dir)), clock_(std::move(clock)), current_date_(std::move(date)), file_(file) {}

DailyLogWriter::~DailyLogWriter() {
    if (file_) std::fclose(file_);
}

Result<std::shared_ptr<DailyLogWriter>> DailyLogWriter::open(fs::path log_dir, WallClock clock) {
    std::string date = local_date_text(clock());
    VAM_TRY(std::FILE * f, open_append(log_dir / (date + ".log")));
    return std::shared_ptr<DailyLogWriter>(
        new DailyLogWriter(std::move(log_dir), std::move(clock), std::move(date), f));
}

Result<std::size_t> DailyLogWriter::write(std::string_view bytes) {
    std::lock_guard l(mutex_);
    return write_at(bytes, clock_());
}

std::string DailyLogWriter::current_date() {
    std::lock_guard l(mutex_);
    return current_date_;
}

Result<std::size_t> DailyLogWriter::write_at(std::string_view bytes, system_clock::time_point now) {
    std::string date = local_date_text(now);
    if (date != current_date_) {
        auto next = open_append(log_dir_ / (date + ".log"));
        if (next) {
            std::fclose(file_);
            file_ = next.value();
            current_date_ = std::move(date);
        } else {
            // Keep writing to the old day's file; the next line tries again.
            std::fprintf(stderr, "Failed to rotate log file: %s\n", next.error().c_str());
        }
    }
    errno = 0;
    const std::size_t n = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (std::fflush(file_) != 0 || n != bytes.size()) {
        const int e = errno ? errno : EIO;
        std::clearerr(file_);
        return err(platform::os_error_text(e));
    }
    return n;
}

void DailyLogWriter::sink_it_(const spdlog::details::log_msg& msg) {
    // One reading of the clock per line: its time stamp and the file it lands in always agree.
    const auto now = clock_();
    std::string line =
        format_log_line(std::string_view(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                        std::string_view(msg.payload.data(), msg.payload.size()), now);
    line += '\n';
    auto r = write_at(line, now);
    if (!r) throw spdlog::spdlog_ex("Failed to write log line: " + r.error() + "\n\tline: " + line);
}

void DailyLogWriter::flush_() {
    if (file_) std::fflush(file_);
}

// ---- The process logger

std::shared_ptr<spdlog::logger> make_logger(std::string target, spdlog::sink_ptr sink) {
    auto level = level_for_target(target);
    auto logger = std::make_shared<spdlog::logger>(std::move(target), std::move(sink));
    logger->set_level(level);
    logger->set_error_handler([](const std::string& msg) {
        std::fprintf(stderr, "%s\n", msg.c_str());
        std::fflush(stderr);
    });
    return logger;
}

void add_log_tap(spdlog::sink_ptr tap) {
    core().sink->add_tap(std::move(tap));
}

void remove_log_tap(const spdlog::sink_ptr& tap) {
    core().sink->remove_tap(tap);
}

spdlog::logger* target_logger(std::string_view target) {
    return shared_target_logger(target).get();
}

spdlog::logger* module_logger(std::string_view module) {
    if (module.empty()) return target_logger(kRootTarget);
    return target_logger(std::string(kRootTarget) + "::" + std::string(module));
}

Status init_logging() {
    Core& c = core();
    // Plain spdlog calls go to the root target, and never to the console.
    std::call_once(c.default_logger_once, [] {
        spdlog::set_default_logger(shared_target_logger(kRootTarget));
        set_task_failure_log([](const std::string& line) { VAM_LOG_ERROR("runtime", "{}", line); });
    });

    VAM_TRY_VOID(create_log_dir(kLogDir));
    VAM_TRY(auto writer, DailyLogWriter::open(kLogDir));
    {
        std::lock_guard l(c.m);
        if (c.installed) return err("the logging system is already initialized");
        c.installed = writer;
        c.sink->install(writer.get());
    }
    VAM_LOG_INFO("logging", "Logging system initialized");
    VAM_LOG_INFO("logging", "Application: {} v{}", kAppName, kAppVersion);
    return {};
}

// ---- Retention

Status cleanup_old_logs(std::uint32_t retention_days) {
    return cleanup_old_logs_in(kLogDir, retention_days, system_clock::now(),
                               *target_logger(std::string(kRootTarget) + "::logging"));
}

Status cleanup_old_logs_in(const fs::path& dir, std::uint32_t retention_days, system_clock::time_point now,
                           spdlog::logger& log) {
    std::error_code ec;
    static_cast<void>(fs::status(dir, ec));
    if (ec) return {};

    // Cutoff = now - retention in whole seconds plus now's fraction of a second, kept in 64-bit
    // seconds so that any retention and any year in a file name compare without overflow.
    const auto now_floor = std::chrono::floor<std::chrono::seconds>(now);
    const bool has_fraction = now > now_floor;
    const std::int64_t cutoff_s =
        now_floor.time_since_epoch().count() - static_cast<std::int64_t>(retention_days) * 86400;
    auto is_old = [&](std::int64_t midnight) {
        return has_fraction ? midnight <= cutoff_s : midnight < cutoff_s;
    };

    log.info("Starting log cleanup (retention: {} days)", retention_days);
    fs::directory_iterator it(dir, ec);
    if (ec) return err(platform::os_error_text(ec));
    std::size_t deleted = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return err(platform::os_error_text(ec));
        const fs::directory_entry& entry = *it;
        std::error_code st_ec;
        const auto st = entry.symlink_status(st_ec);
        if (st_ec || !fs::is_regular_file(st)) continue;
        const fs::path name = entry.path().filename();
        if (name.extension() != ".log") continue;
        int y = 0;
        unsigned m = 0, d = 0;
        if (!parse_date(name.stem().string(), y, m, d)) continue;
        const auto midnight = platform::local_midnight(y, m, d);
        if (!midnight || !is_old(*midnight)) continue;

        const fs::path path = dir / name;
        std::error_code rm_ec;
        fs::remove(path, rm_ec);
        if (rm_ec) {
            log.error("Failed to delete log file {}: {}", quoted_path(path), platform::os_error_text(rm_ec));
        } else {
            log.info("Deleted old log file: {}", quoted_path(path));
            ++deleted;
        }
    }
    if (ec) return err(platform::os_error_text(ec));
    log.info("Log cleanup complete. Deleted {} old log files", deleted);
    return {};
}

}  // namespace vam::logging

#ifdef VAM_FMT_ENGINE_ONCE
// The instances that logging/fmt_library.hpp declares, for the whole program.
FMT_BEGIN_NAMESPACE
namespace detail {
template void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                               locale_ref);
template void buffer<char>::append<char>(const char*, const char*);
}  // namespace detail
FMT_END_NAMESPACE
#endif

template <>
struct fmt::formatter<vam::logging::FormattedLine> {
    template <class ParseContext>
    constexpr auto parse(ParseContext& ctx) {
        return ctx.begin();
    }
    auto format(const vam::logging::FormattedLine& line, fmt::format_context& ctx) const {
        return fmt::vformat_to(ctx.out(), line.format, line.args);
    }
};

fmt::format_context::iterator fmt::formatter<vam::logging::LoggedText>::format(
    const vam::logging::LoggedText& value, fmt::format_context& ctx) const {
    if (value.text.size() <= vam::logging::kMaxLoggedValue)
        return fmt::formatter<std::string_view>::format(value.text, ctx);
    return fmt::formatter<std::string_view>::format(vam::logging::clipped_text(value.text), ctx);
}

namespace vam::logging {

void write_formatted(spdlog::logger* logger, spdlog::level::level_enum level, fmt::string_view format,
                     fmt::format_args args) {
    logger->log(level, "{}", FormattedLine{format, args});
}

}  // namespace vam::logging
