#pragma once
// Every click on the bot's buttons and menus: one log line, dispatch by the component's custom id,
// the permission gate of the control's row, and replies only the clicking user sees. A dialogue keeps
// no state: each step is decided by the clicked id alone, its argument carried inside the id.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/json.hpp"
#include "model/server_status.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/rest.hpp"

namespace vam::discord {

inline constexpr int kComponentInteraction = 3;
// Guild administrators pass every control whose lists name nobody.
inline constexpr std::uint64_t kAdministratorPermission = 0x8;

inline constexpr std::string_view kRefreshQueuedReply =
    "Panel refresh queued. Use /ark panel to re-open with current data.";

// What the handler reads of one INTERACTION_CREATE.
struct Interaction {
    int type = 0;
    std::uint64_t id = 0;
    std::string token;
    std::uint64_t application_id = 0;
    std::string custom_id;
    int component_type = 0;
    std::vector<std::string> values;
    std::string user_name;
    std::uint64_t user_id = 0;
    // The guild member, absent for a press outside a guild.
    struct Member {
        std::vector<std::uint64_t> roles;
        std::uint64_t permissions = 0;
    };
    std::optional<Member> member;
};
// None when the payload is no interaction the handler can answer (no id or token).
std::optional<Interaction> read_interaction(const Json& data);
// "name (id)", as the log lines name the user (the name as log_safe shows it).
std::string user_label(const Interaction& interaction);
// A value a click sent, as a log line shows it: line ends, other control characters and the
// backslash escaped ("\n", "\x1b", "\u2028", "\\"), so that one click is one line of the log.
std::string log_safe(std::string_view text);

struct ButtonPermission {
    bool enabled = true;
    bool allowed = false;
};
// Whether the control is switched on and this user may use it: a disabled row refuses everybody, a
// user named in its user list passes, a role list decides alone; otherwise (no row, an unreadable
// row, lists that name nobody) the global role check decides. Reads on the read connection.
[[nodiscard]] awaitable<ButtonPermission> check_button_permission(ipc::AppHandle app, std::string button_id,
                                                                  const Interaction& interaction);
// The global role list: a member holding one of its roles passes. Unset or naming nobody, only the
// guild's administrators pass; an unreadable settings row and a press without a member refuse.
[[nodiscard]] awaitable<bool> check_role_permission(ipc::AppHandle app, const Interaction& interaction);

// A deferred reply only the clicker sees; true when Discord took it.
[[nodiscard]] awaitable<bool> defer_interaction(RestClient& rest, const Interaction& interaction,
                                                std::string_view custom_id);
// Replaces the deferred reply's text (content only).
[[nodiscard]] awaitable<void> edit_deferred_response(RestClient& rest, const Interaction& interaction,
                                                     std::string_view custom_id, std::string content);
// A new message only the clicker sees, or the edit of the deferred one; a refusal is dropped.
[[nodiscard]] awaitable<void> reply_ephemeral(RestClient& rest, const Interaction& interaction,
                                              std::string content, Json components = Json());
// The same message, with Discord's refusal for the caller to report.
[[nodiscard]] awaitable<Status> send_ephemeral(RestClient& rest, const Interaction& interaction,
                                               std::string content, Json components = Json());

// The permission row a clicked id passes before its step runs, in order; empty for ids without a
// gate. Per-server steps pass `profile_select` and then the row of the bulk control of their kind.
std::vector<std::string_view> gate_rows(std::string_view custom_id);
// Whether the id belongs to the scheme of the bot's components, exact ids and prefixes alike.
bool known_custom_id(std::string_view custom_id);

// The profile lookups of the flows: each reads the profiles under one hold of the shared connection.
// A failed read finds nothing; a lock that cannot be had gives "Failed to acquire read lock: ...".
// The profiles whose server is offline (or unknown to the status service) and installed, from the
// count kept between clicks (offline_count.hpp): only installations whose look is missing or out of
// date are looked at, on the blocking pool.
[[nodiscard]] awaitable<Result<std::uint32_t>> count_offline_installed_servers(ipc::AppHandle app);
[[nodiscard]] awaitable<Result<std::pair<std::optional<std::string>, std::string>>>
lookup_uuid_and_name_by_tracking_id(ipc::AppHandle app, std::string tracking_id);
[[nodiscard]] awaitable<Result<std::optional<std::string>>> lookup_uuid_by_tracking_id(
    ipc::AppHandle app, std::string tracking_id);
[[nodiscard]] awaitable<Result<std::string>> lookup_name_by_uuid(ipc::AppHandle app, std::string uuid);
[[nodiscard]] awaitable<Result<std::string>> lookup_name_by_tracking_id(ipc::AppHandle app,
                                                                        std::string tracking_id);
[[nodiscard]] awaitable<Result<std::string>> lookup_uuid_or_empty_by_tracking_id(ipc::AppHandle app,
                                                                                 std::string tracking_id);
[[nodiscard]] awaitable<Result<std::pair<std::string, std::string>>> lookup_name_and_tracking_id_by_uuid(
    ipc::AppHandle app, std::string uuid);

// The bot client's event handler, built at each start of the bot.
class DiscordEventHandler {
  public:
    // A step after its gate: the flows of the bulk controls and of one server.
    using Step = std::function<awaitable<void>(DiscordEventHandler&, RestClient&, const Interaction&)>;

    DiscordEventHandler(ipc::AppHandle app, std::optional<std::uint64_t> panel_channel,
                        std::function<void()> refresh_panel);

    [[nodiscard]] awaitable<void> handle_interaction(RestClient& rest, Interaction interaction);

    const ipc::AppHandle& app() const { return app_; }
    // lookup_name_and_tracking_id_by_uuid for a burst: the uuids asked while a read runs are found
    // together in the next visit to the shared connection, one keyed query each, and every click
    // gets an answer read after it asked.
    [[nodiscard]] awaitable<Result<std::pair<std::string, std::string>>> name_and_tracking_id_by_uuid(
        std::string uuid);
    std::optional<std::uint64_t> panel_channel() const { return panel_channel_; }
    // The steps of the flows, by exact id or by prefix ending with ':'; an id with a gate and no
    // step passes its gate and gets no reply.
    std::map<std::string, Step, std::less<>> steps;

  private:
    // False when the gate refused the click (its log line and reply sent).
    [[nodiscard]] awaitable<bool> pass_gate(RestClient& rest, const Interaction& interaction,
                                            std::string_view row);
    const Step* step_for(std::string_view custom_id) const;

    ipc::AppHandle app_;
    std::optional<std::uint64_t> panel_channel_;
    std::function<void()> refresh_panel_;
    struct GateReads;
    std::shared_ptr<GateReads> gate_reads_;
    struct ProfileReads;
    std::shared_ptr<ProfileReads> profile_reads_;
};

}  // namespace vam::discord
