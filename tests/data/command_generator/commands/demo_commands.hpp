#pragma once
// A module header as the command generator reads it: list_greetings is a command, wave_hand has no
// row, and greet_someone's row has no handler here.
#include <optional>
#include <string>
#include <vector>

namespace vam::commands::demo_commands {

struct Greeting {
    std::string text;
    std::string render() const;
};

inline constexpr const char* kDefaultGreeting = "hello";

Result<std::vector<std::string>> list_greetings();
Result<void> wave_hand(std::string to);

namespace detail {
std::string capitalise(std::string text);
}  // namespace detail

}  // namespace vam::commands::demo_commands
