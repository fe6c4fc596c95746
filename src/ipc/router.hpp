#pragma once
// The one door from the pages into the back end: finds a command by its exact name, takes its
// parameters and runs its handler, async commands as detached tasks and sync ones in place. A task
// handler takes its first steps, up to its first wait, on the calling thread. A command the catalogue
// declares as long work is listed as such while its handler runs.
#include <functional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"

namespace vam::ipc {

// Takes the one reply of a call. Async commands call it from a runtime worker or a blocking-pool
// thread, or from the caller's thread before dispatch_command returns when the task answers before
// it first waits.
using ReplyHandle = std::function<void(Reply)>;

// True when `inv.command` names a command of `table`: the reply has been sent (sync) or will be
// sent by the command's task (async). False for any other name: nothing is replied and the caller
// answers with command_not_found(). A failure escaping a handler is answered with
// "Command <name> failed: <cause>" and logged; the process keeps running.
bool dispatch_command(Invocation inv, ReplyHandle reply, const CommandTable& table);

// "Command <name> not found", the name exactly as it was called.
std::string command_not_found(std::string_view name);

}  // namespace vam::ipc
