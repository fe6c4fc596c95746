#include "model/result_bodies.hpp"

// The codecs of the records declared in result_bodies.hpp, compiled here only.
VAM_RESULT_BODY_RECORDS(VAM_RECORD_INSTANTIATE)

namespace vam {

Result<ipc::PlayerBackupStorageUsage> JsonCodec<ipc::PlayerBackupStorageUsage>::read(const Json& v) {
    if (!v.is_array()) return json_invalid_type(v, "a tuple of size 4");
    if (v.size() != 4)
        return err("invalid length " + std::to_string(v.size()) + ", expected a tuple of size 4");
    ipc::PlayerBackupStorageUsage u;
    VAM_TRY(u.player_eosid, from_json<std::string>(v[0]));
    VAM_TRY(u.player_name, from_json<std::string>(v[1]));
    VAM_TRY(u.total_size_bytes, from_json<std::int64_t>(v[2]));
    VAM_TRY(u.backup_count, from_json<std::int64_t>(v[3]));
    return u;
}

}  // namespace vam
