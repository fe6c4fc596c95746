#pragma once
// The pieces every dialogue of the bot is made of: rows of buttons, a step that only replies, and a
// step that logs, defers, runs its action and edits the deferred reply to the action's text.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "services/discord/handler.hpp"

namespace vam::discord {

enum ButtonStyle { Primary = 1, Secondary = 2, Success = 3, Danger = 4 };

struct Button {
    std::string id;
    std::string label;
    ButtonStyle style;
};

// One action row of buttons.
Json action_row(std::initializer_list<Button> buttons);

// A step that answers with a fixed text and components.
DiscordEventHandler::Step reply_step(std::string text, Json components = Json());

// The text after the step's prefix in the clicked id.
inline std::string argument_of(const Interaction& in, std::string_view prefix) {
    return in.custom_id.size() >= prefix.size() ? in.custom_id.substr(prefix.size()) : std::string();
}

// "[DISCORD] User <label><suffix>", at Warn or Info.
void log_user_action(bool warn, const Interaction& in, const std::string& suffix);

// What an action step shows: the action's text, after a mark that only the edit carries.
struct ActionOutcome {
    std::string text;
    std::string shown_prefix;
};
using StepAction = std::function<awaitable<ActionOutcome>(DiscordEventHandler&, const Interaction&)>;

// Logs "[DISCORD] User <label><log_suffix>" (followed by the argument after `argument_prefix` when
// one is given), defers, runs the action whether or not Discord took the deferral, and edits the
// deferred reply to the outcome, or logs the outcome when there is no deferred reply to edit.
DiscordEventHandler::Step action_step(std::string log_suffix, bool warn, StepAction action,
                                      std::string argument_prefix = {});

}  // namespace vam::discord
