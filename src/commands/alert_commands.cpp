#include "commands/alert_commands.hpp"

#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/alert_service.hpp"

namespace vam::commands::alert_commands {

namespace {

constexpr const char* kAlertCommandsLog = "commands::alert_commands";

using database::Connection;

std::string profile_prefix(const std::string& name, const std::string& uuid) {
    return "[ALERT] [" + name + " (" + uuid + ")] ";
}

// What a test alert needs from the database, read under one lock.
struct TestRows {
    database::AlertSettings settings;
    database::AlertMessage message;
    std::optional<database::DiscordAppearanceSettings> appearance;
    WebhookClient client;
};

const char* preview_title(const std::string& alert_type) {
    if (alert_type == "server_online") return "\u2705 Server Online";
    if (alert_type == "server_offline") return "\u274C Server Offline";
    if (alert_type == "server_starting") return "\U0001F680 Server Starting";
    if (alert_type == "server_stopping") return "\u23F9\uFE0F Server Stopping";
    if (alert_type == "server_updating") return "\U0001F504 Server Updating";
    if (alert_type == "shutdown_cancelled") return "\U0001F504 Shutdown Cancelled";
    return "Test Alert";
}

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

}  // namespace

// ---- Alert settings

[[nodiscard]] awaitable<Result<database::AlertSettings>> create_alert_settings(
    Db conn, CreateAlertSettingsRequest request) {
    co_return co_await with_db(
        conn.ptr, [request = std::move(request)](Connection& c) -> Result<database::AlertSettings> {
            const std::string name = database::get_profile_name(c, request.profile_uuid);
            VAM_LOG_INFO(kAlertCommandsLog, "{}Creating alert settings",
                         profile_prefix(name, request.profile_uuid));
            auto row = database::insert_alert_settings(c, request);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to create alert settings: {}", row.error());
                return prefixed("Failed to create alert settings: ", row.error());
            }
            return row;
        });
}

[[nodiscard]] awaitable<Result<std::optional<database::AlertSettings>>> get_alert_settings_by_profile(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr,
        [uuid = std::move(profile_uuid)](Connection& c) -> Result<std::optional<database::AlertSettings>> {
            const std::string name = database::get_profile_name(c, uuid);
            auto row = database::get_alert_settings(c, uuid);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "{}Failed to get alert settings: {}",
                              profile_prefix(name, uuid), row.error());
                return prefixed("Failed to get alert settings: ", row.error());
            }
            return row;
        });
}

[[nodiscard]] awaitable<Result<database::AlertSettings>> update_alert_settings(
    Db db, std::string profile_uuid, UpdateAlertSettingsRequest request) {
    co_return co_await with_db(
        db.ptr,
        [uuid = std::move(profile_uuid),
         request = std::move(request)](Connection& c) -> Result<database::AlertSettings> {
            const std::string prefix = profile_prefix(database::get_profile_name(c, uuid), uuid);
            VAM_LOG_INFO(kAlertCommandsLog, "{}Updating alert settings", prefix);
            auto row = database::update_alert_settings(c, uuid, request);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "{}Failed to update alert settings: {}", prefix,
                              row.error());
                return prefixed("Failed to update alert settings: ", row.error());
            }
            return row;
        });
}

[[nodiscard]] awaitable<Status> delete_alert_settings(Db db, std::string profile_uuid) {
    co_return co_await with_db(db.ptr, [uuid = std::move(profile_uuid)](Connection& c) -> Status {
        const std::string prefix = profile_prefix(database::get_profile_name(c, uuid), uuid);
        VAM_LOG_INFO(kAlertCommandsLog, "{}Deleting alert settings", prefix);
        auto r = database::delete_alert_settings(c, uuid);
        if (!r.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "{}Failed to delete alert settings: {}", prefix, r.error());
            return prefixed("Failed to delete alert settings: ", r.error());
        }
        return {};
    });
}

// ---- Alert messages

[[nodiscard]] awaitable<Result<database::AlertMessage>> create_alert_message(
    Db db, CreateAlertMessageRequest request) {
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Creating alert message for alert type: {}", request.alert_type);
    co_return co_await with_db(
        db.ptr, [request = std::move(request)](Connection& c) -> Result<database::AlertMessage> {
            auto row = database::replace_alert_message(c, request);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to create alert message: {}", row.error());
                return prefixed("Failed to create alert message: ", row.error());
            }
            return row;
        });
}

[[nodiscard]] awaitable<Result<database::AlertMessage>> update_alert_message(
    Db db, std::int64_t id, UpdateAlertMessageRequest request) {
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Updating alert message ID: {}", id);
    co_return co_await with_db(
        db.ptr, [id, request = std::move(request)](Connection& c) -> Result<database::AlertMessage> {
            auto row = database::update_alert_message(c, id, request);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to update alert message ID {}: {}", id,
                              row.error());
                return prefixed("Failed to update alert message: ", row.error());
            }
            return row;
        });
}

[[nodiscard]] awaitable<Status> delete_alert_message(Db db, std::int64_t id) {
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Deleting alert message ID: {}", id);
    co_return co_await with_db(db.ptr, [id](Connection& c) -> Status {
        auto r = database::delete_alert_message(c, id);
        if (!r.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to delete alert message ID {}: {}", id,
                          r.error());
            return prefixed("Failed to delete alert message: ", r.error());
        }
        return {};
    });
}

[[nodiscard]] awaitable<Result<std::vector<database::AlertMessage>>> get_alert_messages_by_profile(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr,
        [uuid = std::move(profile_uuid)](Connection& c) -> Result<std::vector<database::AlertMessage>> {
            const std::string name = database::get_profile_name(c, uuid);
            auto rows = database::list_alert_messages(c);
            if (!rows.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "{}Failed to get alert messages: {}",
                              profile_prefix(name, uuid), rows.error());
                return prefixed("Failed to get alert messages: ", rows.error());
            }
            return rows;
        });
}

Result<Json> get_default_alert_messages() {
    VAM_LOG_DEBUG(kAlertCommandsLog, "[ALERT] Retrieving default alert messages");
    static const std::pair<const char*, std::pair<const char*, const char*>> defaults[] = {
        {"server_starting",
         {"\U0001F680 Server Starting", "Your ARK server '{server_name}' is starting up..."}},
        {"server_online",
         {"\u2705 Server Online", "Your ARK server '{server_name}' is now online and ready for players!"}},
        {"server_stopping",
         {"\u23F9\uFE0F Server Stopping",
          "Your ARK server '{server_name}' is shutting down...\nReason: {reason}"}},
        {"server_offline", {"\u274C Server Offline", "Your ARK server '{server_name}' is now offline."}},
        {"server_updating",
         {"\U0001F504 Server Updating",
          "Your ARK server '{server_name}' is updating. {game_update} {mod_update}"}},
        {"server_checking_updates",
         {"\U0001F50D Checking for Updates",
          "Your ARK server '{server_name}' is checking for available updates {update_context}..."}},
        {"shutdown_cancelled",
         {"\U0001F504 Shutdown Cancelled",
          "The shutdown of ARK server '{server_name}' has been cancelled and the "
          "server remains online.\nReason: {reason}"}},
    };
    Json out = Json::object();
    for (const auto& [type, texts] : defaults)
        out[type] = Json{{"title", texts.first}, {"message", texts.second}};
    return out;
}

// ---- Discord appearance

[[nodiscard]] awaitable<Result<database::DiscordAppearanceSettings>> get_discord_appearance_settings(Db db) {
    VAM_LOG_DEBUG(kAlertCommandsLog, "[ALERT] Getting discord appearance settings");
    co_return co_await with_db(db.ptr, [](Connection& c) -> Result<database::DiscordAppearanceSettings> {
        auto row = database::load_discord_appearance_settings(c);
        if (!row.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to get discord appearance settings: {}",
                          row.error());
            return prefixed("Failed to get discord appearance settings: ", row.error());
        }
        return row;
    });
}

[[nodiscard]] awaitable<Result<database::DiscordAppearanceSettings>> update_discord_appearance_settings(
    Db db, UpdateDiscordAppearanceRequest request) {
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Updating discord appearance settings");
    co_return co_await with_db(
        db.ptr, [request = std::move(request)](Connection& c) -> Result<database::DiscordAppearanceSettings> {
            auto row = database::update_discord_appearance_settings(c, request);
            if (!row.ok()) {
                VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to update discord appearance settings: {}",
                              row.error());
                return prefixed("Failed to update discord appearance settings: ", row.error());
            }
            return row;
        });
}

Result<Json> get_default_discord_appearance() {
    VAM_LOG_DEBUG(kAlertCommandsLog, "[ALERT] Retrieving default discord appearance settings");
    Json out = Json::object();
    out["embed_footer_text"] = "Kestrav's ARK: Reridore Ascended Server Manager";
    out["embed_include_timestamp"] = true;
    out["plain_text_template"] = "{title}\n{message}";
    out["placeholder_game_update_active"] = "Game update in progress.";
    out["placeholder_game_update_none"] = "No game update.";
    out["placeholder_mod_update_active"] = "Mods may also be updating.";
    out["placeholder_mod_update_none"] = "No mod updates.";
    return out;
}

// ---- Test alerts

[[nodiscard]] awaitable<Status> test_alert_webhook(Db db, std::string profile_uuid, std::string profile_name,
                                                   std::string alert_type) {
    const std::string prefix = profile_prefix(profile_name, profile_uuid);
    VAM_LOG_INFO(kAlertCommandsLog, "{}Testing webhook for alert type: {}", prefix, alert_type);
    auto read = co_await with_db(db.ptr, [&](Connection& c) -> Result<TestRows> {
        TestRows rows;
        auto settings = database::get_alert_settings(c, profile_uuid);
        if (!settings.ok()) return prefixed("Failed to get alert settings: ", settings.error());
        if (!*settings || !(*settings)->enabled) {
            VAM_LOG_WARN(kAlertCommandsLog, "{}Alerts not configured or disabled", prefix);
            return err("Alerts not configured or disabled for this profile");
        }
        rows.settings = std::move(**settings);
        auto message = database::get_alert_message_by_type(c, alert_type);
        if (!message.ok()) return prefixed("Failed to get alert message: ", message.error());
        if (!*message) {
            VAM_LOG_WARN(kAlertCommandsLog, "{}No message configured for alert type: {}", prefix, alert_type);
            return err("No message configured for this alert type");
        }
        rows.message = std::move(**message);
        if (auto appearance = database::load_discord_appearance_settings(c); appearance.ok())
            rows.appearance = std::move(appearance).value();
        rows.client = webhook_client_from_settings(c);
        return rows;
    });
    if (!read.ok()) co_return err(read.take_error());
    const TestRows& rows = *read;
    const auto& s = rows.settings;
    const std::string title =
        render_test_alert(rows.message.title, profile_name, alert_type, s.server_prefix);
    const std::string message =
        render_test_alert(rows.message.message, profile_name, alert_type, s.server_prefix);

    if (present(s.discord_webhook_url)) {
        VAM_LOG_INFO(kAlertCommandsLog, "{}Sending test Discord webhook", prefix);
        auto r = co_await send_discord_webhook(rows.client, *s.discord_webhook_url, title, message,
                                               alert_type, std::nullopt, rows.appearance);
        if (!r.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to send Discord webhook: {}", r.error());
            co_return prefixed("Failed to send Discord webhook: ", r.error());
        }
        VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Discord webhook sent successfully");
    }
    if (present(s.ifttt_webhook_key) && present(s.ifttt_event_name)) {
        VAM_LOG_INFO(kAlertCommandsLog, "{}Sending test IFTTT webhook", prefix);
        auto r = co_await send_ifttt_webhook(rows.client, *s.ifttt_webhook_key, *s.ifttt_event_name, title,
                                             message);
        if (!r.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to send IFTTT webhook: {}", r.error());
            co_return prefixed("Failed to send IFTTT webhook: ", r.error());
        }
        VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] IFTTT webhook sent successfully");
    }
    if (present(s.make_webhook_url)) {
        VAM_LOG_INFO(kAlertCommandsLog, "{}Sending test Make webhook", prefix);
        auto r = co_await send_make_webhook(rows.client, *s.make_webhook_url, title, message);
        if (!r.ok()) {
            VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to send Make webhook: {}", r.error());
            co_return prefixed("Failed to send Make webhook: ", r.error());
        }
        VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Make webhook sent successfully");
    }
    VAM_LOG_INFO(kAlertCommandsLog, "{}Webhook test completed successfully", prefix);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> test_discord_appearance_webhook(Db db, std::string webhook_url,
                                                                std::string alert_type) {
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Testing discord appearance webhook for alert type: {}",
                 alert_type);
    struct Rows {
        database::DiscordAppearanceSettings appearance;
        WebhookClient client;
    };
    auto read = co_await with_db(db.ptr, [](Connection& c) -> Result<Rows> {
        auto appearance = database::load_discord_appearance_settings(c);
        if (!appearance.ok())
            return prefixed("Failed to get discord appearance settings: ", appearance.error());
        return Rows{std::move(appearance).value(), webhook_client_from_settings(c)};
    });
    if (!read.ok()) co_return err(read.take_error());
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Sending test discord appearance webhook");
    auto r = co_await send_discord_webhook(read->client, webhook_url, preview_title(alert_type),
                                           "This is a test message to preview your Discord webhook "
                                           "appearance. Your ARK server 'Example Server' is ready!",
                                           alert_type, std::nullopt, read->appearance);
    if (!r.ok()) {
        VAM_LOG_ERROR(kAlertCommandsLog, "[ALERT] Failed to send test discord webhook: {}", r.error());
        co_return prefixed("Failed to send test webhook: ", r.error());
    }
    VAM_LOG_INFO(kAlertCommandsLog, "[ALERT] Discord appearance webhook test completed successfully");
    co_return Status{};
}

}  // namespace vam::commands::alert_commands
