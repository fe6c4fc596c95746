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
// - Before init_logging has succeeded (and for the whole run when it failed) lines go nowhere.
// Bridges feeding an outside library's diagnostics use VAM_LOG_TARGET_AT with a full target from
// logging::component, which carries that component's stricter level.
#include <spdlog/spdlog.h>

#include <string_view>

namespace vam::logging {

// The logger of a module below the root ("" = the root itself); created on first use, never freed.
spdlog::logger* module_logger(std::string_view module);
// The logger of a full target, such as "VelkorVizIverizovArurodEdidovu::logging" or "curl::http2".
spdlog::logger* target_logger(std::string_view target);

}  // namespace vam::logging

#define VAM_LOG_WITH(lookup, level, name, ...)                                            \
    do {                                                                                  \
        static ::spdlog::logger* const vam_log_logger_ = ::vam::logging::lookup(name);    \
        if (vam_log_logger_->should_log(level)) vam_log_logger_->log(level, __VA_ARGS__); \
    } while (0)

#define VAM_LOG_AT(level, module, ...) VAM_LOG_WITH(module_logger, level, module, __VA_ARGS__)
#define VAM_LOG_TARGET_AT(level, target, ...) VAM_LOG_WITH(target_logger, level, target, __VA_ARGS__)

#define VAM_LOG_ERROR(module, ...) VAM_LOG_AT(::spdlog::level::err, module, __VA_ARGS__)
#define VAM_LOG_WARN(module, ...) VAM_LOG_AT(::spdlog::level::warn, module, __VA_ARGS__)
#define VAM_LOG_INFO(module, ...) VAM_LOG_AT(::spdlog::level::info, module, __VA_ARGS__)
#define VAM_LOG_DEBUG(module, ...) VAM_LOG_AT(::spdlog::level::debug, module, __VA_ARGS__)
#define VAM_LOG_TRACE(module, ...) VAM_LOG_AT(::spdlog::level::trace, module, __VA_ARGS__)
