/*
 * Builds the step functions the dialogues are assembled from, and the button rows and log lines
 * they use. A reply step answers the click directly; an action step logs the click, defers the
 * reply, awaits the action and then edits the reply. The texts and actions live in the returned
 * function object, and a running step reads them from there, so that object must outlive every
 * click it is serving.
 */
#include "services/discord/flow_steps.hpp"

#include "logging/log.hpp"
#include "services/discord/utils.hpp"

namespace vam::discord {

namespace {
constexpr const char* kDiscordFlowStepsLog = "services::discord::handler";
}  // namespace

// The suffix can contain text taken from the clicked id, which is why it passes through log_safe.
void log_user_action(bool warn, const Interaction& in, const std::string& suffix) {
    if (warn)
        VAM_LOG_WARN(kDiscordFlowStepsLog, "[DISCORD] User {}{}", user_label(in), log_safe(suffix));
    else
        VAM_LOG_INFO(kDiscordFlowStepsLog, "[DISCORD] User {}{}", user_label(in), log_safe(suffix));
}

Json action_row(std::initializer_list<Button> buttons) {
    Json row = {{"type", 1}, {"components", Json::array()}};
    for (const auto& b : buttons)
        row["components"].push_back(
            Json{{"type", 2}, {"custom_id", b.id}, {"label", b.label}, {"style", b.style}});
    return row;
}

DiscordEventHandler::Step reply_step(std::string text, Json components) {
    return [text = std::move(text), components = std::move(components)](
               DiscordEventHandler&, RestClient& rest, const Interaction& in) -> awaitable<void> {
        co_await reply_ephemeral(rest, in, text, components);
    };
}

DiscordEventHandler::Step action_step(std::string log_suffix, bool warn, StepAction action,
                                      std::string argument_prefix) {
    return [log_suffix = std::move(log_suffix), warn, action = std::move(action),
            argument_prefix = std::move(argument_prefix)](DiscordEventHandler& h, RestClient& rest,
                                                          const Interaction& in) -> awaitable<void> {
        // With the prefix "start_" and the clicked id "start_abc", "abc" is appended to the logged
        // suffix.
        log_user_action(
            warn, in,
            log_suffix + (argument_prefix.empty() ? std::string() : argument_of(in, argument_prefix)));
        // Deferring comes before the action because Discord drops an interaction that is not
        // answered within seconds.
        const bool deferred = co_await defer_interaction(rest, in, in.custom_id);
        ActionOutcome outcome = co_await action(h, in);
        // Without a deferral there is no reply to edit, so the log is the only place the result
        // appears.
        if (!deferred) {
            VAM_LOG_WARN(kDiscordFlowStepsLog,
                         "[DISCORD] Interaction '{}' was not deferred; action still executed. Result: {}",
                         log_safe(in.custom_id), outcome.text);
            co_return;
        }
        co_await edit_deferred_response(rest, in, in.custom_id,
                                        shown_message_text(outcome.shown_prefix + outcome.text));
    };
}

}  // namespace vam::discord
