#pragma once
// The profile list as the plugin commands read it: once per command, with the database lock held
// only for the read.
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "model/profile.hpp"
#include "runtime/asio.hpp"
#include "services/setup_context.hpp"

namespace vam::plugins {

// Fails with the listing's error, or "Database lock error: " and the cause.
[[nodiscard]] awaitable<Result<std::vector<Profile>>> read_plugin_profiles(std::shared_ptr<DbConn> db);
// The profile whose UUID equals `uuid` exactly, or null.
const Profile* find_plugin_profile(const std::vector<Profile>& profiles, const std::string& uuid);

// Launch task: tidies every server's plugin folder of what plugin installs ended by a kill left.
[[nodiscard]] awaitable<void> remove_plugin_install_leftovers_at_launch(SetupContext ctx);

}  // namespace vam::plugins
