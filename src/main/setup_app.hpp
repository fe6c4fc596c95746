#pragma once
// The set-up hook: runs once on the main thread as soon as the event loop runs. It starts the
// database write queue, builds the tray, builds and registers every managed service in the order of
// the services table, runs the launch steps to their end, then spawns every launch task of the launch
// table. It waits for nothing else it starts; a step it cannot complete (a background connection
// that does not open) ends the program. The pages' commands are held until the hook has returned.
//
// Adding a service: write `void build_<name>(SetupContext&)` beside the service (it builds the
// object, registers it with ctx.manage() and may spawn the service's own loop), then add one line to
// the table in main/managed_services.cpp. Adding a launch task: write
// `awaitable<void> <task>(SetupContext)` and add one line to the table in main/launch_tasks.cpp.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

// One managed service: its builder registers it (and anything it starts at once). A service that
// runs threads of its own has a stop step: it ends them and waits for them, once the event loop has
// ended and before the process tears down its static objects.
struct ManagedService {
    const char* name;
    void (*build)(SetupContext& ctx);
    void (*stop)(const ipc::AppHandle& app) = nullptr;
};

// One launch-time task: spawned detached once the services exist; it waits `delay` first. A
// failure inside is written by the task itself and never stops the application.
struct LaunchTask {
    const char* name;
    std::chrono::milliseconds delay;
    awaitable<void> (*body)(SetupContext ctx);
};

// One launch-time step whose end the first command must find: the pages read what it writes as
// soon as they open. It runs on the runtime while the hook waits for it, so it must be short.
struct LaunchStep {
    const char* name;
    awaitable<void> (*body)(SetupContext ctx);
};

// The tables, in the order the hook uses them.
const std::vector<ManagedService>& managed_services();
const std::vector<LaunchStep>& launch_steps();
const std::vector<LaunchTask>& launch_tasks();

// `build_tray` makes the tray icon and its menu (no tray without a window shell); its failure ends
// the program.
void setup_app(const SetupContext& ctx, const std::function<Status()>& build_tray = {});

// The stop steps of the services table, last service first. A service that was never built is
// skipped.
void stop_app_services(const ipc::AppHandle& app);

}  // namespace vam
