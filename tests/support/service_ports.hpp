#pragma once
// Stand-ins for the server control the services reach through services/server_control.hpp, each
// answering through a function the test sets.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/server_control.hpp"

namespace vam::testing {

// The start path and the countdown: a start runs `start` (success when unset), a countdown runs
// `countdown` (nothing when unset); a cancel succeeds; the clock is the steady clock.
struct StandInServerControl : ServerStarter, ShutdownCountdown {
    std::function<awaitable<Status>(std::string profile_uuid)> start;
    std::function<void()> countdown;

    [[nodiscard]] awaitable<Status> start_server(std::string profile_uuid) override {
        if (!start) co_return Status{};
        co_return co_await start(std::move(profile_uuid));
    }
    [[nodiscard]] awaitable<Status> restart_server(std::string profile_uuid) override {
        co_return co_await start_server(std::move(profile_uuid));
    }
    void run_countdown(std::string, std::string, database::ServerShutdownSettings) override {
        if (countdown) countdown();
    }
    [[nodiscard]] awaitable<Status> cancel_shutdown(std::string, std::optional<std::string>) override {
        co_return Status{};
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

// Launch options naming `map` and no mod arguments.
struct StandInLaunchOptions : LaunchOptionsFile {
    std::optional<std::string> map;
    explicit StandInLaunchOptions(std::optional<std::string> m = {}) : map(std::move(m)) {}
    Result<std::vector<auto_update::ModListArgument>> mod_lists(const std::string&) override {
        return std::vector<auto_update::ModListArgument>{};
    }
    Result<std::optional<std::string>> map_name(const std::string&) override { return map; }
};

struct StandInOnlinePlayers : OnlinePlayers {
    std::function<awaitable<Result<ipc::RconManagerResponse<>>>()> players;
    explicit StandInOnlinePlayers(std::function<awaitable<Result<ipc::RconManagerResponse<>>>()> p)
        : players(std::move(p)) {}
    [[nodiscard]] awaitable<Result<ipc::RconManagerResponse<>>> detailed_players() override {
        co_return co_await players();
    }
};

struct StandInStartupCommands : ServerStartupCommands {
    std::function<awaitable<Status>(std::string profile_uuid)> run;
    explicit StandInStartupCommands(std::function<awaitable<Status>(std::string)> r) : run(std::move(r)) {}
    [[nodiscard]] awaitable<Status> handle_server_startup(std::string profile_uuid) override {
        co_return co_await run(std::move(profile_uuid));
    }
};

}  // namespace vam::testing
