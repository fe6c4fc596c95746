/*
 * Wires two list services into start-up through three shared templates: one registers the service,
 * one stops it, one starts its loop. The named functions only pick the type.
 */
#include "services/community_lists_setup.hpp"

#include "services/sponsor_partner_service.hpp"
#include "services/supporters_service.hpp"

namespace vam {

namespace {

template <class Service>
void build_community_list(SetupContext& ctx) {
    ctx.manage(std::make_shared<Service>(ctx.get<DbConn>(), ctx.app));
}

template <class Service>
void stop_community_list(const ipc::AppHandle& app) {
    // try_get may find nothing, so stopping a service that was not registered does nothing.
    if (auto service = app.state->try_get<Service>()) service->stop();
}

template <class Service>
[[nodiscard]] awaitable<void> start_community_list(SetupContext ctx) {
    ctx.get<Service>()->start();
    co_return;
}

}  // namespace

void build_supporters_service(SetupContext& ctx) {
    build_community_list<SupportersService>(ctx);
}
void stop_supporters_service(const ipc::AppHandle& app) {
    stop_community_list<SupportersService>(app);
}
[[nodiscard]] awaitable<void> start_supporters_service_at_launch(SetupContext ctx) {
    // Not a coroutine itself: it passes on the template's awaitable, which holds the context by
    // value and so keeps it until it runs.
    return start_community_list<SupportersService>(std::move(ctx));
}

void build_sponsor_partner_service(SetupContext& ctx) {
    build_community_list<SponsorPartnerService>(ctx);
}
void stop_sponsor_partner_service(const ipc::AppHandle& app) {
    stop_community_list<SponsorPartnerService>(app);
}
[[nodiscard]] awaitable<void> start_sponsor_partner_service_at_launch(SetupContext ctx) {
    return start_community_list<SponsorPartnerService>(std::move(ctx));
}

}  // namespace vam
