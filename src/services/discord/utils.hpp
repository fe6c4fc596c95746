#pragma once
// Verification and update of offline servers from Discord, with the report posted to the bot's
// channel when it ends, and what every message of the bot outside its gateway shares: the target
// channel read from the settings and Discord's message length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "database/sqlite.hpp"
#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/actions.hpp"
#include "services/discord/limits.hpp"
#include "services/discord/rest.hpp"

namespace vam::discord {

// Discord refuses a message whose content holds more characters than this.
inline constexpr std::size_t kMessageLimit = kContentLimit;
inline constexpr std::string_view kNoServersManaged = "No servers are managed.";

// The text as a message may show it: within the limit (counted in characters), cut after the last
// whole line that fits and ended with "…"; an empty text is "No servers are managed.".
std::string shown_message_text(std::string text);

// Where the bot's messages go and the client options to send them with: the channel, or the forum
// thread in forum-thread mode. Fails with "Failed to read Discord settings: ...", "Discord bot
// token is not set", "Discord channel ID is not set" or "Forum thread ID not set"; an id of 0 is
// none.
struct MessageTarget {
    std::uint64_t channel = 0;
    RestOptions rest;
};
Result<MessageTarget> read_message_target(database::Connection& c);

// Posts `content` (shortened to the limit) to the target with a client of its own, whatever state
// the bot is in. Fails with the target's text or "Failed to send message: ...".
[[nodiscard]] awaitable<Status> send_channel_message(ipc::AppHandle app, std::string content);

// The mention of a user in a message.
std::string user_mention(std::uint64_t user_id);

// One offline server by its exact uuid; the report mentions `user_id`.
[[nodiscard]] awaitable<ActionReply> start_verify_update(ipc::AppHandle app, std::string profile_uuid,
                                                         std::uint64_t user_id);
// Every installed offline server side by side, one summary when the last has ended. The number of
// servers started and the reply text.
[[nodiscard]] awaitable<std::pair<std::uint32_t, std::string>> start_bulk_verify_update(
    ipc::AppHandle app, std::uint64_t user_id);

}  // namespace vam::discord
