#pragma once
// Finding one profile row by a key column with one indexed query, for the paths that answer a click
// or a request about one server and must not walk every row to find it.
#include <optional>
#include <string>

#include "database/sqlite.hpp"
#include "model/profile.hpp"

namespace vam::database {

// The first row (in table order) whose column holds exactly the key; none when no row does. A row
// found by uuid that has no tracking id gets one, as get_all_profiles gives it.
enum class ProfileKey { Uuid, TrackingId };
Result<std::optional<Profile>> find_profile_keyed(Connection& conn, ProfileKey key, const std::string& value);

// The same lookup for many keys in one visit to the connection: the query is prepared once.
class KeyedProfileFinder {
  public:
    static Result<KeyedProfileFinder> open(Connection& conn, ProfileKey key);
    Result<std::optional<Profile>> find(const std::string& value);

  private:
    KeyedProfileFinder(Connection& conn, Statement st) : conn_(&conn), st_(std::move(st)) {}
    Connection* conn_;
    Statement st_;
};

}  // namespace vam::database
