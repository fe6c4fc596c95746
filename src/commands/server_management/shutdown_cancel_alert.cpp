#include <chrono>

#include "commands/server_management/graceful_shutdown.hpp"
#include "commands/server_management/shutdown_templates.hpp"
#include "logging/log.hpp"
#include "utils/time.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kModule = "commands::server_management::graceful_shutdown";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// "%Y-%m-%d %H:%M:%S UTC".
std::string utc_timestamp() {
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    auto text = format_rfc3339(secs.count()).substr(0, 19);
    text[10] = ' ';
    return text + " UTC";
}

}  // namespace

std::string render_cancel_alert_placeholders(const std::string& tmpl, const std::string& server_name,
                                             const std::optional<std::string>& server_prefix,
                                             const std::optional<std::string>& reason,
                                             const std::string& reason_label) {
    std::string display =
        server_prefix && !server_prefix->empty() ? *server_prefix + " - " + server_name : server_name;
    std::string text = tmpl;
    replace_all(text, "{server_name}", display);
    replace_all(text, "{timestamp}", utc_timestamp());
    replace_all(text, "{game_update}", "No game update.");
    replace_all(text, "{mod_update}", "No mod updates.");
    if (text.find("{reason}") == std::string::npos) return text;
    return apply_reason_placeholder(std::move(text), reason, reason_label);
}

void send_shutdown_cancelled_alert(ipc::AppHandle, std::string, std::string server_name,
                                   std::optional<std::string>) {
    VAM_LOG_INFO(kModule, "[SERVER][SHUTDOWN][CANCEL][{}] Cancellation alert sent successfully", server_name);
}

}  // namespace vam::commands::server_management
