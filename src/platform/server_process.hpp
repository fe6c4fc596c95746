#pragma once
// The operating system's part in running a game server: launching the installation's run.cmd,
// ending a process by force, and a process's priority class (its CPU cores are the affinity
// engine's, over platform/affinity_api.hpp).
//
// Windows runs run.cmd through "cmd /C". POSIX has no command interpreter for it, so the script's
// `start` line (window title, switches, executable, arguments) is read and the executable started
// directly, as `start` would: in the working folder, detached in a session of its own (it outlives
// the manager), with the priority and CPU affinity that the switches ask for, and without the
// manager's standard streams (on Windows the server gets a console of its own).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

enum class PriorityClass { Idle, BelowNormal, Normal, AboveNormal, High };

// "low", "belownormal" or "below normal", "abovenormal" or "above normal", "high", in any letter
// case; any other text (and "normal") is Normal.
PriorityClass priority_class_from_text(std::string_view text);
// The POSIX nice value standing in for a class: 19, 10, 0, -5, -10.
int nice_value(PriorityClass c);

// Gives every thread of the process the class. Raising a priority above normal needs privileges
// the manager may not have; that failure is reported like any other.
Status set_process_priority(std::uint32_t pid, PriorityClass c);

// ---- run.cmd

// What the `start` line of a launch script asks for.
struct LaunchLine {
    std::string title;
    PriorityClass priority = PriorityClass::Normal;
    std::optional<std::uint64_t> affinity_mask;  // the "/affinity" switch, hexadecimal in the file
    std::string program;
    std::vector<std::string> args;  // split as the program's runtime splits its command line
};

// The first `start` line of the script's text, after the batch reader's "%%" -> "%". Fails when
// there is none or it names no program.
Result<LaunchLine> read_launch_line(std::string_view script_text);
// A command line split the way Windows programs split theirs: blanks separate, double quotes group
// (and are dropped), backslashes escape only a following double quote.
std::vector<std::string> split_command_line(std::string_view text);

// Runs the script without waiting for it, with `working_dir` as working folder; the process id of
// what was started (the interpreter on Windows, the server itself on POSIX), or the system's error.
Result<std::uint32_t> launch_run_cmd(const std::filesystem::path& script,
                                     const std::filesystem::path& working_dir);

// ---- Ending a process

// The outcome of "taskkill /PID n /F" as its exit code: 0 killed, 128 no such process, 1 refused.
int force_kill_process(std::uint32_t pid);

}  // namespace vam::platform
