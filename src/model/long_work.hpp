#pragma once
// Long work that an end of the program cut short (an installation, a verification, a backup, ...):
// recorded when the program ends while it runs, and shown on the profile's card after the next start
// until the operator dismisses it or the same kind of work on that server succeeds.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// What a piece of long work does; the records store, and the pages key their texts by, its name.
enum class LongWorkKind {
    Install,
    Verify,
    Update,
    SteamCmdInstall,
    FrameworkInstall,
    PluginInstall,
    Backup,
    Restore,
    Copy,
    Sync,
    Wipe,
};

struct InterruptedWork {
    std::int64_t id = 0;
    // What ran; none when the stored kind is one this program does not know (a record written by
    // another version of it), which is still shown, with its label and reason.
    std::optional<LongWorkKind> kind;
    // None for work of no one profile (SteamCMD's own installation).
    std::optional<std::string> profile_uuid;
    // In the operator's words, as the restart's question named it: "the server installation".
    std::string label;
    // Why it ended: "The Server Manager restarted", ...
    std::string reason;
    // Unix seconds.
    std::int64_t started_at = 0;
    std::int64_t interrupted_at = 0;
    bool operator==(const InterruptedWork&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::LongWorkKind, "install", "verify", "update", "steamcmd_install", "framework_install",
         "plugin_install", "backup", "restore", "copy", "sync", "wipe");
VAM_RECORD(vam::InterruptedWork, "InterruptedWork", VAM_FIELD(id), VAM_FIELD(kind), VAM_FIELD(profile_uuid),
           VAM_FIELD(label), VAM_FIELD(reason), VAM_FIELD(started_at), VAM_FIELD(interrupted_at));

// The records of this file; their codecs are compiled once, in long_work.cpp.
// clang-format off
#define VAM_LONG_WORK_RECORDS(X) \
    X(vam::InterruptedWork)
// clang-format on
VAM_LONG_WORK_RECORDS(VAM_RECORD_EXTERN)
#define VAM_LONG_WORK_ENUMS(X) X(vam::LongWorkKind)
VAM_LONG_WORK_ENUMS(VAM_ENUM_EXTERN)
