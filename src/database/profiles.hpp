#pragma once
// The rows of `profiles`: listing and finding servers, updating a row, and the two per-server
// process options (CPU cores and priority). Each operation runs on a connection the caller lends
// and holds locked. DbConn, the shared command connection, is declared with it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/db_conn.hpp"
#include "database/sqlite.hpp"
#include "model/profile.hpp"

namespace vam::database {

// Every profile, in the database's order. A row without a tracking id gets one, stored at once, so
// the same id identifies the server's process from then on.
Result<std::vector<Profile>> get_all_profiles(Connection& conn);
// Ordered by name; a row without a tracking id fails the call ("Failed to process profile: ...").
Result<std::vector<Profile>> list_profiles_sorted(Connection& conn);
// Where a profile is, as a row of the walk below holds it until the next row.
struct ProfilePlaceView {
    std::string_view uuid;
    std::string_view name;
    std::string_view install_path;
};
// The rows of `list_profiles_sorted` in its order, refused as it refuses them (with its failures),
// each handed to `visit` without a copy; the number of rows.
Result<std::size_t> visit_profiles_sorted(Connection& conn,
                                          const std::function<void(const ProfilePlaceView&)>& visit);
// Exact, case-sensitive UUID match; none also when the listing fails.
std::optional<Profile> find_profile_by_uuid(Connection& conn, const std::string& uuid);
// Every profile's name by its uuid: what a list of other rows shows beside each row's profile.
Result<std::unordered_map<std::string, std::string>> profile_names(Connection& conn);
// The profile's name, or "Unknown".
std::string get_profile_name(Connection& conn, const std::string& uuid);
// Whether a row has exactly this uuid.
Result<bool> profile_exists(Connection& conn, const std::string& uuid);
// The install_path of the profile with that uuid; none when there is no such row.
Result<std::optional<std::string>> get_profile_install_path(Connection& conn, const std::string& uuid);
// Stores uuid, name, install path, tracking id and the two process options; failure: "Failed to
// insert profile: " + error.
Status insert_profile_row(Connection& conn, const Profile& profile);
// Writes name, install path and tracking id; failure: "Failed to update profile: " + error.
Status update_profile_row(Connection& conn, const Profile& profile);
// Deletes the row (the rows that reference it go with it); failure: "Failed to delete profile: " +
// error. An unknown uuid deletes nothing and is no failure.
Status delete_profile_row(Connection& conn, const std::string& uuid);

Status set_process_priority(Connection& conn, const std::string& uuid,
                            const std::optional<std::string>& priority);
// The cores joined by "," in the given order; none or an empty list stores NULL.
Status set_cpu_affinity_cores(Connection& conn, const std::string& uuid,
                              const std::optional<std::vector<std::uint32_t>>& cores);
Result<std::optional<std::string>> get_process_priority_by_tracking_id(Connection& conn,
                                                                       const std::string& tracking_id);
Result<std::optional<std::vector<std::uint32_t>>> get_cpu_affinity_by_tracking_id(
    Connection& conn, const std::string& tracking_id);
// "1, 2,,3" gives 1, 2, 3; "Invalid core index '<piece>': <reason>" for a piece that is not a u32.
Result<std::vector<std::uint32_t>> parse_cpu_affinity_cores(std::string_view text);

// What a count of installed servers needs of each profile, kept between counts under the profiles
// table's change stamp (see change_stamps.hpp): while the stamp stays, nothing is read again.
struct ProfileInstall {
    std::string tracking_id;   // empty when NULL
    std::string install_path;  // empty when NULL
};
struct ProfileInstallsMemo {
    std::optional<std::int64_t> stamp;
    bool read = false;
    std::vector<ProfileInstall> rows;
};
// Renews `memo.rows` when the stamp moved (or the table has none); true when the rows were read.
Result<bool> refresh_profile_installs(Connection& conn, ProfileInstallsMemo& memo);

// 32 lowercase hexadecimal digits of a new random version-4 UUID.
std::string new_tracking_id();

}  // namespace vam::database
