// The startup queue: restarts that end at the same time start their servers one after another.
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/server_management/start.hpp"
#include "logging/log.hpp"

namespace vam::commands::automated_restarts_commands {

namespace {

constexpr const char* kAutomatedRestartsCommandsStartupQueueLog = "commands::automated_restarts_commands";

}  // namespace

void enqueue_server_start(const ipc::AppHandle& app, const std::string& profile_uuid) {
    VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                 "[STARTUP_QUEUE] Adding profile {} to startup queue", profile_uuid);
    auto state = scheduler_state_handle(app);
    bool start_processor = false;
    {
        auto queue = state->startup_queue.lock();
        if (!queue.ok()) {
            VAM_LOG_ERROR(kAutomatedRestartsCommandsStartupQueueLog,
                          "[STARTUP_QUEUE] Failed to acquire queue lock: {}", queue.error());
            return;
        }
        (*queue)->entries.push_back({profile_uuid});
        VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                     "[STARTUP_QUEUE] Profile {} added to queue (queue size: {})", profile_uuid,
                     (*queue)->entries.size());
        if ((*queue)->processor_running) {
            VAM_LOG_DEBUG(
                kAutomatedRestartsCommandsStartupQueueLog,
                "[STARTUP_QUEUE] Startup processor already running, server will be started when its "
                "turn comes");
        } else {
            (*queue)->processor_running = true;
            start_processor = true;
        }
    }
    if (!start_processor) return;
    VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                 "[STARTUP_QUEUE] Starting startup queue processor");
    spawn(run_startup_queue(app), "startup queue");
}

[[nodiscard]] awaitable<void> run_startup_queue(ipc::AppHandle app) {
    VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                 "[STARTUP_QUEUE] Startup queue processor started");
    auto state = scheduler_state_handle(app);
    const SchedulerTimings timings = scheduler_timings(app);
    for (;;) {
        std::string profile_uuid;
        {
            auto queue = state->startup_queue.lock();
            if (!queue.ok()) {
                VAM_LOG_ERROR(kAutomatedRestartsCommandsStartupQueueLog,
                              "[STARTUP_QUEUE] Failed to acquire queue lock in processor: {}", queue.error());
                break;
            }
            // Deciding to stop and clearing the flag under one lock: an entry added after this finds
            // the flag clear and starts a processor of its own.
            if ((*queue)->entries.empty()) {
                VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                             "[STARTUP_QUEUE] Startup queue empty, stopping processor");
                (*queue)->processor_running = false;
                break;
            }
            profile_uuid = std::move((*queue)->entries.front().profile_uuid);
            (*queue)->entries.pop_front();
        }
        VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                     "[STARTUP_QUEUE] Processing startup for profile: {}", profile_uuid);
        Status started;
        try {
            started = co_await server_management::start_server_logged(
                app, profile_uuid, server_management::start_objects_of(app));
        } catch (const std::exception& e) {
            started = err(e.what());
        }
        if (started.ok())
            VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                         "[STARTUP_QUEUE] Server started successfully for profile: {}", profile_uuid);
        else
            VAM_LOG_ERROR(kAutomatedRestartsCommandsStartupQueueLog,
                          "[STARTUP_QUEUE] Failed to start server for profile {}: {}", profile_uuid,
                          started.error());
        bool more = false;
        {
            auto queue = state->startup_queue.lock();
            if (!queue.ok()) break;
            more = !(*queue)->entries.empty();
        }
        if (more) {
            VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                         "[STARTUP_QUEUE] Waiting {} seconds before starting next server (stagger delay)",
                         std::chrono::duration_cast<std::chrono::seconds>(timings.stagger).count());
            co_await sleep_for(timings.stagger);
        }
    }
    VAM_LOG_INFO(kAutomatedRestartsCommandsStartupQueueLog,
                 "[STARTUP_QUEUE] Startup queue processor stopped");
}

}  // namespace vam::commands::automated_restarts_commands
