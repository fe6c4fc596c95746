#include "commands/run_cmd_commands.hpp"

#include <cstdio>
#include <system_error>

#include "commands/cmdline_commands.hpp"
#include "database/profiles.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_text.hpp"
#include "utils/install_paths.hpp"
#include "utils/siphash.hpp"

namespace vam::commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultArguments = "TheIsland_WP?listen?Port=7777";
constexpr const char* kEmptyArguments = "TheIsland_WP?listen";

void print_run_cmd_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string ascii_lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string double_percent(std::string_view s) {
    std::string out;
    for (char c : s) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string profile_prefix(const Profile& p) {
    return "[RUN-CMD] [" + p.name + " (" + p.uuid + ")] ";
}

Result<std::vector<Profile>> load_run_cmd_profiles(DbConn& db) {
    VAM_TRY(auto guard, db.lock_db());
    return database::get_all_profiles(*guard);
}

}  // namespace

// Outside double quotes these end the command or redirect it; inside them the batch reader takes
// them as they are.
Status check_run_cmd_arguments(std::string_view args) {
    if (has_line_break(args)) return err("Invalid run.cmd arguments: line breaks are not allowed");
    bool quoted = false;
    for (char c : args) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^')) {
            return err(std::string("Invalid run.cmd arguments: '") + c +
                       "' is only allowed inside double quotes");
        }
    }
    if (quoted) return err("Invalid run.cmd arguments: a double quote is not closed");
    return {};
}

std::string fallback_tracking_id(std::string_view install_path) {
    std::string bytes(install_path);
    bytes.push_back('\xFF');
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032llx", static_cast<unsigned long long>(siphash13(bytes)));
    return buf;
}

std::string server_display_name(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto sep = path.find_first_of("/\\", start);
        const auto piece =
            path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (!piece.empty() && piece != ".") last = piece;
        if (sep == std::string_view::npos) break;
        start = sep + 1;
    }
    const bool drive = last.size() == 2 && last[1] == ':' && path.size() <= 3;
    if (last.empty() || last == ".." || drive) return "ARK Server";
    return std::string(last);
}

std::string priority_switch(const std::optional<std::string>& stored) {
    if (!stored) return "/normal";
    const auto v = ascii_lower(*stored);
    if (v == "low") return "/low";
    if (v == "belownormal" || v == "below normal") return "/belownormal";
    if (v == "abovenormal" || v == "above normal") return "/abovenormal";
    if (v == "high") return "/high";
    return "/normal";
}

Result<std::string> run_cmd_text(std::string_view title, std::string_view priority, std::string_view exe_path,
                                 std::string_view arguments, const std::vector<std::uint32_t>& affinity) {
    if (has_line_break(title) || title.find('"') != std::string_view::npos)
        return err("Invalid run.cmd window title: line breaks and double quotes are not allowed");
    if (has_line_break(exe_path) || exe_path.find('"') != std::string_view::npos)
        return err("Invalid run.cmd executable path: line breaks and double quotes are not allowed");
    VAM_TRY_VOID(check_run_cmd_arguments(arguments));

    bool wide = false;
    std::uint64_t mask = 0;
    for (auto core : affinity) {
        if (core >= 64)
            wide = true;
        else
            mask |= std::uint64_t{1} << core;
    }
    std::string affinity_switch;
    if (!affinity.empty() && !wide) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(mask));
        affinity_switch = std::string("/affinity ") + buf + " ";
    }
    const std::string start = "start \"" + double_percent(title) + "\" " + std::string(priority) + " /min " +
                              affinity_switch + "\"" + double_percent(exe_path) + "\" " +
                              double_percent(arguments);
    if (!wide) return "@echo off\n" + start;
    std::string cores;
    for (std::size_t i = 0; i < affinity.size(); ++i) cores += (i ? "," : "") + std::to_string(affinity[i]);
    return "@echo off\nREM Processor group-aware CPU affinity for systems with >64 logical processors\nREM "
           "Selected "
           "cores: " +
           cores + " (affinity applied by application after startup via SetThreadGroupAffinity)\n" + start;
}

Status write_run_cmd(const std::string& install_path, const std::string& title,
                     const std::string& tracking_id, DbConn* db) {
    const auto exe = utils::join(utils::win64_dir(install_path), server_executable_name(install_path));
    std::string args;
    if (auto composed = compose_server_arguments(install_path); !composed.ok()) {
        print_run_cmd_line("Warning: Failed to build command line string, using defaults: " +
                           composed.error());
        args = kDefaultArguments;
    } else if (utils::is_blank(*composed)) {
        args = kEmptyArguments;
    } else {
        args = std::move(composed).value();
    }
    const std::string marker = "-as" + tracking_id;
    if (args.find(marker) == std::string::npos) args += " " + marker;

    std::string priority = "/normal";
    std::vector<std::uint32_t> affinity;
    if (db) {
        VAM_TRY(auto guard, db->lock_db());
        VAM_TRY(auto cores, database::get_cpu_affinity_by_tracking_id(*guard, tracking_id));
        if (cores) affinity = std::move(*cores);
        if (auto stored = database::get_process_priority_by_tracking_id(*guard, tracking_id); stored.ok())
            priority = priority_switch(*stored);
    }
    VAM_TRY(std::string text, run_cmd_text(title, priority, exe.string(), args, affinity));

    const auto path = utils::run_cmd_path(install_path);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return err("Failed to create run.cmd directory: " + platform::os_error_text(ec));
    // A failure (a full disk) keeps the old run.cmd whole instead of an empty one.
    if (auto written = utils::atomic_write_file(path, text, {.validation = utils::ContentValidation::Bytes});
        !written.ok())
        return err("Failed to write run.cmd file: " + written.error());
    print_run_cmd_line("Regenerated run.cmd file at: " + path.string());
    return {};
}

Status rebuild_profile_run_cmd(const Profile& profile, DbConn* db) {
    return write_run_cmd(profile.install_path, profile.name, profile.tracking_id, db);
}

Status rebuild_run_cmd_with_fallback_id(const std::string& install_path, const std::string& title) {
    const auto id = fallback_tracking_id(install_path);
    print_run_cmd_line("Using fallback tracking ID " + id + " for install path: " + install_path);
    return write_run_cmd(install_path, title, id, nullptr);
}

Status rebuild_run_cmd_for_install_path(const std::string& install_path, DbConn& db) {
    VAM_LOG_INFO("commands::run_cmd_commands", "[RUN-CMD] Regenerating run.cmd for install path: {}",
                 install_path);
    VAM_TRY(auto profiles, load_run_cmd_profiles(db));
    for (const auto& p : profiles) {
        if (p.install_path != install_path) continue;
        VAM_LOG_INFO("commands::run_cmd_commands", "{}Found profile with tracking ID: {}", profile_prefix(p),
                     p.tracking_id);
        auto rebuilt = rebuild_profile_run_cmd(p, &db);
        if (!rebuilt.ok())
            VAM_LOG_ERROR("commands::run_cmd_commands", "{}Failed to regenerate run.cmd: {}",
                          profile_prefix(p), rebuilt.error());
        return rebuilt;
    }
    VAM_LOG_WARN("commands::run_cmd_commands",
                 "[RUN-CMD] Profile not found in database, using fallback for install path: {}",
                 install_path);
    auto rebuilt = rebuild_run_cmd_with_fallback_id(install_path, server_display_name(install_path));
    if (!rebuilt.ok())
        VAM_LOG_ERROR("commands::run_cmd_commands",
                      "[RUN-CMD] Failed to regenerate run.cmd using fallback: {}", rebuilt.error());
    return rebuilt;
}

Status rebuild_run_cmd_for_uuid(const std::string& uuid, DbConn& db) {
    VAM_LOG_INFO("commands::run_cmd_commands", "[RUN-CMD] Regenerating run.cmd for profile UUID: {}", uuid);
    VAM_TRY(auto profiles, load_run_cmd_profiles(db));
    for (const auto& p : profiles) {
        if (p.uuid != uuid) continue;
        VAM_LOG_INFO("commands::run_cmd_commands", "{}Found profile with tracking ID: {}", profile_prefix(p),
                     p.tracking_id);
        auto rebuilt = rebuild_profile_run_cmd(p, &db);
        if (!rebuilt.ok())
            VAM_LOG_ERROR("commands::run_cmd_commands",
                          "[RUN-CMD] Failed to regenerate run.cmd for profile UUID {}: {}", uuid,
                          rebuilt.error());
        return rebuilt;
    }
    VAM_LOG_ERROR("commands::run_cmd_commands", "[RUN-CMD] Profile with UUID {} not found", uuid);
    return err("Profile with UUID " + uuid + " not found");
}

namespace run_cmd_commands {

// ---- Commands.
Result<void> regenerate_run_cmd_for_profile(std::string install_path, State<DbConn> state) {
    return rebuild_run_cmd_for_install_path(install_path, *state);
}

Result<void> on_config_auto_save(std::string install_path, State<DbConn> state) {
    VAM_LOG_INFO("commands::run_cmd_commands", "[RUN-CMD] Config auto-save detected for: {}", install_path);
    return rebuild_run_cmd_for_install_path(install_path, *state);
}

Result<void> regenerate_run_cmd_by_profile_uuid(std::string profile_uuid, State<DbConn> state) {
    return rebuild_run_cmd_for_uuid(profile_uuid, *state);
}

Result<void> generate_run_cmd_manual(std::string install_path, std::string profile_name) {
    VAM_LOG_INFO("commands::run_cmd_commands",
                 "[RUN-CMD] Manually generating run.cmd for profile: {} at path: {}", profile_name,
                 install_path);
    auto written = rebuild_run_cmd_with_fallback_id(install_path, profile_name);
    if (!written.ok()) {
        VAM_LOG_ERROR("commands::run_cmd_commands",
                      "[RUN-CMD] Failed to manually generate run.cmd for profile {}: {}", profile_name,
                      written.error());
        return written;
    }
    VAM_LOG_INFO("commands::run_cmd_commands",
                 "[RUN-CMD] Successfully generated run.cmd manually for profile: {}", profile_name);
    return {};
}

Result<bool> check_run_cmd_exists(std::string install_path) {
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Checking if run.cmd exists for: {}", install_path);
    const auto path = utils::run_cmd_path(install_path);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] run.cmd exists: {} at path: {}", exists,
                  path.string());
    return exists;
}

Result<std::string> get_run_cmd_content(std::string install_path) {
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Reading run.cmd content for: {}", install_path);
    const auto path = utils::run_cmd_path(install_path);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        VAM_LOG_WARN("commands::run_cmd_commands", "[RUN-CMD] run.cmd file does not exist at: {}",
                     path.string());
        return err("run.cmd file does not exist");
    }
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) {
        VAM_LOG_ERROR("commands::run_cmd_commands", "[RUN-CMD] Failed to read run.cmd file at {}: {}",
                      path.string(), text.error());
        return err("Failed to read run.cmd file: " + text.error());
    }
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Successfully read run.cmd content ({} bytes)",
                  text->size());
    return text;
}

Result<std::string> get_profile_name_by_install_path_db(std::string install_path, State<DbConn> state) {
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Looking up profile name by install path: {}",
                  install_path);
    VAM_TRY(auto profiles, load_run_cmd_profiles(*state));
    for (const auto& p : profiles) {
        if (p.install_path != install_path) continue;
        VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Found profile name: {}", p.name);
        return p.name;
    }
    VAM_LOG_WARN("commands::run_cmd_commands",
                 "[RUN-CMD] Profile not found in database, extracting from path");
    auto name = server_display_name(install_path);
    VAM_LOG_DEBUG("commands::run_cmd_commands", "[RUN-CMD] Extracted profile name: {}", name);
    return name;
}

}  // namespace run_cmd_commands

}  // namespace vam::commands
