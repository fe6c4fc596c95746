#include "commands/interrupted_work_commands.hpp"

#include "database/interrupted_work.hpp"

namespace vam::commands::interrupted_work_commands {

[[nodiscard]] awaitable<Result<std::vector<InterruptedWork>>> get_interrupted_work(ipc::State<DbConn> db) {
    co_return co_await with_db(db.ptr,
                               [](database::Connection& c) { return database::list_interrupted_work(c); });
}

[[nodiscard]] awaitable<Status> dismiss_interrupted_work(std::int64_t id, ipc::State<DbConn> db) {
    co_return co_await with_db(
        db.ptr, [id](database::Connection& c) { return database::dismiss_interrupted_work(c, id); });
}

}  // namespace vam::commands::interrupted_work_commands
