#pragma once
// Long work that no command declares registers itself here: a service's (the auto-update, the
// automated backup, the wipe), and a command's whose owners only its handler knows. And what the
// end of the program does with the work under way. The registry itself is ipc/long_work.hpp, where
// the router holds the work of the commands the catalogue declares as long work.
#include <chrono>
#include <string>
#include <vector>

#include "ipc/long_work.hpp"

namespace vam {

// Registers a piece of work of a profile (by uuid) for as long as the guard lives.
LongWorkRegistry::Guard track_profile_work(const ipc::AppHandle& app, LongWorkKind kind,
                                           std::string profile_uuid, std::string label);
// One piece for each profile work of one run reaches (a plugin installed on several servers).
std::vector<LongWorkRegistry::Guard> track_profiles_work(const ipc::AppHandle& app, LongWorkKind kind,
                                                         const std::vector<std::string>& profile_uuids,
                                                         const std::string& label);
// Finishes the pieces of such a run whose profile has a successful record among `results` (records
// with `profile_uuid` and `success`).
template <class Results>
void finish_succeeded_profiles(const std::vector<LongWorkRegistry::Guard>& work,
                               const std::vector<std::string>& profile_uuids, const Results& results) {
    for (std::size_t i = 0; i < work.size() && i < profile_uuids.size(); ++i)
        for (const auto& r : results)
            if (r.profile_uuid == profile_uuids[i] && r.success) {
                (void)work[i].finish();
                break;
            }
}
// The same for work known by the folder it works in; the profile with that install path, if any,
// is found when the work is listed or recorded.
LongWorkRegistry::Guard track_folder_work(const ipc::AppHandle& app, LongWorkKind kind,
                                          std::string install_path, std::string label);

// What the end does with the long work under way, once it has begun and has ended the tools the work
// runs: each piece gets until `finish_by` to reach its outcome while the program still runs (so what
// finishes writes its outcome and answers its call); the rest is cut, recorded as interrupted with
// the end's reason and logged, and gets until `stop_by` to stop. Installations, verifications and
// updates are not waited for. How many pieces were recorded.
std::size_t end_long_work(const ipc::AppHandle& app, std::chrono::steady_clock::time_point finish_by,
                          std::chrono::steady_clock::time_point stop_by);

// Records these pieces as interrupted, with the end's reason, and logs each. How many were recorded.
std::size_t record_interrupted_work(const ipc::AppHandle& app, const std::vector<RunningWork>& cut);

}  // namespace vam
