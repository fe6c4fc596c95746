#pragma once
// The dialogues of the panel's five bulk controls: a prompt with cancel and confirm, for the stops
// and the kill a menu of restart and update options, then the action with its deferred reply edited
// to the result. Each step is decided by the clicked id alone.
#include "services/discord/handler.hpp"

namespace vam::discord {

// Adds the steps of every bulk id to the handler.
void add_bulk_steps(DiscordEventHandler& handler);

}  // namespace vam::discord
