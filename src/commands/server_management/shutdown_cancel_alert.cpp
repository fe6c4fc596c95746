/*
 * Tells the channels configured for a profile (Discord, IFTTT, Make) that a shutdown was
 * cancelled. The public send function only spawns a task and returns, so its caller neither waits
 * for the sending nor learns of a failure. The task reads all it needs from the database in one
 * blocking step, gives the connection back, and only then renders the texts and talks to the
 * network. Each channel is tried on its own: a failed one is printed and the next still gets its
 * turn.
 */
#include <chrono>

#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/graceful_shutdown.hpp"
#include "database/alerts.hpp"
#include "database/db_conn.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/alert_service.hpp"
#include "services/shutdown_templates.hpp"
#include "utils/time.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementShutdownCancelAlertLog =
    "commands::server_management::graceful_shutdown";
// Serves both as the key of the message template in the database and as the type handed to the
// Discord sender.
constexpr const char* kAlertType = "shutdown_cancelled";

// "%Y-%m-%d %H:%M:%S UTC".
std::string utc_timestamp() {
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // The first 19 characters are YYYY-MM-DDTHH:MM:SS, which cuts off the zone suffix. The date
    // takes 10 of them, so index 10 is the 'T' that becomes a space.
    auto text = format_rfc3339(secs.count()).substr(0, 19);
    text[10] = ' ';
    return text + " UTC";
}

}  // namespace

std::string render_cancel_alert_placeholders(const std::string& tmpl, const std::string& server_name,
                                             const std::optional<std::string>& server_prefix,
                                             const std::optional<std::string>& reason,
                                             const std::string& reason_label) {
    // Prefix "EU" and name "Island" show as "EU - Island"; a missing or empty prefix leaves
    // "Island".
    std::string display =
        server_prefix && !server_prefix->empty() ? *server_prefix + " - " + server_name : server_name;
    std::string text = tmpl;
    text = replace_all(std::move(text), "{server_name}", display);
    text = replace_all(std::move(text), "{timestamp}", utc_timestamp());
    // A cancellation has no update details, so templates with these two placeholders get fixed
    // sentences instead of showing the raw braces.
    text = replace_all(std::move(text), "{game_update}", "No game update.");
    text = replace_all(std::move(text), "{mod_update}", "No mod updates.");
    // The reason goes in last, so a placeholder typed inside a reason is not expanded by the
    // replacements above. A template without {reason} is finished here, and the reason is then not
    // shown.
    if (text.find("{reason}") == std::string::npos) return text;
    return apply_reason_placeholder(std::move(text), reason, reason_label);
}

namespace {

// Holds its parts by value, so the task can go on using them after the connection is released.
struct CancelAlertJob {
    database::AlertSettings settings;
    database::AlertMessage message;
    std::string reason_label;
    WebhookClient client;
};

// Everything the alert needs from the database, under one hold of the connection. None: nothing
// to send (the reason, when there is one, is already on the error stream).
Result<std::optional<CancelAlertJob>> read_cancel_alert(DbConn& db, const std::string& tracking_id) {
    // Failing to get the connection is the one case returned as an error. Later failures are
    // printed and end in an empty optional, which the task treats as nothing to send.
    VAM_TRY(auto g, db.lock_db());
    auto& conn = *g;
    auto uuid = database::profile_uuid_for_tracking_id(conn, tracking_id);
    if (!uuid.ok()) {
        print_err("Error getting profile UUID: " + uuid.error());
        return std::optional<CancelAlertJob>{};
    }
    if (!*uuid) {
        print_err("No profile found for tracking ID: " + tracking_id);
        return std::optional<CancelAlertJob>{};
    }
    auto settings = database::get_alert_settings(conn, **uuid);
    if (!settings.ok()) {
        print_err("Error getting alert settings: " + settings.error());
        return std::optional<CancelAlertJob>{};
    }
    // No settings or switched-off alerts are a normal state, so unlike the other early exits this
    // one prints nothing.
    if (!*settings || !(*settings)->enabled) return std::optional<CancelAlertJob>{};
    auto message = database::get_alert_message_by_type(conn, kAlertType);
    if (!message.ok()) {
        print_err("Error getting alert message: " + message.error());
        return std::optional<CancelAlertJob>{};
    }
    if (!*message) {
        print_err(std::string("No message configured for alert type: ") + kAlertType);
        return std::optional<CancelAlertJob>{};
    }
    // The appearance settings are optional: if they cannot be read, the label stays empty, the
    // default label is used and the alert still goes out.
    auto appearance = database::load_discord_appearance_settings(conn);
    std::optional<std::string> label;
    if (appearance.ok()) label = appearance->placeholder_reason_label;
    return std::optional<CancelAlertJob>(CancelAlertJob{**settings, **message,
                                                        unescape_newlines(reason_label_or_default(label)),
                                                        webhook_client_from_settings(conn)});
}

// A channel field stored as an empty string counts as not configured, the same as a missing one.
bool present(const std::optional<std::string>& v) {
    return v && !v->empty();
}

// Takes its arguments by value because the task outlives the call that spawned it; references to
// the caller's strings would dangle after the first suspension.
[[nodiscard]] awaitable<void> cancelled_alert_task(ipc::AppHandle app, std::string tracking_id,
                                                   std::string server_name,
                                                   std::optional<std::string> reason) {
    const std::string tag = "[SERVER][SHUTDOWN][CANCEL][" + server_name + "] ";
    auto db = app.state->try_get<DbConn>();
    // Without a registered database there are no settings to read, so the task ends without a
    // message.
    if (!db) co_return;
    auto job = co_await blocking([db, tracking_id] { return read_cancel_alert(*db, tracking_id); });
    if (!job.ok()) {
        print_err("Failed to send shutdown cancellation alert: " + job.error());
        VAM_LOG_ERROR(kServerManagementShutdownCancelAlertLog, "{}Failed to send cancellation alert: {}", tag,
                      job.error());
        co_return;
    }
    if (*job) {
        const auto& j = **job;
        auto title = render_cancel_alert_placeholders(j.message.title, server_name, j.settings.server_prefix,
                                                      reason, j.reason_label);
        auto text = render_cancel_alert_placeholders(j.message.message, server_name, j.settings.server_prefix,
                                                     reason, j.reason_label);
        if (present(j.settings.discord_webhook_url)) {
            auto sent = co_await send_discord_webhook_simple(j.client, *j.settings.discord_webhook_url, "",
                                                             title, text, kAlertType);
            if (!sent.ok()) print_err("Failed to send Discord webhook: " + sent.error());
        }
        // IFTTT needs the key and the event name together; with just one of them the channel is
        // skipped.
        if (present(j.settings.ifttt_webhook_key) && present(j.settings.ifttt_event_name)) {
            auto sent = co_await send_ifttt_webhook(j.client, *j.settings.ifttt_webhook_key,
                                                    *j.settings.ifttt_event_name, title, text);
            if (!sent.ok()) print_err("Failed to send IFTTT webhook: " + sent.error());
        }
        if (present(j.settings.make_webhook_url)) {
            auto sent = co_await send_make_webhook(j.client, *j.settings.make_webhook_url, title, text);
            if (!sent.ok()) print_err("Failed to send Make webhook: " + sent.error());
        }
    }
    VAM_LOG_INFO(kServerManagementShutdownCancelAlertLog, "{}Cancellation alert sent successfully", tag);
}

}  // namespace

void send_shutdown_cancelled_alert(ipc::AppHandle app, std::string tracking_id, std::string server_name,
                                   std::optional<std::string> reason) {
    // The string names the spawned task. The arguments are moved into the task, which owns them
    // from here on.
    spawn(cancelled_alert_task(std::move(app), std::move(tracking_id), std::move(server_name),
                               std::move(reason)),
          "shutdown cancelled alert");
}

}  // namespace vam::commands::server_management
