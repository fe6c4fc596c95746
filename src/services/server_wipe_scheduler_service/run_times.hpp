#pragma once
// What a wipe leaves behind in memory and in its schedule: the profile's wipe-active mark, held for
// the length of one wipe, and the schedule's run times once a wipe is done.
#include <cstdint>
#include <string>

#include "database/sqlite.hpp"
#include "markers/server_state.hpp"
#include "model/server_wipe.hpp"
#include "runtime/result.hpp"

namespace vam::wipe_times {

// The profile in the wipe-active set for one wipe: a second wipe of it is refused meanwhile, the
// update service and crash detection leave it alone, and every way out of the wipe clears it.
class WipeMark {
  public:
    // "A wipe is already running for this server" while another wipe holds the profile.
    static Result<WipeMark> claim(const MarkerManager& markers, std::string profile_uuid);
    WipeMark(WipeMark&& other) noexcept;
    WipeMark& operator=(WipeMark&&) = delete;
    ~WipeMark() { release(); }
    void release();

  private:
    WipeMark(MarkerManager markers, std::string uuid)
        : markers_(std::move(markers)), uuid_(std::move(uuid)) {}
    MarkerManager markers_;
    std::string uuid_;
    bool held_ = true;
};

// The failure texts and log lines of a writer of run times.
struct RunTimeTexts {
    const char* last_run;
    const char* next_run;
    const char* disable;
    bool log = false;  // the scheduler's lines on each outcome
};
inline constexpr RunTimeTexts kRunTexts{"Failed to update last_run_at: ", "Failed to update next_run_at: ",
                                        "Failed to disable schedule: ", false};
inline constexpr RunTimeTexts kBookkeepingTexts{
    "Database error updating last_run_at: ", "Database error updating next_run_at: ",
    "Database error deactivating schedule: ", true};

// The last run `now`, and the next one worked out from `now` (a "one_time" schedule switched off
// instead). A next run that cannot be worked out leaves the stored one.
Status store_run_times(database::Connection& conn, const ServerWipeSchedule& schedule, std::int64_t now,
                       const RunTimeTexts& texts);

}  // namespace vam::wipe_times
