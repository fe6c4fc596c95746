#include "database/settings.hpp"

#include <limits>

#include "database/numbers.hpp"
#include "database/rows.hpp"
#include "database/secret_store.hpp"

namespace vam::database {

namespace {

// The keys whose values are secrets: sealed at rest, clear to the callers.
bool is_secret_key(std::string_view key) {
    return key == "curseforge_api_key";
}

Result<Setting> read_setting_row(const Connection& conn, const Statement& st) {
    Setting s;
    VAM_TRY(s.id, st.get_i32(0));
    VAM_TRY(s.key, st.get_text(1));
    VAM_TRY(s.value, st.get_text(2));
    if (is_secret_key(s.key)) {
        VAM_TRY(auto clear, open_secret(conn, s.value));
        s.value = std::move(*clear);
    }
    return s;
}

// The text to store for a key's value.
Result<std::string> stored_value(const Connection& conn, std::string_view key, std::string_view value) {
    if (!is_secret_key(key)) return std::string(value);
    VAM_TRY(auto sealed, seal_secret(conn, std::string(value)));
    return std::move(*sealed);
}

// The stored value of a key, or none when the key is absent.
Result<std::optional<std::string>> read_value(Connection& conn, std::string_view key) {
    VAM_TRY(auto row, read_setting(conn, key));
    if (!row) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(row->value));
}

Result<bool> read_flag(Connection& conn, std::string_view key, bool when_absent) {
    VAM_TRY(auto v, read_value(conn, key));
    return v ? setting_bool(*v) : when_absent;
}

Result<std::uint32_t> read_retention_days(Connection& conn, std::string_view key) {
    VAM_TRY(auto v, read_value(conn, key));
    if (!v) return 30u;
    auto days = parse_unsigned_decimal(*v, std::numeric_limits<std::uint32_t>::max());
    if (!days.value) return err("Invalid retention days value");
    return static_cast<std::uint32_t>(*days.value);
}

}  // namespace

// ---- Table operations

Result<std::optional<Setting>> read_setting(Connection& conn, std::string_view key) {
    return query_first_row(
        conn, "SELECT id, key, value FROM settings WHERE key = ?1",
        [&](const Statement& row) { return read_setting_row(conn, row); }, key);
}

Result<Setting> insert_setting(Connection& conn, std::string_view key, std::string_view value) {
    VAM_TRY(std::string stored, stored_value(conn, key, value));
    auto r = conn.execute("INSERT INTO settings (key, value) VALUES (?1, ?2)", key, stored);
    if (!r.ok()) return err("Failed to insert setting: " + r.error());
    return Setting{static_cast<std::int32_t>(conn.last_insert_rowid()), std::string(key), std::string(value)};
}

Result<Setting> update_setting(Connection& conn, std::string_view key, std::string_view value) {
    VAM_TRY(std::string stored, stored_value(conn, key, value));
    auto changed = conn.execute("UPDATE settings SET value = ?1 WHERE key = ?2", stored, key);
    if (!changed.ok()) return err("Failed to update setting: " + changed.error());
    if (*changed == 0) return insert_setting(conn, key, value);
    VAM_TRY(auto row, read_setting(conn, key));
    if (!row) return err("Setting not found after update");
    return std::move(*row);
}

Status set_setting_if_changed(Connection& conn, std::string_view key, std::string_view value) {
    VAM_TRY(auto current, read_value(conn, key));
    if (current.value_or("") == value) return {};
    VAM_TRY_VOID(update_setting(conn, key, value));
    return {};
}

Status delete_setting(Connection& conn, std::string_view key) {
    auto r = conn.execute("DELETE FROM settings WHERE key = ?1", key);
    if (!r.ok()) return err("Failed to delete setting: " + r.error());
    return {};
}

Result<std::vector<Setting>> list_settings(Connection& conn) {
    return query_rows(conn, "SELECT id, key, value FROM settings ORDER BY key",
                      [&](const Statement& row) { return read_setting_row(conn, row); });
}

// ---- Typed getters

Result<std::string> read_cache_directory(Connection& conn) {
    VAM_TRY(auto v, read_value(conn, "cache_directory"));
    return v.value_or("");
}

Result<LogCleanupSettings> read_log_cleanup_settings(Connection& conn) {
    LogCleanupSettings s;
    VAM_TRY(s.enabled, read_flag(conn, "log_cleanup_enabled", false));
    VAM_TRY(s.retention_days, read_retention_days(conn, "log_cleanup_retention_days"));
    return s;
}

Result<BackupCleanupSettings> read_backup_cleanup_settings(Connection& conn) {
    BackupCleanupSettings s;
    VAM_TRY(s.enabled, read_flag(conn, "backup_cleanup_enabled", false));
    VAM_TRY(s.retention_days, read_retention_days(conn, "backup_cleanup_retention_days"));
    {
        VAM_TRY(
            Statement st,
            conn.prepare("SELECT backup_cleanup_max_backup_count_enabled FROM backup_settings WHERE id = 1"));
        VAM_TRY_VOID(st.step_row());
        VAM_TRY(s.max_backup_count_enabled, st.get_bool(0));
    }
    VAM_TRY(Statement st,
            conn.prepare("SELECT backup_cleanup_max_backup_count FROM backup_settings WHERE id = 1"));
    VAM_TRY_VOID(st.step_row());
    VAM_TRY(std::int64_t count, st.get_i64(0));
    if (count < 0 || count > std::numeric_limits<std::uint32_t>::max())
        return err("Integer " + std::to_string(count) + " out of range at index 0");
    s.max_backup_count = static_cast<std::uint32_t>(count);
    return s;
}

Result<bool> read_minimize_to_tray(Connection& conn) {
    return read_flag(conn, "ui_minimize_to_tray", false);
}

Result<bool> read_close_to_tray_option(Connection& conn) {
    return read_flag(conn, "ui_close_to_tray_option", false);
}

Result<AppWindowBehaviorSettings> read_window_behavior_settings(Connection& conn) {
    AppWindowBehaviorSettings s;
    VAM_TRY(s.auto_start_servers_enabled, read_flag(conn, "ui_auto_start_servers_enabled", false));
    VAM_TRY(auto excluded, read_value(conn, "ui_auto_start_excluded_profiles"));
    s.auto_start_excluded_profiles =
        json_parse_vec_string(excluded.value_or("[]")).value_or(std::vector<std::string>{});
    VAM_TRY(s.launch_on_windows_startup_enabled,
            read_flag(conn, "ui_launch_on_windows_startup_enabled", false));
    VAM_TRY(s.opt_in_beta_updates, read_flag(conn, "ui_opt_in_beta_updates", false));
    VAM_TRY(s.show_admin_badge, read_flag(conn, "ui_show_admin_badge", true));
    VAM_TRY(s.show_eos_badge, read_flag(conn, "ui_show_eos_badge", true));
    VAM_TRY(s.show_steamcmd_badge, read_flag(conn, "ui_show_steamcmd_badge", true));
    VAM_TRY(s.show_plugin_update_badge, read_flag(conn, "ui_show_plugin_update_badge", true));
    VAM_TRY(s.show_player_count_badge, read_flag(conn, "ui_show_player_count_badge", false));
    VAM_TRY(s.minimize_to_tray, read_minimize_to_tray(conn));
    VAM_TRY(s.close_to_tray_option, read_close_to_tray_option(conn));
    return s;
}

Status write_window_behavior_settings(Connection& conn, const AppWindowBehaviorSettings& s) {
    std::string excluded;
    try {
        excluded = json_write(to_json(s.auto_start_excluded_profiles));
    } catch (const std::exception& e) {
        return err(std::string("Failed to serialize excluded profiles: ") + e.what());
    }
    VAM_TRY(Transaction tx, Transaction::begin(conn));
    const std::pair<const char*, std::string_view> keys[] = {
        {"ui_minimize_to_tray", setting_bool_text(s.minimize_to_tray)},
        {"ui_close_to_tray_option", setting_bool_text(s.close_to_tray_option)},
        {"ui_auto_start_servers_enabled", setting_bool_text(s.auto_start_servers_enabled)},
        {"ui_auto_start_excluded_profiles", excluded},
        {"ui_launch_on_windows_startup_enabled", setting_bool_text(s.launch_on_windows_startup_enabled)},
        {"ui_opt_in_beta_updates", setting_bool_text(s.opt_in_beta_updates)},
        {"ui_show_admin_badge", setting_bool_text(s.show_admin_badge)},
        {"ui_show_eos_badge", setting_bool_text(s.show_eos_badge)},
        {"ui_show_steamcmd_badge", setting_bool_text(s.show_steamcmd_badge)},
        {"ui_show_plugin_update_badge", setting_bool_text(s.show_plugin_update_badge)},
        {"ui_show_player_count_badge", setting_bool_text(s.show_player_count_badge)},
    };
    for (const auto& [key, value] : keys) VAM_TRY_VOID(update_setting(conn, key, value));
    return tx.commit();
}

// ---- Server shutdown settings

ServerShutdownSettings default_server_shutdown_settings() {
    ServerShutdownSettings s;
    s.check_players_online = true;
    s.timer_minutes = 10;
    s.warning_message =
        "Server shutdown required. Server will shutdown in {time}. Please logout before shutdown to prevent "
        "character corruption.\n{reason}";
    s.final_minute_message =
        "Server shutdown required. Server will shutdown in 1 minute. Please logout before shutdown to "
        "prevent "
        "character corruption.";
    s.shutdown_now_message = "Server shutdown required. Server is shutting down now.";
    s.world_save_message = "Server shutdown required. Server is about to shutdown, performing a world save.";
    s.cancel_message = "Server shutdown has been cancelled.\n{reason}";
    s.warning_percentages = {100, 75, 50, 25, 10};
    s.time_label_minute = "minute";
    s.time_label_minutes = "minutes";
    s.time_label_second = "second";
    s.time_label_seconds = "seconds";
    s.reason_label = "Reason: ";
    return s;
}

std::optional<std::vector<std::int32_t>> parse_warning_percentages(std::string_view text) {
    auto v = json_parse_value(text);
    if (!v.ok() || !v->is_array()) return std::nullopt;
    std::vector<std::int32_t> out;
    for (const Json& e : *v) {
        // Integers only: a number written with a fraction or an exponent is refused.
        if (!e.is_number_integer()) return std::nullopt;
        auto n = from_json<std::int32_t>(e);
        if (!n.ok()) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

Result<ServerShutdownSettings> read_server_shutdown_settings(Connection& conn) {
    ServerShutdownSettings s = default_server_shutdown_settings();
    auto text = [&](std::string_view key, std::string& field) -> Status {
        VAM_TRY(auto v, read_value(conn, key));
        if (v) field = std::move(*v);
        return {};
    };
    VAM_TRY(s.check_players_online, read_flag(conn, "shutdown_check_players_online", true));
    VAM_TRY(auto timer, read_value(conn, "shutdown_timer_minutes"));
    if (timer) s.timer_minutes = parse_i32_decimal(*timer).value_or(10);
    VAM_TRY_VOID(text("shutdown_warning_message", s.warning_message));
    VAM_TRY_VOID(text("shutdown_final_minute_message", s.final_minute_message));
    VAM_TRY_VOID(text("shutdown_now_message", s.shutdown_now_message));
    VAM_TRY_VOID(text("shutdown_world_save_message", s.world_save_message));
    VAM_TRY_VOID(text("shutdown_cancel_message", s.cancel_message));
    VAM_TRY(auto percentages, read_value(conn, "shutdown_warning_percentages"));
    if (percentages)
        if (auto parsed = parse_warning_percentages(*percentages)) s.warning_percentages = std::move(*parsed);
    VAM_TRY_VOID(text("shutdown_time_label_minute", s.time_label_minute));
    VAM_TRY_VOID(text("shutdown_time_label_minutes", s.time_label_minutes));
    VAM_TRY_VOID(text("shutdown_time_label_second", s.time_label_second));
    VAM_TRY_VOID(text("shutdown_time_label_seconds", s.time_label_seconds));
    VAM_TRY_VOID(text("shutdown_reason_label", s.reason_label));
    return s;
}

Status write_server_shutdown_settings(Connection& conn, const ServerShutdownSettings& s) {
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_check_players_online",
                                        setting_bool_text(s.check_players_online)));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_timer_minutes", std::to_string(s.timer_minutes)));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_warning_message", s.warning_message));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_final_minute_message", s.final_minute_message));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_now_message", s.shutdown_now_message));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_world_save_message", s.world_save_message));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_cancel_message", s.cancel_message));
    std::string percentages;
    try {
        percentages = json_write(to_json(s.warning_percentages));
    } catch (const std::exception& e) {
        return err(std::string("Failed to serialize warning percentages: ") + e.what());
    }
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_warning_percentages", percentages));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_time_label_minute", s.time_label_minute));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_time_label_minutes", s.time_label_minutes));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_time_label_second", s.time_label_second));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_time_label_seconds", s.time_label_seconds));
    VAM_TRY_VOID(set_setting_if_changed(conn, "shutdown_reason_label", s.reason_label));
    return {};
}

}  // namespace vam::database
