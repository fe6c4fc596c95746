#pragma once
// The dialogues on one server: the panel's server menu answers with the controls that fit the
// server's state, and each control leads through a prompt or a menu of restart and update options to
// its action. The uuid, tracking id or shutdown session a later step needs rides in the ids of the
// buttons the earlier step sent.
#include "services/discord/handler.hpp"

namespace vam::discord {

// Adds the steps of the server menu and of every per-server id to the handler.
void add_server_steps(DiscordEventHandler& handler);

}  // namespace vam::discord
