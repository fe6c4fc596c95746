#pragma once
// What the set-up hook (main/setup_app.hpp) hands to every service builder and launch task.
#include <memory>
#include <string>

#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "services/http_client.hpp"
#include "services/server_status_lookup.hpp"

namespace vam {

// What the hook hands to every service builder and launch task. Copies share every object.
struct SetupContext {
    ipc::AppHandle app;
    std::shared_ptr<database::DatabaseManager> db_manager;
    MarkerManager markers;
    std::shared_ptr<HttpClient> http_client;  // the second client, for the update service
    std::string database_path;

    // Registers an object under its type; a type registered twice ends the program.
    template <class T>
    void manage(std::shared_ptr<T> obj) const {
        app.state->manage(std::move(obj));
    }
    template <class T>
    std::shared_ptr<T> get() const {
        return app.state->get<T>();
    }

    // A database connection of the caller's own, on the application's database file. A busy file is
    // waited for; when it cannot be opened for another cause the program ends with `fatal_message`
    // and the cause.
    std::shared_ptr<DbConn> open_background_connection(const std::string& fatal_message) const;
};

// How the services read a server's status by tracking id: through the registered status service
// (none while there is no such service).
ServerStatusLookup server_status_lookup(const SetupContext& ctx);

}  // namespace vam
