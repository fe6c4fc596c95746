#include "services/plugins/plugin_profiles.hpp"

#include <algorithm>

#include "database/profiles.hpp"

namespace vam::plugins {

[[nodiscard]] awaitable<Result<std::vector<Profile>>> read_plugin_profiles(std::shared_ptr<DbConn> db) {
    co_return co_await with_db(std::move(db),
                               [](database::Connection& c) { return database::get_all_profiles(c); });
}

const Profile* find_plugin_profile(const std::vector<Profile>& profiles, const std::string& uuid) {
    auto it =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.uuid == uuid; });
    return it == profiles.end() ? nullptr : &*it;
}

}  // namespace vam::plugins
