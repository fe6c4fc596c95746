#pragma once
// How the set-up hook builds the RCON services and their launch tasks.
#include "services/setup_context.hpp"

namespace vam {

void build_rcon_pool(SetupContext& ctx);
void build_config_cache(SetupContext& ctx);
void build_rcon_connectivity_service(SetupContext& ctx);
void build_rcon_game_log_service(SetupContext& ctx);

[[nodiscard]] awaitable<void> start_rcon_connectivity_at_launch(SetupContext ctx);
[[nodiscard]] awaitable<void> start_rcon_game_log_at_launch(SetupContext ctx);

}  // namespace vam
