/*
 * Reads rows of `profiles` into Profile values over the caller's connection and writes single rows
 * back. The full reads share one column order, so the index numbers in the row readers depend on
 * the two select texts. The unsorted listing and the keyed finder fill in a missing tracking id
 * once their query is done, while the sorted listing and the sorted walk fail on such a row. CPU
 * cores are kept as comma-separated text, which one function here writes and another parses. Rows
 * for counting installs can be reused from a memo until the table's change stamp moves.
 */
#include "database/profiles.hpp"

#include <limits>
#include <random>

#include "database/change_stamps.hpp"
#include "database/numbers.hpp"
#include "database/profile_keys.hpp"
#include "database/rows.hpp"
#include "logging/log.hpp"

namespace vam::database {

namespace {

// The readers go by position: uuid is 0, tracking_id 3, process_priority 5.
// KeyedProfileFinder::open appends its WHERE clause to this text, so nothing may follow the table
// name here.
constexpr const char* kSelectProfiles =
    "SELECT uuid, name, install_path, tracking_id, cpu_affinity_cores, process_priority FROM profiles";
constexpr const char* kSelectProfilesSorted =
    "SELECT uuid, name, install_path, tracking_id, cpu_affinity_cores, process_priority FROM profiles "
    "ORDER BY name";

// An optional text column that holds something other than text reads as absent.
std::optional<std::string> lenient_text(const Statement& st, int i) {
    auto v = st.get_opt_text(i);
    return v.ok() ? std::move(v).value() : std::nullopt;
}

// Leaves out column 3, the tracking id, because the callers treat a NULL there differently. On an
// error `p` stays partly filled and must be dropped.
Status read_common(const Statement& st, Profile& p) {
    VAM_TRY(p.uuid, st.get_text(0));
    VAM_TRY(p.name, st.get_text(1));
    VAM_TRY(p.install_path, st.get_text(2));
    p.cpu_affinity_cores = lenient_text(st, 4);
    p.process_priority = lenient_text(st, 5);
    return {};
}

// Stores a new tracking id for a row that has none. Another connection may have stored one first;
// its id then wins, so every reader agrees on one id.
std::string assign_tracking_id(Connection& conn, const std::string& uuid) {
    std::string id = new_tracking_id();
    // The IS NULL test and the write are one statement, so an id stored by another connection in
    // the meantime is not overwritten.
    auto changed = conn.execute(
        "UPDATE profiles SET tracking_id = ?1 WHERE uuid = ?2 AND tracking_id IS NULL", id, uuid);
    if (!changed.ok()) {
        // A failed write does not fail the read: the caller gets an id that is not in the table,
        // and a later read will make a different one.
        VAM_LOG_WARN("database::profiles", "[PROFILE] Failed to store a tracking id for {}: {}", uuid,
                     changed.error());
        return id;
    }
    if (*changed > 0) return id;
    // No row changed, so either another id is already there or the row is gone. The stored id is
    // read back; if that gives nothing, the new, unstored id is returned.
    if (auto st = conn.prepare("SELECT tracking_id FROM profiles WHERE uuid = ?1"); st.ok()) {
        st->bind_all(uuid);
        if (st->step().value_or(false))
            if (auto stored = st->get_text(0); stored.ok()) return std::move(stored).value();
    }
    return id;
}

// Reads column 0, so it fits only a query that selects the cores first.
Result<std::vector<std::uint32_t>> read_cores_column(Statement& st) {
    if (st.is_null(0)) return std::vector<std::uint32_t>{};
    VAM_TRY(std::string text, st.get_text(0));
    return parse_cpu_affinity_cores(text);
}

// The result points into the caller's text and lives no longer than it. Text of nothing but white
// space gives an empty view.
std::string_view trim(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::string new_tracking_id() {
    // Each thread seeds its own generator once, on its first call, so calls from several threads
    // need no lock.
    static thread_local std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t r = rng();
        // Takes each random number lowest byte first; two 64-bit numbers fill the 16 bytes.
        for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x4B, so the 13th digit of
    // the text is always "4".
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF, so the 17th
    // digit is 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

Result<std::vector<Profile>> get_all_profiles(Connection& conn) {
    std::vector<Profile> out;
    // Positions rather than pointers, since a growing `out` may move its elements.
    std::vector<std::size_t> missing_ids;
    {
        VAM_TRY(Statement st, conn.prepare(kSelectProfiles));
        while (true) {
            VAM_TRY(bool row, st.step());
            if (!row) break;
            Profile p;
            VAM_TRY_VOID(read_common(st, p));
            if (st.is_null(3)) {
                // The row is not in `out` yet, so the current size is the position it is about to
                // get.
                missing_ids.push_back(out.size());
            } else {
                VAM_TRY(p.tracking_id, st.get_text(3));
            }
            out.push_back(std::move(p));
        }
    }
    // The ids are written only after the query has finished, never while it walks the table.
    for (std::size_t i : missing_ids) out[i].tracking_id = assign_tracking_id(conn, out[i].uuid);
    return out;
}

// One unreadable uuid or name fails the whole call, so a returned map is never partial.
Result<std::unordered_map<std::string, std::string>> profile_names(Connection& conn) {
    VAM_TRY(Statement st, conn.prepare("SELECT uuid, name FROM profiles"));
    std::unordered_map<std::string, std::string> out;
    while (true) {
        VAM_TRY(bool row, st.step());
        if (!row) break;
        VAM_TRY(auto uuid, st.get_text(0));
        VAM_TRY(auto name, st.get_text(1));
        out.emplace(std::move(uuid), std::move(name));
    }
    return out;
}

Result<std::vector<Profile>> list_profiles_sorted(Connection& conn) {
    auto st = conn.prepare(kSelectProfilesSorted);
    if (!st.ok()) return err("Failed to prepare statement: " + st.error());
    auto rows = read_rows(*st, [](const Statement& st) -> Result<Profile> {
        Profile p;
        VAM_TRY_VOID(read_common(st, p));
        VAM_TRY(p.tracking_id, st.get_text(3));
        return p;
    });
    if (!rows.ok()) return err("Failed to process profile: " + rows.error());
    return rows;
}

// When a later row fails, the rows before it have already been handed to `visit`, so a caller that
// collects them must discard them on an error.
Result<std::size_t> visit_profiles_sorted(Connection& conn,
                                          const std::function<void(const ProfilePlaceView&)>& visit) {
    auto st = conn.prepare(kSelectProfilesSorted);
    if (!st.ok()) return err("Failed to prepare statement: " + st.error());
    std::size_t rows = 0;
    while (true) {
        auto row = st->step();
        if (!row.ok()) return err("Failed to process profile: " + row.error());
        if (!*row) return rows;
        // The same columns refuse a row, in the same order; the process options never do.
        std::string_view text[4];
        // Column 3, the tracking id, is read only so that a row without one is refused; `visit`
        // does not receive it.
        for (int i = 0; i < 4; ++i) {
            auto v = st->get_text_view(i);
            if (!v.ok()) return err("Failed to process profile: " + v.error());
            text[i] = *v;
        }
        visit(ProfilePlaceView{text[0], text[1], text[2]});
        ++rows;
    }
}

// Goes through the full listing, so it may store missing tracking ids for other rows too, and one
// unreadable row makes an existing profile come back as none.
std::optional<Profile> find_profile_by_uuid(Connection& conn, const std::string& uuid) {
    auto all = get_all_profiles(conn);
    if (!all.ok()) return std::nullopt;
    for (auto& p : *all)
        if (p.uuid == uuid) return std::move(p);
    return std::nullopt;
}

Result<KeyedProfileFinder> KeyedProfileFinder::open(Connection& conn, ProfileKey key) {
    const char* where = key == ProfileKey::Uuid ? " WHERE uuid = ?1" : " WHERE tracking_id = ?1";
    // If several rows match, the one with the lowest rowid is returned.
    VAM_TRY(Statement st, conn.prepare(std::string(kSelectProfiles) + where + " ORDER BY rowid LIMIT 1"));
    return KeyedProfileFinder(conn, std::move(st));
}

// Can be called again and again on one prepared statement. The connection must outlive the finder,
// because storing a missing id uses it here.
Result<std::optional<Profile>> KeyedProfileFinder::find(const std::string& value) {
    std::optional<Profile> found;
    bool missing_id = false;
    {
        // Done with the row before a missing tracking id is stored.
        struct Reset {
            Statement& st;
            // Runs on the early returns as well, so a lookup that fails or finds nothing still
            // leaves the statement ready for the next value.
            ~Reset() { st.reset(); }
        } reset{st_};
        st_.bind_all(value);
        VAM_TRY(bool row, st_.step());
        if (!row) return found;
        Profile p;
        VAM_TRY_VOID(read_common(st_, p));
        // Remembered in a flag because the column can no longer be asked once the statement is
        // reset.
        missing_id = st_.is_null(3);
        if (!missing_id) {
            VAM_TRY(p.tracking_id, st_.get_text(3));
        }
        found = std::move(p);
    }
    if (missing_id) found->tracking_id = assign_tracking_id(*conn_, found->uuid);
    return found;
}

// Prepares a statement for a single lookup; for many values, open one finder and reuse it.
Result<std::optional<Profile>> find_profile_keyed(Connection& conn, ProfileKey key,
                                                  const std::string& value) {
    VAM_TRY(KeyedProfileFinder finder, KeyedProfileFinder::open(conn, key));
    return finder.find(value);
}

std::string get_profile_name(Connection& conn, const std::string& uuid) {
    auto p = find_profile_by_uuid(conn, uuid);
    return p ? p->name : "Unknown";
}

Result<std::optional<std::string>> get_profile_install_path(Connection& conn, const std::string& uuid) {
    return query_first_row(
        conn, "SELECT install_path FROM profiles WHERE uuid = ?1",
        [](const Statement& st) { return st.get_text(0); }, uuid);
}

Result<bool> profile_exists(Connection& conn, const std::string& uuid) {
    VAM_TRY(Statement st, conn.prepare("SELECT COUNT(*) FROM profiles WHERE uuid = ?1"));
    st.bind_all(uuid);
    // COUNT(*) gives exactly one row even when nothing matches, so a missing row here is an error
    // and not a "no".
    VAM_TRY_VOID(st.step_row());
    VAM_TRY(std::int64_t count, st.get_i64(0));
    return count > 0;
}

Status insert_profile_row(Connection& conn, const Profile& p) {
    auto r = conn.execute(
        "INSERT INTO profiles (uuid, name, install_path, tracking_id, cpu_affinity_cores, "
        "process_priority) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        p.uuid, p.name, p.install_path, p.tracking_id, p.cpu_affinity_cores, p.process_priority);
    if (!r.ok()) return err("Failed to insert profile: " + r.error());
    return {};
}

Status delete_profile_row(Connection& conn, const std::string& uuid) {
    auto r = conn.execute("DELETE FROM profiles WHERE uuid = ?1", uuid);
    if (!r.ok()) return err("Failed to delete profile: " + r.error());
    return {};
}

// Leaves the two process options alone; they have their own setters, so saving a Profile read
// earlier does not undo a change to them. An unknown uuid changes nothing and still succeeds.
Status update_profile_row(Connection& conn, const Profile& profile) {
    auto r =
        conn.execute("UPDATE profiles SET name = ?1, install_path = ?2, tracking_id = ?3 WHERE uuid = ?4",
                     profile.name, profile.install_path, profile.tracking_id, profile.uuid);
    if (!r.ok()) return err("Failed to update profile: " + r.error());
    return {};
}

// No priority stores NULL. The text is written as given, without a check against known values.
Status set_process_priority(Connection& conn, const std::string& uuid,
                            const std::optional<std::string>& priority) {
    if (priority) {
        auto r = conn.execute("UPDATE profiles SET process_priority = ?1 WHERE uuid = ?2", *priority, uuid);
        if (!r.ok()) return err("Failed to update process priority: " + r.error());
        return {};
    }
    auto r = conn.execute("UPDATE profiles SET process_priority = NULL WHERE uuid = ?1", uuid);
    if (!r.ok()) return err("Failed to clear process priority: " + r.error());
    return {};
}

Status set_cpu_affinity_cores(Connection& conn, const std::string& uuid,
                              const std::optional<std::vector<std::uint32_t>>& cores) {
    if (cores && !cores->empty()) {
        std::string text;
        for (std::uint32_t c : *cores) {
            // The text is empty only before the first core, so {0, 2, 5} becomes "0,2,5" with no
            // comma at either end.
            if (!text.empty()) text += ',';
            text += std::to_string(c);
        }
        auto r = conn.execute("UPDATE profiles SET cpu_affinity_cores = ?1 WHERE uuid = ?2", text, uuid);
        if (!r.ok()) return err("Failed to update cpu affinity: " + r.error());
        return {};
    }
    auto r = conn.execute("UPDATE profiles SET cpu_affinity_cores = NULL WHERE uuid = ?1", uuid);
    if (!r.ok()) return err("Failed to clear cpu affinity: " + r.error());
    return {};
}

Result<std::optional<std::string>> get_process_priority_by_tracking_id(Connection& conn,
                                                                       const std::string& tracking_id) {
    VAM_TRY(Statement st, conn.prepare("SELECT process_priority FROM profiles WHERE tracking_id = ?1"));
    st.bind_all(tracking_id);
    VAM_TRY(bool row, st.step());
    // An unknown tracking id and a NULL priority both come back as none.
    if (!row) return std::optional<std::string>{};
    return st.get_opt_text(0);
}

Result<std::optional<std::vector<std::uint32_t>>> get_cpu_affinity_by_tracking_id(
    Connection& conn, const std::string& tracking_id) {
    using Out = std::optional<std::vector<std::uint32_t>>;
    VAM_TRY(Statement st, conn.prepare("SELECT cpu_affinity_cores FROM profiles WHERE tracking_id = ?1"));
    st.bind_all(tracking_id);
    VAM_TRY(bool row, st.step());
    // None means no row or NULL. A column holding only blanks or commas gives an empty list
    // instead.
    if (!row || st.is_null(0)) return Out{};
    VAM_TRY(auto cores, read_cores_column(st));
    return Out(std::move(cores));
}

Result<std::vector<std::uint32_t>> parse_cpu_affinity_cores(std::string_view text) {
    std::vector<std::uint32_t> out;
    text = trim(text);
    if (text.empty()) return out;
    while (true) {
        const auto comma = text.find(',');
        // Without a comma, `comma` is npos and substr takes all the remaining text, which is the
        // last piece.
        const std::string_view piece = trim(text.substr(0, comma));
        if (!piece.empty()) {
            // The limit makes the cast below lossless: 4294967295 is accepted, 4294967296 is
            // reported as too large.
            auto n = parse_unsigned_decimal(piece, std::numeric_limits<std::uint32_t>::max());
            if (!n.value)
                return err("Invalid core index '" + std::string(piece) + "': " +
                           (n.error == NumberError::TooLarge ? "number too large to fit in target type"
                                                             : "invalid digit found in string"));
            out.push_back(static_cast<std::uint32_t>(*n.value));
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last piece forever.
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

Result<bool> refresh_profile_installs(Connection& conn, ProfileInstallsMemo& memo) {
    // The stamp before the rows: a write between the two leaves the rows newer than the stamp.
    VAM_TRY(const std::optional<std::int64_t> stamp, read_change_stamp(conn, "profiles"));
    if (memo.read && stamp && memo.stamp == stamp) return false;
    // COALESCE turns NULL into an empty string, so get_text does not refuse the row.
    VAM_TRY(Statement st,
            conn.prepare_kept("SELECT COALESCE(tracking_id, ''), COALESCE(install_path, '') FROM profiles"));
    // Collected apart from the memo, so an error halfway leaves its old rows and stamp together.
    std::vector<ProfileInstall> rows;
    for (;;) {
        VAM_TRY(const bool row, st.step());
        if (!row) break;
        VAM_TRY(std::string tracking_id, st.get_text(0));
        VAM_TRY(std::string install_path, st.get_text(1));
        rows.push_back({std::move(tracking_id), std::move(install_path)});
    }
    memo.rows = std::move(rows);
    memo.stamp = stamp;
    // Without a stamp a change could not be noticed, so the memo stays unread and the next call
    // reads again.
    memo.read = stamp.has_value();
    return true;
}

}  // namespace vam::database
