#pragma once
// A second module header for the generator's shards: one command.
#include <cstdint>

#include "runtime/result.hpp"

namespace vam::commands::tally_commands {

Result<std::int64_t> count_waves();

}  // namespace vam::commands::tally_commands
