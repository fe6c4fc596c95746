#pragma once
// The profiles a service pass walks, read through the shared connection, with the texts every such
// pass logs when it cannot: "Failed to acquire database lock: ..." or "Failed to list profiles: ...".
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "model/profile.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam {

[[nodiscard]] inline awaitable<Result<std::vector<Profile>>> list_pass_profiles(std::shared_ptr<DbConn> db) {
    co_return co_await with_db(
        std::move(db),
        [](database::Connection& c) -> Result<std::vector<Profile>> {
            auto listed = database::get_all_profiles(c);
            if (!listed.ok()) return err("Failed to list profiles: " + listed.error());
            return listed;
        },
        [](const std::string& cause) -> Result<std::vector<Profile>> {
            return err("Failed to acquire database lock: " + cause);
        });
}

}  // namespace vam
