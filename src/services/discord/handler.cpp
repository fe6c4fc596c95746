/*
 * Turns a click on a Discord component into an action: read_interaction parses the payload,
 * handle_interaction drops ids that the two id tables do not know, and pass_gate must let the
 * click through each permission row named by gate_rows before a step runs. The verdict comes from
 * judge_gate, which weighs the control's own row against the global role list. The handler reads
 * those rows, and profile names by uuid, through Coalesced objects, so that simultaneous clicks
 * share queries. The free check and lookup functions make their own reads without sharing.
 */
#include "services/discord/handler.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/discord.hpp"
#include "database/discord_permission_memo.hpp"
#include "database/profile_keys.hpp"
#include "logging/log.hpp"
#include "model/discord.hpp"
#include "runtime/coalesced.hpp"
#include "runtime/first_use.hpp"
#include "services/discord/panel.hpp"
#include "services/server_status_service.hpp"
#include "utils/locked.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordHandlerLog = "services::discord::handler";

constexpr std::string_view kDisabledButton = "This button has been disabled by the administrator.";
constexpr std::string_view kDisabledDropdown =
    "The server selection dropdown has been disabled by the administrator.";
constexpr std::string_view kDeniedButton = "You are not permitted to use this button.";
constexpr std::string_view kDeniedDropdown = "You are not permitted to use the server selection dropdown.";
constexpr std::string_view kProfileSelect = "profile_select";

std::optional<std::uint64_t> id_of(const Json& v) {
    if (v.is_string()) return parse_discord_id(v.get<std::string>());
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    return std::nullopt;
}

std::string text_of(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool id_list_blank(const std::optional<std::string>& s) {
    return !s || s->find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

bool holds_any(const std::vector<std::uint64_t>& have, const std::vector<std::uint64_t>& wanted) {
    for (auto id : have)
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) return true;
    return false;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Exact ids of the bulk controls and their dialogues, with their row ("" for none).
struct ExactId {
    std::string_view id;
    std::string_view row;
};
// Ids that share a row are allowed or refused together: a click on "bulk_stop" and the later
// "bulk_stop_safe_update" both ask the row "bulk_stop_safe". A new dialogue id needs an entry here
// or in kPrefixIds, or handle_interaction ignores it as unknown.
constexpr std::array kExactIds = {
    ExactId{"bulk_start", "bulk_start"},
    ExactId{"bulk_start_confirm", "bulk_start"},
    ExactId{"bulk_start_cancel", ""},
    ExactId{"bulk_stop_safe", "bulk_stop_safe"},
    ExactId{"bulk_stop", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_confirm", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_no_restart", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_restart", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_update", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_update_restart", "bulk_stop_safe"},
    ExactId{"bulk_stop_safe_cancel", ""},
    ExactId{"bulk_stop_graceful", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_confirm", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_no_restart", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_restart", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_update", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_update_restart", "bulk_stop_graceful"},
    ExactId{"bulk_stop_graceful_cancel", ""},
    ExactId{"bulk_kill", "bulk_kill"},
    ExactId{"bulk_kill_confirm", "bulk_kill"},
    ExactId{"bulk_kill_no_restart", "bulk_kill"},
    ExactId{"bulk_kill_restart", "bulk_kill"},
    ExactId{"bulk_kill_update", "bulk_kill"},
    ExactId{"bulk_kill_update_restart", "bulk_kill"},
    ExactId{"bulk_kill_cancel", ""},
    ExactId{"bulk_verify_update", "bulk_verify_update"},
    ExactId{"bulk_verify_update_confirm", "bulk_verify_update"},
    ExactId{"bulk_verify_update_cancel", ""},
    ExactId{"profile_select", "profile_select"},
    ExactId{"start_cancel", ""},
    ExactId{"verify_update_cancel", ""},
    ExactId{"cancel_shutdown_cancel", ""},
    ExactId{"stop_safe_cancel", ""},
    ExactId{"stop_graceful_cancel", ""},
    ExactId{"stop_kill_cancel", ""},
    ExactId{"refresh_panel", ""},
};

// Per-server steps: every one passes `profile_select`, and a step of a kind that has a bulk control
// passes that control's row too, so a restricted bulk kill cannot be had one server at a time.
struct PrefixId {
    // Holds the closing colon, and no prefix has another, so "stop:" does not match "stop_safe:x"
    // and no id matches two entries. The order of the table therefore does not matter.
    std::string_view prefix;
    std::string_view bulk_row;
};
constexpr std::array kPrefixIds = {
    PrefixId{"start_confirm:", "bulk_start"},
    PrefixId{"start_do:", "bulk_start"},
    PrefixId{"verify_update:", "bulk_verify_update"},
    PrefixId{"verify_update_confirm:", "bulk_verify_update"},
    PrefixId{"stop_safe_confirm:", "bulk_stop_safe"},
    PrefixId{"stop_safe_no_restart:", "bulk_stop_safe"},
    PrefixId{"stop_safe_restart:", "bulk_stop_safe"},
    PrefixId{"stop_safe_update:", "bulk_stop_safe"},
    PrefixId{"stop_safe_update_restart:", "bulk_stop_safe"},
    PrefixId{"stop_safe:", "bulk_stop_safe"},
    PrefixId{"stop:", "bulk_stop_safe"},
    PrefixId{"stop_no_restart:", "bulk_stop_safe"},
    PrefixId{"stop_restart:", "bulk_stop_safe"},
    PrefixId{"restart:", "bulk_stop_safe"},
    PrefixId{"stop_graceful_confirm:", "bulk_stop_graceful"},
    PrefixId{"stop_graceful_no_restart:", "bulk_stop_graceful"},
    PrefixId{"stop_graceful_restart:", "bulk_stop_graceful"},
    PrefixId{"stop_graceful_update:", "bulk_stop_graceful"},
    PrefixId{"stop_graceful_update_restart:", "bulk_stop_graceful"},
    PrefixId{"stop_graceful:", "bulk_stop_graceful"},
    PrefixId{"stop_kill_confirm:", "bulk_kill"},
    PrefixId{"stop_kill_no_restart:", "bulk_kill"},
    PrefixId{"stop_kill_restart:", "bulk_kill"},
    PrefixId{"stop_kill_update:", "bulk_kill"},
    PrefixId{"stop_kill_update_restart:", "bulk_kill"},
    PrefixId{"stop_kill:", "bulk_kill"},
    PrefixId{"cancel_shutdown:", ""},
    PrefixId{"cancel_shutdown_confirm:", ""},
};

const ExactId* exact_entry(std::string_view id) {
    for (const auto& e : kExactIds)
        if (e.id == id) return &e;
    return nullptr;
}

const PrefixId* prefix_entry(std::string_view id) {
    for (const auto& e : kPrefixIds)
        if (starts_with(id, e.prefix)) return &e;
    return nullptr;
}

// One keyed query under the shared connection's lock: pick sees the matching profile, or none when
// no row matches or the query fails.
template <class F>
[[nodiscard]] auto read_profile(ipc::AppHandle app, database::ProfileKey key, std::string value, F pick)
    -> awaitable<Result<std::invoke_result_t<F, const Profile*>>> {
    using R = std::invoke_result_t<F, const Profile*>;
    // With no database registered the answer is that of an unmatched key, not an error.
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return pick(nullptr);
    co_return co_await with_db(
        db,
        [key, value = std::move(value), pick](database::Connection& c) -> Result<R> {
            // A failed query is folded into "no such profile" rather than returned as an error.
            // The pointer given to pick leads into `found`, which dies on return, so pick must
            // give back copies.
            auto found = database::find_profile_keyed(c, key, value);
            return pick(found.ok() && *found ? &**found : nullptr);
        },
        [](const std::string& cause) -> Result<R> { return err("Failed to acquire read lock: " + cause); });
}

}  // namespace

// Gives none unless the payload is an object with a readable id and a non-empty token, which every
// first reply is addressed by. The other fields are optional: one that is missing or of the wrong
// type is left empty, 0 or at its default, so a single odd field does not lose the click.
std::optional<Interaction> read_interaction(const Json& d) {
    if (!d.is_object()) return std::nullopt;
    Interaction in;
    if (auto t = d.find("type"); t != d.end() && t->is_number_integer()) in.type = t->get<int>();
    auto id = d.contains("id") ? id_of(d["id"]) : std::nullopt;
    in.token = text_of(d, "token");
    if (!id || in.token.empty()) return std::nullopt;
    in.id = *id;
    if (d.contains("application_id")) in.application_id = id_of(d["application_id"]).value_or(0);
    if (auto data = d.find("data"); data != d.end() && data->is_object()) {
        in.custom_id = text_of(*data, "custom_id");
        if (auto t = data->find("component_type"); t != data->end() && t->is_number_integer())
            in.component_type = t->get<int>();
        if (auto v = data->find("values"); v != data->end() && v->is_array())
            for (const auto& x : *v)
                if (x.is_string()) in.values.push_back(x.get<std::string>());
    }
    // In a guild the user sits inside `member`; in a direct message it is at the top level and
    // there is no member. The pointer leads into `d` and is used only within this call.
    const Json* user = nullptr;
    if (auto m = d.find("member"); m != d.end() && m->is_object()) {
        Interaction::Member member;
        if (auto r = m->find("roles"); r != m->end() && r->is_array())
            for (const auto& role : *r)
                if (auto rid = id_of(role)) member.roles.push_back(*rid);
        // The permission bits come as a string. Text that does not parse gives 0, which lacks the
        // administrator bit, so a malformed value can only refuse.
        if (auto p = m->find("permissions"); p != m->end() && p->is_string())
            member.permissions = parse_discord_id(p->get<std::string>()).value_or(0);
        in.member = std::move(member);
        if (auto u = m->find("user"); u != m->end() && u->is_object()) user = &*u;
    }
    if (!user)
        if (auto u = d.find("user"); u != d.end() && u->is_object()) user = &*u;
    if (user) {
        in.user_name = text_of(*user, "username");
        if (user->contains("id")) in.user_id = id_of((*user)["id"]).value_or(0);
    }
    return in;
}

// The name is chosen by the user, hence the escaping; the number tells accounts apart whatever the
// name says, and is 0 when the payload had no readable user id.
std::string user_label(const Interaction& in) {
    return log_safe(in.user_name) + " (" + std::to_string(in.user_id) + ")";
}

// Keeps text from outside on one log line by escaping control characters and Unicode line breaks,
// while other bytes pass through unchanged. A name made of a, a newline and b comes out as four
// characters: a, backslash, n, b.
std::string log_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Gives 0 past the end, a value that none of the tests below accept, so a sequence cut
        // short falls through to the plain copy.
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
        };
        // Doubled so that a backslash and an n typed by the user stay distinct from an escaped
        // newline.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            // The C1 controls, NEL among them.
            out += fmt::format("\\u{:04x}", next(1));
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            // The line and paragraph separators.
            out += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Whether a button's row leaves the click to the global role list: no row (or none readable), or
// an enabled row whose lists name neither the user nor any role.
bool leaves_to_global(const Result<std::optional<DiscordButtonPermission>>& row, std::uint64_t user_id) {
    if (!row.ok() || !*row) return true;
    const DiscordButtonPermission& p = **row;
    if (!p.enabled) return false;
    // A user list alone admits people but shuts nobody out: with user 111 listed and no roles, 111
    // is decided by the row, while 222 goes on to the global list.
    if (!id_list_blank(p.allowed_user_ids)) {
        const auto users = database::read_discord_id_list(p.allowed_user_ids);
        if (std::find(users.begin(), users.end(), user_id) != users.end()) return false;
    }
    // Text that is not blank can still yield no ids, and must then count as no role restriction;
    // otherwise judge_gate would refuse everyone not listed by user id.
    return id_list_blank(p.allowed_role_ids) || database::read_discord_id_list(p.allowed_role_ids).empty();
}

bool allowed_by_global_roles(const Result<std::optional<std::string>>& roles, const Interaction& in) {
    // A failed read refuses, and so does a click without a member (a direct message), which
    // carries neither roles nor permissions to judge by.
    if (!roles.ok()) {
        VAM_LOG_ERROR(kDiscordHandlerLog,
                      "[DISCORD] Failed to read discord settings for role permission check: {}",
                      roles.error());
        return false;
    }
    if (!in.member) return false;
    const auto list = database::read_discord_id_list(*roles);
    // A list that names nobody leaves the bot to the guild's administrators.
    if (list.empty()) return (in.member->permissions & kAdministratorPermission) != 0;
    return holds_any(in.member->roles, list);
}

// What the gate reads in one visit to the read connection: the button's row and the global role
// list, which decides whenever the row leaves the click to it.
using GateRows = database::DiscordGateRows;
// Kept for the application between clicks, taken under the read connection's lock, after it.
using PermissionMemo = Locked<database::DiscordPermissionMemo>;

// Right on the calling worker when the read connection is free: while the tables stay as they
// were, the read is two stamps, far less than the hand-off to the blocking pool and back.
[[nodiscard]] awaitable<GateRows> read_gate_rows(ipc::AppHandle app, std::string button_id) {
    auto manager = app.state->try_get<database::DatabaseManager>();
    if (!manager) co_return GateRows{};
    co_return co_await manager->read_now([memo = registered_or_made<PermissionMemo>(*app.state),
                                          button_id = std::move(button_id)](database::Connection& c) {
        auto kept = memo->lock();
        // If the memo's lock cannot be had, a fresh memo serves this one read and is then thrown
        // away, so the click is still judged by the rows.
        if (!kept.ok()) {
            database::DiscordPermissionMemo once;
            return database::read_discord_gate_rows(c, once, button_id);
        }
        return database::read_discord_gate_rows(c, **kept, button_id);
    });
}

// A disabled row refuses first, then the user list can admit, then the role list decides; the
// global roles count only where leaves_to_global says so. With role 7 in the row, a member who
// holds 7 passes whatever the global list says, and an unlisted member without it is refused even
// as a guild administrator, since that permission is looked at only in the global check.
ButtonPermission judge_gate(const GateRows& read, std::string_view button_id, const Interaction& in) {
    if (!read.row.ok())
        VAM_LOG_WARN(
            kDiscordHandlerLog,
            "[DISCORD] Failed to read button permission '{}' (falling back to global role check): {}",
            button_id, read.row.error());
    if (leaves_to_global(read.row, in.user_id))
        return ButtonPermission{true, allowed_by_global_roles(read.global, in)};
    const DiscordButtonPermission& p = **read.row;
    if (!p.enabled) return ButtonPermission{false, false};
    if (!id_list_blank(p.allowed_user_ids)) {
        const auto users = database::read_discord_id_list(p.allowed_user_ids);
        if (std::find(users.begin(), users.end(), in.user_id) != users.end())
            return ButtonPermission{true, true};
    }
    return ButtonPermission{
        true, in.member && holds_any(in.member->roles, database::read_discord_id_list(p.allowed_role_ids))};
}

}  // namespace

// The rows are the same for every click on one control, so clicks that arrive together share one
// read of them (one that starts after each click arrived) instead of queueing a read each.
struct DiscordEventHandler::GateReads {
    std::mutex m;
    std::map<std::string, std::unique_ptr<Coalesced<GateRows>>, std::less<>> by_row;

    // The reference stays good after the lock is released, as entries are never removed and each
    // object has its own allocation. The mutex guards only the map and is not held while a read is
    // awaited.
    Coalesced<GateRows>& of(const ipc::AppHandle& app, std::string_view row) {
        std::lock_guard l(m);
        auto it = by_row.find(row);
        if (it == by_row.end()) {
            auto reads = std::make_unique<Coalesced<GateRows>>(
                [app, id = std::string(row)] { return read_gate_rows(app, id); });
            it = by_row.emplace(std::string(row), std::move(reads)).first;
        }
        return *it->second;
    }
};

// Judges as pass_gate does, but with a read of its own and no reply, which is left to the caller.
// `in` is a reference held across the read, so it must outlive the await.
[[nodiscard]] awaitable<ButtonPermission> check_button_permission(ipc::AppHandle app, std::string button_id,
                                                                  const Interaction& in) {
    const GateRows read = co_await read_gate_rows(app, button_id);
    co_return judge_gate(read, button_id, in);
}

[[nodiscard]] awaitable<bool> check_role_permission(ipc::AppHandle app, const Interaction& in) {
    auto manager = app.state->try_get<database::DatabaseManager>();
    // Starts as an error so that a missing database manager is logged and refused in the same way
    // as a failed read.
    Result<std::optional<std::string>> roles = err("no database");
    if (manager) roles = co_await manager->read_now(database::load_discord_allowed_role_id);
    co_return allowed_by_global_roles(roles, in);
}

// Acknowledges the click with no text yet; edit_deferred_response puts the text in later. False
// means that the acknowledgement failed, so there may be no response to edit; the cause is already
// logged here.
[[nodiscard]] awaitable<bool> defer_interaction(RestClient& rest, const Interaction& in,
                                                std::string_view custom_id) {
    auto sent = co_await rest.create_interaction_response(in.id, in.token,
                                                          Json{{"type", 5}, {"data", {{"flags", 64}}}});
    if (sent.ok()) co_return true;
    VAM_LOG_ERROR(kDiscordHandlerLog, "[DISCORD] Failed to defer interaction '{}': {}", log_safe(custom_id),
                  sent.error());
    co_return false;
}

[[nodiscard]] awaitable<void> edit_deferred_response(RestClient& rest, const Interaction& in,
                                                     std::string_view custom_id, std::string content) {
    auto sent = co_await rest.edit_original_interaction_response(in.application_id, in.token,
                                                                 Json{{"content", content}});
    if (!sent.ok())
        VAM_LOG_ERROR(kDiscordHandlerLog,
                      "[DISCORD] Failed to edit deferred response for interaction '{}': {}",
                      log_safe(custom_id), sent.error());
}

[[nodiscard]] awaitable<Status> send_ephemeral(RestClient& rest, const Interaction& in, std::string content,
                                               Json components) {
    Json data = {{"content", std::move(content)}, {"flags", 64}};
    if (!components.is_null()) data["components"] = std::move(components);
    co_return co_await rest.create_interaction_response(in.id, in.token,
                                                        Json{{"type", 4}, {"data", std::move(data)}});
}

// For replies whose loss changes nothing: the status is dropped unlogged, so a refusal stands even
// if the user never sees it. Callers that need the outcome use send_ephemeral.
[[nodiscard]] awaitable<void> reply_ephemeral(RestClient& rest, const Interaction& in, std::string content,
                                              Json components) {
    (void)co_await send_ephemeral(rest, in, std::move(content), std::move(components));
}

// Lists the rows a click must pass, in order: "stop_kill:abc" gives profile_select and bulk_kill,
// "cancel_shutdown:abc" gives profile_select alone, and "bulk_kill_cancel" gives none. An unknown
// id gives none as well, so callers must ask known_custom_id first. The views point at constant
// text, not into `custom_id`.
std::vector<std::string_view> gate_rows(std::string_view custom_id) {
    if (const auto* e = exact_entry(custom_id)) {
        if (e->row.empty()) return {};
        return {e->row};
    }
    if (const auto* p = prefix_entry(custom_id)) {
        if (p->bulk_row.empty()) return {kProfileSelect};
        return {kProfileSelect, p->bulk_row};
    }
    return {};
}

bool known_custom_id(std::string_view custom_id) {
    return exact_entry(custom_id) != nullptr || prefix_entry(custom_id) != nullptr;
}

// In this and the lookups after it, an unmatched key is a success with a fallback: no uuid,
// "Unknown" for a name, "" from lookup_uuid_or_empty_by_tracking_id. A caller that must know
// whether the profile exists should look at the uuid, since a profile could itself be named
// "Unknown".
[[nodiscard]] awaitable<Result<std::pair<std::optional<std::string>, std::string>>>
lookup_uuid_and_name_by_tracking_id(ipc::AppHandle app, std::string tracking_id) {
    co_return co_await read_profile(
        std::move(app), database::ProfileKey::TrackingId, std::move(tracking_id), [](const Profile* p) {
            return p ? std::pair<std::optional<std::string>, std::string>{p->uuid, p->name}
                     : std::pair<std::optional<std::string>, std::string>{std::nullopt, "Unknown"};
        });
}

[[nodiscard]] awaitable<Result<std::optional<std::string>>> lookup_uuid_by_tracking_id(
    ipc::AppHandle app, std::string tracking_id) {
    co_return co_await read_profile(
        std::move(app), database::ProfileKey::TrackingId, std::move(tracking_id),
        [](const Profile* p) { return p ? std::optional<std::string>(p->uuid) : std::nullopt; });
}

[[nodiscard]] awaitable<Result<std::string>> lookup_name_by_uuid(ipc::AppHandle app, std::string uuid) {
    co_return co_await read_profile(std::move(app), database::ProfileKey::Uuid, std::move(uuid),
                                    [](const Profile* p) { return p ? p->name : std::string("Unknown"); });
}

[[nodiscard]] awaitable<Result<std::string>> lookup_name_by_tracking_id(ipc::AppHandle app,
                                                                        std::string tracking_id) {
    co_return co_await read_profile(std::move(app), database::ProfileKey::TrackingId, std::move(tracking_id),
                                    [](const Profile* p) { return p ? p->name : std::string("Unknown"); });
}

[[nodiscard]] awaitable<Result<std::string>> lookup_uuid_or_empty_by_tracking_id(ipc::AppHandle app,
                                                                                 std::string tracking_id) {
    co_return co_await read_profile(std::move(app), database::ProfileKey::TrackingId, std::move(tracking_id),
                                    [](const Profile* p) { return p ? p->uuid : std::string(); });
}

namespace {

using NameAndTrackingId = std::pair<std::string, std::string>;
using NamesByUuid = std::map<std::string, NameAndTrackingId, std::less<>>;
using NamesRead = Result<std::shared_ptr<const NamesByUuid>>;

NameAndTrackingId name_and_tracking_id_of(const Profile* p) {
    return p ? NameAndTrackingId{p->name, p->tracking_id} : NameAndTrackingId{"Unknown", ""};
}

}  // namespace

[[nodiscard]] awaitable<Result<std::pair<std::string, std::string>>> lookup_name_and_tracking_id_by_uuid(
    ipc::AppHandle app, std::string uuid) {
    co_return co_await read_profile(std::move(app), database::ProfileKey::Uuid, std::move(uuid),
                                    name_and_tracking_id_of);
}

// The uuids asked since the last read began; each read takes them all and answers each, found or
// not. A uuid taken by a read that began before its ask was counted is missing from the answer of
// the read that covers the ask, and that click reads its own.
struct DiscordEventHandler::ProfileReads {
    // The closure holds `this`, so the object must stay at one address; its mutex member already
    // rules out copying and moving.
    explicit ProfileReads(ipc::AppHandle app) : reads([this, app = std::move(app)] { return read(app); }) {}

    [[nodiscard]] awaitable<NamesRead> read(ipc::AppHandle app) {
        // Taking the whole list under the lock gives each ask to exactly one read; asks that come
        // after the swap wait for the next. The lock ends before any co_await, as a mutex must be
        // released by the thread that took it and a coroutine may resume on another.
        std::vector<std::string> uuids;
        {
            std::lock_guard l(m);
            uuids.swap(pending);
        }
        auto db = app.state->try_get<DbConn>();
        if (!db) {
            auto none = std::make_shared<NamesByUuid>();
            for (auto& u : uuids) none->emplace(std::move(u), name_and_tracking_id_of(nullptr));
            co_return NamesRead(std::shared_ptr<const NamesByUuid>(std::move(none)));
        }
        co_return co_await with_db(
            db,
            [uuids = std::move(uuids)](database::Connection& c) -> NamesRead {
                auto found = std::make_shared<NamesByUuid>();
                auto finder = database::KeyedProfileFinder::open(c, database::ProfileKey::Uuid);
                // Fails the whole batch and every click that shares it, whereas a failed find
                // below only makes that one uuid "Unknown".
                if (!finder.ok()) return err(finder.error());
                for (const auto& u : uuids) {
                    // Two clicks on one profile put its uuid in the list twice; the first entry
                    // answers both.
                    if (found->count(u)) continue;
                    auto p = finder->find(u);
                    found->emplace(u, name_and_tracking_id_of(p.ok() && *p ? &**p : nullptr));
                }
                return std::shared_ptr<const NamesByUuid>(std::move(found));
            },
            [](const std::string& cause) -> NamesRead {
                return err("Failed to acquire read lock: " + cause);
            });
    }

    std::mutex m;
    std::vector<std::string> pending;
    Coalesced<NamesRead> reads;
};

awaitable<Result<std::pair<std::string, std::string>>> DiscordEventHandler::name_and_tracking_id_by_uuid(
    std::string uuid) {
    {
        // The uuid must be queued before reads.get(), or the read that serves this click could
        // begin without it.
        std::lock_guard l(profile_reads_->m);
        profile_reads_->pending.push_back(uuid);
    }
    const NamesRead read = co_await profile_reads_->reads.get();
    if (!read.ok()) co_return err(read.error());
    // An unmatched uuid still has an entry, named "Unknown", so a miss here says nothing about the
    // profile. It means that an earlier read swapped the uuid out between the push above and
    // get(), which then joined the next read.
    if (auto it = (*read)->find(uuid); it != (*read)->end()) co_return it->second;
    co_return co_await lookup_name_and_tracking_id_by_uuid(app_, std::move(uuid));
}

// profile_reads_ is built from the member app_, since the parameter has been moved from by then;
// app_ must therefore be declared before it in the class.
DiscordEventHandler::DiscordEventHandler(ipc::AppHandle app, std::optional<std::uint64_t> panel_channel,
                                         std::function<void()> refresh_panel)
    : app_(std::move(app)),
      panel_channel_(panel_channel),
      refresh_panel_(std::move(refresh_panel)),
      gate_reads_(std::make_shared<GateReads>()),
      profile_reads_(std::make_shared<ProfileReads>(app_)) {}

// Steps are registered under a full id or under a prefix with its colon: for "restart:abc" the
// full text is tried first, then "restart:". The pointer leads into `steps`, so the entry must not
// be removed while its step is running.
const DiscordEventHandler::Step* DiscordEventHandler::step_for(std::string_view custom_id) const {
    if (auto it = steps.find(custom_id); it != steps.end()) return &it->second;
    if (const auto* p = prefix_entry(custom_id))
        if (auto it = steps.find(p->prefix); it != steps.end()) return &it->second;
    return nullptr;
}

// Sends the refusal itself before it returns false, so the caller must stop without replying: an
// interaction takes one first response.
awaitable<bool> DiscordEventHandler::pass_gate(RestClient& rest, const Interaction& in,
                                               std::string_view row) {
    const bool dropdown = row == kProfileSelect;
    const GateRows read = co_await gate_reads_->of(app_, row).get();
    const ButtonPermission p = judge_gate(read, row, in);
    if (!p.enabled) {
        if (dropdown)
            VAM_LOG_INFO(kDiscordHandlerLog, "[DISCORD] Dropdown 'profile_select' is disabled");
        else
            VAM_LOG_INFO(kDiscordHandlerLog, "[DISCORD] Button '{}' is disabled", row);
        co_await reply_ephemeral(rest, in, std::string(dropdown ? kDisabledDropdown : kDisabledButton));
        co_return false;
    }
    if (!p.allowed) {
        VAM_LOG_WARN(kDiscordHandlerLog, "[DISCORD] Access DENIED for user {} for action: {}", user_label(in),
                     log_safe(in.custom_id));
        co_await reply_ephemeral(rest, in, std::string(dropdown ? kDeniedDropdown : kDeniedButton));
        co_return false;
    }
    co_return true;
}

// `in` is taken by value so that it lives in this coroutine while gates and steps hold references
// to it; `rest` belongs to the caller and must outlive the call.
awaitable<void> DiscordEventHandler::handle_interaction(RestClient& rest, Interaction in) {
    if (in.type != kComponentInteraction) co_return;
    VAM_LOG_INFO(kDiscordHandlerLog, "[DISCORD] Interaction: User {} clicked '{}'", user_label(in),
                 log_safe(in.custom_id));
    // gate_rows gives an unknown id the same empty list as one that needs no row, so without this
    // test an unknown id would go past the gates.
    if (!known_custom_id(in.custom_id)) co_return;
    // The first refusal ends the click before the next row is read, so the user gets one reply
    // even where two rows would refuse.
    for (auto row : gate_rows(in.custom_id))
        if (!co_await pass_gate(rest, in, row)) co_return;
    if (in.custom_id == "refresh_panel") {
        // The panel loop takes the refresh up at its next look, at once rather than at its interval.
        if (refresh_panel_) refresh_panel_();
        co_await reply_ephemeral(rest, in, std::string(kRefreshQueuedReply));
        co_return;
    }
    if (const Step* step = step_for(in.custom_id)) co_await (*step)(*this, rest, in);
}

}  // namespace vam::discord
