#include "commands/eos_status_commands.hpp"

namespace vam::commands::eos_status_commands {

[[nodiscard]] awaitable<Result<Json>> get_eos_status(ipc::State<EosStatusService> service) {
    co_return detail::eos_status_json(co_await service->get_status());
}

[[nodiscard]] awaitable<Result<Json>> refresh_eos_status(ipc::State<EosStatusService> service) {
    co_return detail::eos_status_json(co_await service->fetch_status());
}

}  // namespace vam::commands::eos_status_commands
