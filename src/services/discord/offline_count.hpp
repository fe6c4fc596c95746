#pragma once
// The count of installed servers that are offline or have no status, which the verify prompt shows,
// kept between clicks: the profiles' install paths under the table's change stamp, each
// installation's look (whether its executable exists) with the status entry its server had then,
// and the count with the status service's generation. A click while nothing moved reads one stamp
// and no file. New or changed profiles, a status written (an update, a verification and a start all
// write one) or a look older than kInstallationLookAge have the installations concerned looked at
// again; the age bounds what a change made outside the program (files copied or removed by hand)
// takes to show.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "database/profiles.hpp"
#include "ipc/command.hpp"
#include "model/server_status.hpp"

namespace vam {
class ServerStatusService;
}

namespace vam::discord {

inline constexpr std::chrono::seconds kInstallationLookAge{10};

using LookClock = std::chrono::steady_clock;

struct InstallationLook {
    bool installed = false;
    // The server's status entry when it was looked at (none: it had no entry).
    std::optional<std::pair<ServerStatus, std::uint64_t>> status_entry;
    LookClock::time_point looked_at;
};

struct OfflineCountMemo {
    database::ProfileInstallsMemo profiles;
    std::unordered_map<std::string, InstallationLook> looks;  // by install path
    std::optional<std::uint32_t> count;
    std::uint64_t generation = 0;  // the status service's, when the count was made
    LookClock::time_point counted_at;
};

// What a count still has to look at: the statuses it counted with and the installations whose look
// is missing or out of date (at least one).
struct InstallationsToLook {
    std::uint64_t generation = 0;
    std::map<std::string, ServerStatusInfo> statuses;
    std::vector<std::string> paths;
};

// The count when the memo holds it or every look it needs is current (the memo then keeps it);
// else what must be looked at. `rows_renewed`: the profiles were read again just now.
std::variant<std::uint32_t, InstallationsToLook> plan_offline_count(OfflineCountMemo& memo, bool rows_renewed,
                                                                    const ServerStatusService* status,
                                                                    LookClock::time_point now);
// The looks of `plan.paths` (`installed[i]` for `paths[i]`) taken into the memo, and the count made.
std::uint32_t finish_offline_count(OfflineCountMemo& memo, const InstallationsToLook& plan,
                                   const std::vector<bool>& installed, LookClock::time_point now);

// The memo's count when it holds, without waiting on anything but the read connection's stamp;
// none when installations must be looked at first (count_offline_installed_servers of handler.hpp
// does that, and keeps the count).
[[nodiscard]] awaitable<Result<std::optional<std::uint32_t>>> known_offline_installed_count(
    ipc::AppHandle app);

}  // namespace vam::discord
