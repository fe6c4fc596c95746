#pragma once
// A module only the faulty catalogue lists: its reply is a record with a field of JSON built by hand,
// which no list of free JSON fields names.
#include "model/greetings.hpp"
#include "runtime/result.hpp"

namespace vam::commands::postcard_commands {

Result<Postcard> send_postcard();

}  // namespace vam::commands::postcard_commands
