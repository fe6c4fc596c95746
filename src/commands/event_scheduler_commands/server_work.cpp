#include "commands/cmdline_commands/support.hpp"
#include "commands/event_scheduler_commands/support.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"

namespace vam::commands {

namespace {

class CommandLayerEventWork : public EventServerWork {
  public:
    explicit CommandLayerEventWork(ipc::AppHandle app) : app_(std::move(app)) {}

    Status add_mod_ids(const std::string& install_path, const std::vector<std::string>& mod_ids) override {
        return add_mod_ids_to_cmdline(install_path, mod_ids);
    }
    Status remove_mod_ids(const std::string& install_path, const std::vector<std::string>& mod_ids) override {
        return remove_mod_ids_from_cmdline(install_path, mod_ids);
    }
    Result<std::vector<server_management::ShutdownSession>> active_shutdown_sessions() override {
        return server_management::get_active_shutdown_sessions_impl(app_);
    }
    [[nodiscard]] awaitable<Result<std::string>> begin_shutdown(std::string profile_uuid, std::string reason,
                                                                bool restart_on_complete) override {
        auto db = app_.state->try_get<DbConn>();
        if (!db) co_return err("Database connection not available");
        // The update check keeps its default: off.
        co_return co_await server_management::start_graceful_shutdown_logged(
            app_, std::move(db), std::move(profile_uuid), std::move(reason), restart_on_complete, false);
    }

  private:
    ipc::AppHandle app_;
};

}  // namespace

std::shared_ptr<EventSchedulerService> make_event_scheduler_service(
    ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager, MarkerManager markers) {
    auto work = std::make_shared<CommandLayerEventWork>(app);
    return std::make_shared<EventSchedulerService>(std::move(app), std::move(db_manager), std::move(markers),
                                                   std::move(work));
}

}  // namespace vam::commands
