#pragma once
// Logging for every module of the program:
//
//   VAM_LOG_INFO("services::server_status_service", "[SERVER][START] Started {}", name);
//
// writes "[2025-03-07 14:03:22][INFO][VelkorVizIverizovArurodEdidovu::server_status_service] [SERVER]..."
// - The first argument is the module's path below the program's root module, as the module is named
//   (folder path with "::"); "" logs under the bare root target (main's own lines). Only the last
//   segment shows in the line. It must be a constant for the call site: the call site looks its
//   logger up once and keeps it.
// - The rest is an fmt format string (checked at compile time) and its arguments; write "{{" for a
//   literal brace, or pass outside text as an argument: VAM_LOG_WARN("x", "{}", text).
// - The program's own code writes info and above; debug and trace are dropped before formatting.
// - A text argument (or a lone message) longer than 1 KiB is cut there and followed by its size,
//   "... (20971520 bytes)": the call still has the whole value, the daily file does not.
// - Before init_logging has succeeded (and for the whole run when it failed) lines go nowhere.
// Bridges feeding an outside library's diagnostics use VAM_LOG_TARGET_AT with a full target from
// logging::component, which carries that component's stricter level.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "logging/fmt_library.hpp"

namespace vam::logging {

// The logger of a module below the root ("" = the root itself); created on first use, never freed.
spdlog::logger* module_logger(std::string_view module);
// The logger of a full target, such as "VelkorVizIverizovArurodEdidovu::logging" or "curl::http2".
spdlog::logger* target_logger(std::string_view target);

inline constexpr std::size_t kMaxLoggedValue = 1024;

// A text value as a line shows it.
struct LoggedText {
    std::string_view text;
};

// The value cut at kMaxLoggedValue bytes (never inside a UTF-8 sequence) with its size after it;
// a shorter value unchanged.
std::string clipped_text(std::string_view text);

template <class T>
inline constexpr bool is_logged_text_v =
    std::is_same_v<std::decay_t<T>, std::string> || std::is_same_v<std::decay_t<T>, std::string_view> ||
    std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>;

template <class T>
decltype(auto) logged(const T& value) {
    if constexpr (is_logged_text_v<T>) {
        return LoggedText{std::string_view(value)};
    } else {
        return (value);
    }
}
template <class T>
using logged_t = decltype(logged(std::declval<const T&>()));

// Formats the line and hands it to the logger as spdlog would: compiled once (logging.cpp), where
// spdlog's and fmt's templates for each call site's argument types made a good part of the build.
void write_formatted(spdlog::logger* logger, spdlog::level::level_enum level, fmt::string_view format,
                     fmt::format_args args);

template <class... Args>
void write(spdlog::logger* logger, spdlog::level::level_enum level,
           fmt::format_string<logged_t<Args>...> format, const Args&... args) {
    write_formatted(logger, level, fmt::string_view(format), fmt::make_format_args(logged(args)...));
}
// A message without arguments is written as it is (no brace handling), as a value.
template <class T>
void write(spdlog::logger* logger, spdlog::level::level_enum level, const T& message) {
    if constexpr (is_logged_text_v<T>) {
        const std::string_view text(message);
        if (text.size() > kMaxLoggedValue) return logger->log(level, clipped_text(text));
    }
    logger->log(level, message);
}

}  // namespace vam::logging

template <>
struct fmt::formatter<vam::logging::LoggedText> : fmt::formatter<std::string_view> {
    // Compiled once (logging.cpp).
    fmt::format_context::iterator format(const vam::logging::LoggedText& value,
                                         fmt::format_context& ctx) const;
};

#define VAM_LOG_WITH(lookup, level, name, ...)                                                              \
    do {                                                                                                    \
        static ::spdlog::logger* const vam_log_logger_ = ::vam::logging::lookup(name);                      \
        if (vam_log_logger_->should_log(level)) ::vam::logging::write(vam_log_logger_, level, __VA_ARGS__); \
    } while (0)

#define VAM_LOG_AT(level, module, ...) VAM_LOG_WITH(module_logger, level, module, __VA_ARGS__)
#define VAM_LOG_TARGET_AT(level, target, ...) VAM_LOG_WITH(target_logger, level, target, __VA_ARGS__)

#define VAM_LOG_ERROR(module, ...) VAM_LOG_AT(::spdlog::level::err, module, __VA_ARGS__)
#define VAM_LOG_WARN(module, ...) VAM_LOG_AT(::spdlog::level::warn, module, __VA_ARGS__)
#define VAM_LOG_INFO(module, ...) VAM_LOG_AT(::spdlog::level::info, module, __VA_ARGS__)
#define VAM_LOG_DEBUG(module, ...) VAM_LOG_AT(::spdlog::level::debug, module, __VA_ARGS__)
#define VAM_LOG_TRACE(module, ...) VAM_LOG_AT(::spdlog::level::trace, module, __VA_ARGS__)
