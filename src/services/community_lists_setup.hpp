#pragma once
// Start-up of the supporters and sponsor/partner services: each is registered for its command,
// its loop started at launch and ended at exit.
#include "runtime/asio.hpp"
#include "services/setup_context.hpp"

namespace vam {

void build_supporters_service(SetupContext& ctx);
void stop_supporters_service(const ipc::AppHandle& app);
[[nodiscard]] awaitable<void> start_supporters_service_at_launch(SetupContext ctx);

void build_sponsor_partner_service(SetupContext& ctx);
void stop_sponsor_partner_service(const ipc::AppHandle& app);
[[nodiscard]] awaitable<void> start_sponsor_partner_service_at_launch(SetupContext ctx);

}  // namespace vam
