#include "main/setup_app.hpp"

#include "logging/log.hpp"
#include "runtime/app_state.hpp"
#include "services/long_work.hpp"

namespace vam {

namespace {

[[nodiscard]] awaitable<void> run_launch_task(LaunchTask task, SetupContext ctx) {
    if (task.delay.count() > 0) co_await sleep_for(task.delay);
    // An exit under way would leave what starts now running through its end, and a restart starts
    // it again in the program it runs next.
    if (long_work_handle(ctx.app)->ending()) {
        VAM_LOG_INFO("", "{} not run: the program is ending", task.name);
        co_return;
    }
    co_await task.body(std::move(ctx));
}

}  // namespace

void setup_app(const SetupContext& given, const std::function<Status()>& build_tray) {
    SetupContext ctx = given;
    // First, so that every write a service or command submits later finds the queue running.
    ctx.db_manager->start_write_queue();
    if (build_tray) {
        if (auto r = build_tray(); !r) fatal("Failed to create the tray icon: " + r.error());
    }
    for (const auto& service : managed_services()) service.build(ctx);
    for (const auto& step : launch_steps()) block_on(step.body(ctx));
    for (const auto& task : launch_tasks()) spawn(run_launch_task(task, ctx), task.name);
}

void stop_app_services(const ipc::AppHandle& app) {
    const auto& table = managed_services();
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->stop) it->stop(app);
}

}  // namespace vam
