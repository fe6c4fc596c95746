#pragma once
// A module header as the command generator reads it: list_greetings is a command, wave_hand has no
// row in the faulty catalogue, and greet_someone's row has no handler here. The contract program
// of the sound catalogue compiles it.
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/greetings.hpp"
#include "runtime/result.hpp"

namespace vam::commands::demo_commands {

struct Greeting {
    std::string text;
    std::string render() const;
};

inline constexpr const char* kDefaultGreeting = "hello";

Result<std::vector<std::string>> list_greetings();
awaitable<Result<Wave>> wave_hand(std::string to, std::optional<std::int32_t> times, ipc::AppHandle app);
Result<Json> greeting_card(vam::Wave wave);

namespace detail {
std::string capitalise(std::string text);
}  // namespace detail

}  // namespace vam::commands::demo_commands
