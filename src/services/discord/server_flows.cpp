#include "services/discord/server_flows.hpp"

#include <array>

#include "logging/log.hpp"
#include "services/discord/actions.hpp"
#include "services/discord/flow_steps.hpp"
#include "services/discord/utils.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordServerFlowsLog = "services::discord::handler";
constexpr std::string_view kNotFound = "Server not found";

template <class T>
T or_value(Result<T> read, T fallback) {
    return read.ok() ? std::move(read).value() : std::move(fallback);
}

[[nodiscard]] awaitable<std::string> name_by_uuid(const DiscordEventHandler& h, std::string uuid) {
    co_return or_value(co_await lookup_name_by_uuid(h.app(), std::move(uuid)), std::string("Unknown"));
}
[[nodiscard]] awaitable<std::string> name_by_tracking_id(const DiscordEventHandler& h,
                                                         std::string tracking_id) {
    co_return or_value(co_await lookup_name_by_tracking_id(h.app(), std::move(tracking_id)),
                       std::string("Unknown"));
}
[[nodiscard]] awaitable<std::optional<std::string>> uuid_by_tracking_id(const DiscordEventHandler& h,
                                                                        std::string tracking_id) {
    co_return or_value(co_await lookup_uuid_by_tracking_id(h.app(), std::move(tracking_id)),
                       std::optional<std::string>());
}

// ---- The server menu.

[[nodiscard]] awaitable<void> select_profile(DiscordEventHandler& h, RestClient& rest,
                                             const Interaction& in) {
    constexpr int kStringSelect = 3;
    const std::string value =
        in.component_type == kStringSelect && !in.values.empty() ? in.values.front() : std::string();
    const std::string uuid = value.rfind("uuid:", 0) == 0 ? value.substr(5) : std::string();
    if (uuid.empty()) {
        co_await reply_ephemeral(rest, in, "Invalid selection");
        co_return;
    }
    auto [name, tracking_id] = or_value(co_await h.name_and_tracking_id_by_uuid(uuid),
                                        std::pair<std::string, std::string>{"Unknown", ""});
    VAM_LOG_INFO(kDiscordServerFlowsLog, "[DISCORD] User {} selected profile '{}' (uuid: {})", user_label(in),
                 name, log_safe(uuid));
    std::optional<ServerStatus> status;
    if (!tracking_id.empty())
        if (auto service = h.app().state->try_get<ServerStatusService>())
            status = service->get_status(tracking_id);
    const auto session = commands::server_management::find_active_session_id(
        commands::server_management::shutdown_sessions(h.app()), uuid);

    Json components;
    if (session && status == ServerStatus::Stopping)
        components = Json::array({action_row({{"cancel_shutdown:" + *session, "Cancel Shutdown", Danger}})});
    else if (status == ServerStatus::Offline)
        components = Json::array({action_row({{"start_confirm:" + uuid, "Start", Success},
                                              {"verify_update:" + uuid, "Verify/Update", Primary}})});
    else if (status == ServerStatus::Online)
        components =
            Json::array({action_row({{"stop_safe_confirm:" + tracking_id, "Stop (Safe)", Primary},
                                     {"stop_graceful_confirm:" + tracking_id, "Stop (Graceful)", Secondary},
                                     {"stop_kill_confirm:" + tracking_id, "Kill", Danger}})});
    co_await reply_ephemeral(rest, in, "Controls for '" + name + "':", std::move(components));
}

// ---- Start and verification.

[[nodiscard]] awaitable<void> start_prompt(DiscordEventHandler& h, RestClient& rest, const Interaction& in) {
    const std::string uuid = argument_of(in, "start_confirm:");
    const std::string name = co_await name_by_uuid(h, uuid);
    auto sent =
        co_await send_ephemeral(rest, in, "\u26a0\ufe0f Are you sure you want to start '" + name + "'?",
                                Json::array({action_row({{"start_cancel", "Cancel", Secondary},
                                                         {"start_do:" + uuid, "Yes, Start", Success}})}));
    if (!sent.ok())
        VAM_LOG_ERROR(kDiscordServerFlowsLog, "[DISCORD] Failed to send start confirmation for '{}': {}",
                      log_safe(in.custom_id), sent.error());
}

[[nodiscard]] awaitable<void> verify_prompt(DiscordEventHandler& h, RestClient& rest, const Interaction& in) {
    const std::string uuid = argument_of(in, "verify_update:");
    const std::string name = co_await name_by_uuid(h, uuid);
    co_await reply_ephemeral(
        rest, in,
        "\u26a0\ufe0f Are you sure you want to verify/update '" + name +
            "'?\n\nThis will check server files and download any missing or updated files. The server must "
            "remain offline during this process.",
        Json::array({action_row({{"verify_update_cancel", "Cancel", Secondary},
                                 {"verify_update_confirm:" + uuid, "Yes, Verify/Update", Primary}})}));
}

void add_start_and_verify(DiscordEventHandler& h) {
    h.steps["start_confirm:"] = start_prompt;
    h.steps["start_cancel"] = reply_step("Start cancelled.");
    h.steps["start_do:"] = action_step(
        " CONFIRMED Start for uuid: ", false,
        [](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
            auto reply = co_await start_server_from_discord(h.app(), argument_of(in, "start_do:"));
            co_return ActionOutcome{std::move(reply.text), ""};
        },
        "start_do:");
    h.steps["verify_update:"] = verify_prompt;
    h.steps["verify_update_cancel"] = reply_step("Verify/update cancelled.");
    h.steps["verify_update_confirm:"] = action_step(
        " CONFIRMED Verify/Update for uuid: ", false,
        [](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
            auto reply =
                co_await start_verify_update(h.app(), argument_of(in, "verify_update_confirm:"), in.user_id);
            co_return ActionOutcome{std::move(reply.text), reply.started ? "\u2705 " : "\u274c "};
        },
        "verify_update_confirm:");
}

// ---- The stops. The four options of each menu, in the order no restart, restart, update, both.

struct StopOption {
    const char* suffix;
    bool restart;
    bool update;
};
constexpr StopOption kStopOptions[4] = {
    {"_no_restart:", false, false},
    {"_restart:", true, false},
    {"_update:", false, true},
    {"_update_restart:", true, true},
};

using Labels = std::array<const char*, 4>;
constexpr Labels kStopLabels = {"Just Stop", "Stop & Restart", "Stop & Update", "Stop, Update & Restart"};
constexpr Labels kKillLabels = {"Just Kill", "Kill & Restart", "Kill & Update", "Kill, Update & Restart"};
constexpr Labels kOptionWords = {"No Restart", "+ Restart", "+ Update", "+ Update + Restart"};

Json option_menu(const std::string& prefix, const std::string& key, const Labels& labels, ButtonStyle plain,
                 ButtonStyle restart) {
    const auto id = [&](int i) { return prefix + kStopOptions[i].suffix + key; };
    return Json::array({action_row({{id(0), labels[0], plain}, {id(1), labels[1], restart}}),
                        action_row({{id(2), labels[2], plain}, {id(3), labels[3], restart}})});
}

// A step that replies with the option menu whose ids carry the clicked id's tracking id.
DiscordEventHandler::Step menu_step(std::string clicked_prefix, std::string text, std::string option_prefix,
                                    Labels labels, ButtonStyle plain, ButtonStyle restart) {
    return [=](DiscordEventHandler&, RestClient& rest, const Interaction& in) -> awaitable<void> {
        co_await reply_ephemeral(
            rest, in, text,
            option_menu(option_prefix, argument_of(in, clicked_prefix), labels, plain, restart));
    };
}

void add_safe_stop(DiscordEventHandler& h) {
    h.steps["stop_safe_confirm:"] = menu_step("stop_safe_confirm:", "Choose shutdown options:", "stop_safe",
                                              kStopLabels, Secondary, Primary);
    for (int i = 0; i < 4; ++i) {
        const StopOption o = kStopOptions[i];
        const std::string prefix = std::string("stop_safe") + o.suffix;
        h.steps[prefix] = action_step(
            std::string(" CONFIRMED Safe Stop (") + kOptionWords[i] + ") for tracking_id: ", false,
            [prefix, o](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
                auto reply = co_await safe_stop_server(h.app(), argument_of(in, prefix), o.restart, o.update);
                co_return ActionOutcome{std::move(reply.text), ""};
            },
            prefix);
    }
}

// The background tasks of the graceful stop and the kill: the click is answered before they run, so
// their outcome goes to the log only.
[[nodiscard]] awaitable<void> handler_graceful_stop_task(ipc::AppHandle app, std::string uuid, bool restart,
                                                         bool update) {
    auto stopper = app.state->try_get<ServerStopper>();
    Result<std::string> begun = err(std::string("the server stop is not available"));
    if (stopper) begun = co_await stopper->begin_graceful_shutdown(uuid, restart, update);
    if (!begun.ok())
        VAM_LOG_WARN(kDiscordServerFlowsLog, "[DISCORD] Background graceful stop failed for '{}': {}",
                     log_safe(uuid), begun.error());
}

[[nodiscard]] awaitable<void> handler_kill_task(ipc::AppHandle app, std::string uuid, bool restart,
                                                bool update) {
    auto stopper = app.state->try_get<ServerStopper>();
    Status killed = err(std::string("the server stop is not available"));
    if (stopper) killed = co_await stopper->kill_server(uuid, restart, update);
    if (!killed.ok())
        VAM_LOG_WARN(kDiscordServerFlowsLog, "[DISCORD] Background kill failed for '{}': {}", log_safe(uuid),
                     killed.error());
}

void add_graceful_stop(DiscordEventHandler& h) {
    // The menu's ids carry the uuid; a tracking id that names no profile gets no menu to click.
    h.steps["stop_graceful_confirm:"] = [](DiscordEventHandler& h, RestClient& rest,
                                           const Interaction& in) -> awaitable<void> {
        const auto uuid = co_await uuid_by_tracking_id(h, argument_of(in, "stop_graceful_confirm:"));
        if (!uuid) {
            co_await reply_ephemeral(rest, in, std::string(kNotFound));
            co_return;
        }
        co_await reply_ephemeral(rest, in, "Choose graceful shutdown options:",
                                 option_menu("stop_graceful", *uuid, kStopLabels, Secondary, Success));
    };
    const char* replies[4] = {"Graceful shutdown initiated", "Graceful shutdown + restart initiated",
                              "Graceful shutdown + update check initiated",
                              "Graceful shutdown + update + restart initiated"};
    for (int i = 0; i < 4; ++i) {
        const StopOption o = kStopOptions[i];
        const std::string prefix = std::string("stop_graceful") + o.suffix;
        const std::string logged =
            std::string(" CONFIRMED Graceful Stop (") + kOptionWords[i] + ") for uuid: ";
        const std::string reply = replies[i];
        h.steps[prefix] = [=](DiscordEventHandler& h, RestClient& rest,
                              const Interaction& in) -> awaitable<void> {
            const std::string uuid = argument_of(in, prefix);
            log_user_action(false, in, logged + uuid);
            spawn(handler_graceful_stop_task(h.app(), uuid, o.restart, o.update), "discord graceful stop");
            co_await reply_ephemeral(rest, in, reply);
        };
    }
}

void add_kill(DiscordEventHandler& h) {
    h.steps["stop_kill_confirm:"] =
        menu_step("stop_kill_confirm:", "Choose kill options:", "stop_kill", kKillLabels, Danger, Success);
    const char* replies[4] = {"Force kill initiated", "Force kill + restart initiated",
                              "Force kill + update check initiated",
                              "Force kill + update + restart initiated"};
    for (int i = 0; i < 4; ++i) {
        const StopOption o = kStopOptions[i];
        const std::string prefix = std::string("stop_kill") + o.suffix;
        const std::string logged = std::string(" CONFIRMED Kill (") + kOptionWords[i] + ") for tracking_id: ";
        const std::string reply = replies[i];
        h.steps[prefix] = [=](DiscordEventHandler& h, RestClient& rest,
                              const Interaction& in) -> awaitable<void> {
            const std::string tracking_id = argument_of(in, prefix);
            log_user_action(true, in, logged + tracking_id);
            const auto uuid = co_await uuid_by_tracking_id(h, tracking_id);
            if (!uuid) {
                co_await reply_ephemeral(rest, in, std::string(kNotFound));
                co_return;
            }
            spawn(handler_kill_task(h.app(), *uuid, o.restart, o.update), "discord kill");
            co_await reply_ephemeral(rest, in, reply);
        };
    }
}

void add_cancel_shutdown(DiscordEventHandler& h) {
    h.steps["cancel_shutdown:"] = [](DiscordEventHandler&, RestClient& rest,
                                     const Interaction& in) -> awaitable<void> {
        co_await reply_ephemeral(
            rest, in, "Cancel the graceful shutdown?",
            Json::array({action_row({{"cancel_shutdown_cancel", "Keep Shutting Down", Secondary},
                                     {"cancel_shutdown_confirm:" + argument_of(in, "cancel_shutdown:"),
                                      "Yes, Cancel Now", Danger}})}));
    };
    h.steps["cancel_shutdown_cancel"] = reply_step("Cancellation aborted.");
    h.steps["cancel_shutdown_confirm:"] = action_step(
        " CONFIRMED Cancel Shutdown for session: ", true,
        [](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
            auto countdown = h.app().state->try_get<ShutdownCountdown>();
            Status cancelled = err(std::string("the graceful shutdown is not available"));
            if (countdown)
                cancelled = co_await countdown->cancel_shutdown(argument_of(in, "cancel_shutdown_confirm:"),
                                                                std::nullopt);
            co_return ActionOutcome{
                cancelled.ok() ? "Graceful shutdown cancelled." : "Failed to cancel shutdown.", ""};
        },
        "cancel_shutdown_confirm:");
}

// ---- Ids of earlier panels, still answered.

DiscordEventHandler::Step confirm_prompt(std::string clicked_prefix, std::string before_name,
                                         std::string after_name, std::string cancel_id,
                                         std::string confirm_prefix, std::string confirm_label,
                                         ButtonStyle confirm_style) {
    return [=](DiscordEventHandler& h, RestClient& rest, const Interaction& in) -> awaitable<void> {
        const std::string tracking_id = argument_of(in, clicked_prefix);
        const std::string name = co_await name_by_tracking_id(h, tracking_id);
        co_await reply_ephemeral(
            rest, in, before_name + name + after_name,
            Json::array({action_row({{cancel_id, "Cancel", Secondary},
                                     {confirm_prefix + tracking_id, confirm_label, confirm_style}})}));
    };
}

DiscordEventHandler::Step safe_stop_step(std::string log_suffix, std::string prefix, bool restart) {
    return action_step(
        std::move(log_suffix), false,
        [prefix, restart](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
            auto reply = co_await safe_stop_server(h.app(), argument_of(in, prefix), restart, false);
            co_return ActionOutcome{std::move(reply.text), ""};
        },
        prefix);
}

void add_older_ids(DiscordEventHandler& h) {
    h.steps["stop:"] = [](DiscordEventHandler& h, RestClient& rest,
                          const Interaction& in) -> awaitable<void> {
        const std::string tracking_id = argument_of(in, "stop:");
        auto [uuid, name] =
            or_value(co_await lookup_uuid_and_name_by_tracking_id(h.app(), tracking_id),
                     std::pair<std::optional<std::string>, std::string>{std::nullopt, "Unknown"});
        if (!uuid) {
            co_await reply_ephemeral(rest, in, std::string(kNotFound));
            co_return;
        }
        const StatusCopy statuses = status_copy(h.app());
        const auto it = statuses.find(tracking_id);
        if (it == statuses.end() || it->second != ServerStatus::Online) {
            co_await reply_ephemeral(rest, in, "Server '" + name + "' is already offline");
            co_return;
        }
        co_await reply_ephemeral(
            rest, in, "How do you want to stop '" + name + "'?",
            Json::array({action_row({{"stop_no_restart:" + tracking_id, "Just Stop", Primary},
                                     {"stop_restart:" + tracking_id, "Stop & Restart", Success}})}));
    };
    h.steps["stop_no_restart:"] =
        safe_stop_step(" CONFIRMED Stop (No Restart) for tracking_id: ", "stop_no_restart:", false);
    h.steps["stop_restart:"] =
        safe_stop_step(" CONFIRMED Stop (+ Restart) for tracking_id: ", "stop_restart:", true);
    h.steps["stop_safe:"] =
        confirm_prompt("stop_safe:", "\u26a0\ufe0f Are you sure you want to safely stop '", "'?",
                       "stop_safe_cancel", "stop_safe_confirm:", "Yes, Stop (Safe)", Primary);
    h.steps["stop_safe_cancel"] = reply_step("Safe stop cancelled.");
    h.steps["stop_graceful:"] =
        confirm_prompt("stop_graceful:", "\u26a0\ufe0f Are you sure you want to gracefully stop '", "'?",
                       "stop_graceful_cancel", "stop_graceful_confirm:", "Yes, Stop (Graceful)", Primary);
    h.steps["stop_graceful_cancel"] = reply_step("Graceful stop cancelled.");
    h.steps["stop_kill:"] =
        confirm_prompt("stop_kill:", "\u26a0\ufe0f Are you sure you want to forcefully kill '",
                       "'? This may cause data loss!", "stop_kill_cancel",
                       "stop_kill_confirm:", "Yes, Kill Process", Danger);
    h.steps["stop_kill_cancel"] = reply_step("Kill cancelled.");
    h.steps["restart:"] = action_step(
        " CONFIRMED Restart for uuid: ", false,
        [](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
            auto reply = co_await restart_server_from_discord(h.app(), argument_of(in, "restart:"));
            co_return ActionOutcome{std::move(reply.text), ""};
        },
        "restart:");
}

}  // namespace

void add_server_steps(DiscordEventHandler& h) {
    h.steps["profile_select"] = select_profile;
    add_start_and_verify(h);
    add_safe_stop(h);
    add_graceful_stop(h);
    add_kill(h);
    add_cancel_shutdown(h);
    add_older_ids(h);
}

}  // namespace vam::discord
