// Process entry; the start-up sequence lives in main/startup.
#include <memory>

#include "ipc/events.hpp"
#include "main/startup.hpp"
#include "services/server_status_setup.hpp"
#include "shell/app_context.hpp"
#include "shell/app_plugins.hpp"
#include "shell/loopback_server.hpp"
#include "shell/page_origin.hpp"

int main(int argc, char** argv) {
    // The page server lives as long as the event loop: every page and script reaches the back end
    // through it.
    std::unique_ptr<vam::shell::LoopbackServer> server;
    vam::StartupHooks hooks;
    hooks.build_app_context = [](vam::StartupContext&) { return vam::shell::build_application_context(); };
    hooks.before_loop.emplace_back("the page server", [&server](vam::StartupContext& ctx) -> vam::Status {
        server = std::make_unique<vam::shell::LoopbackServer>(vam::ipc::make_app_handle(ctx.state));
        vam::shell::add_app_operations(server->plugins(), vam::shell::application_context());
        auto port = vam::shell::start_page_server(*server, ctx.options.port);
        if (!port) return vam::err(port.error());
        server->announce();
        return {};
    });
    // The status service needs the event hub of the page server above.
    hooks.before_loop.emplace_back("the server status service", [](vam::StartupContext& ctx) -> vam::Status {
        vam::ipc::AppHandle app{ctx.state, ctx.state->get<vam::ipc::EventHub>()};
        vam::build_server_status_service(app, ctx.markers);
        vam::spawn(vam::register_profiles_at_launch(app, std::chrono::seconds(1)), "status registration");
        return {};
    });
    const int code = vam::run_application(argc, argv, std::move(hooks));
    if (server) server->stop();
    return code;
}
