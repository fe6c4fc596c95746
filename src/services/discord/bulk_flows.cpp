/*
 * Fills the handler's step table for the bulk buttons, keyed by the clicked id. A bulk id answers
 * with a cancel/confirm prompt. For the stops and the kill, the confirm opens a menu of four
 * options and an option's click reaches bulk_stop, while bulk start and verify/update act on the
 * confirm itself. The buttons of one reply carry the ids of the next steps, so an id offered here
 * must also be a key added here. The only object kept between clicks is the offline count that
 * verify/update prompts share.
 */
#include "services/discord/bulk_flows.hpp"

#include "runtime/coalesced.hpp"
#include "services/discord/actions.hpp"
#include "services/discord/flow_steps.hpp"
#include "services/discord/offline_count.hpp"
#include "services/discord/utils.hpp"

namespace vam::discord {

namespace {

using Style = ButtonStyle;

// What differs between the three stop dialogues. add_stop_flow builds the step ids from `prefix`,
// so changing a prefix leaves buttons already posted in Discord with ids that no step answers.
struct StopFlow {
    const char* prefix;  // "bulk_stop_safe", ...
    BulkStopKind kind;
    const char* menu_text;
    Style plain_style;  // the style of the options without a restart
    // The log suffix's words for each option, in the order no restart, restart, update, both.
    const char* logged[4];
};

// add_bulk_steps picks these by position (0 safe, 1 graceful, 2 kill), so inserting or reordering
// entries would pair its prompts with the wrong flow.
const StopFlow kStopFlows[] = {
    {"bulk_stop_safe",
     BulkStopKind::SafeStop,
     "Choose shutdown options:",
     Primary,
     {" CONFIRMED Bulk Stop (Safe, No Restart)", " CONFIRMED Bulk Stop (Safe + Restart)",
      " CONFIRMED Bulk Stop (Safe + Update)", " CONFIRMED Bulk Stop (Safe + Update + Restart)"}},
    {"bulk_stop_graceful",
     BulkStopKind::GracefulShutdown,
     "Choose graceful shutdown options:",
     Secondary,
     {" CONFIRMED Bulk Graceful Stop (No Restart)", " CONFIRMED Bulk Graceful Stop (+ Restart)",
      " CONFIRMED Bulk Graceful Stop (+ Update)", " CONFIRMED Bulk Graceful Stop (+ Update + Restart)"}},
    {"bulk_kill",
     BulkStopKind::ForceKill,
     "Choose kill options:",
     Danger,
     {" CONFIRMED Bulk FORCE KILL (No Restart)", " CONFIRMED Bulk FORCE KILL (+ Restart)",
      " CONFIRMED Bulk FORCE KILL (+ Update)", " CONFIRMED Bulk FORCE KILL (+ Update + Restart)"}},
};

// Adds seven steps: prompt, cancel, confirm and four options. `ids`, `labels`, `styles` and
// `flow.logged` are parallel: for bulk_kill, index 3 is the id "bulk_kill_update_restart", the
// label "Kill, Update & Restart" and the log text ending in "(+ Update + Restart)". Reordering one
// means reordering all of them and the index tests in the loop.
void add_stop_flow(DiscordEventHandler& h, const StopFlow& flow, const char* prompt,
                   const char* confirm_label, Style confirm_style, const char* cancelled) {
    const std::string p = flow.prefix;
    const bool kill = flow.kind == BulkStopKind::ForceKill;
    const std::string ids[4] = {p + "_no_restart", p + "_restart", p + "_update", p + "_update_restart"};
    const char* labels[4] = {kill ? "Just Kill" : "Just Stop", kill ? "Kill & Restart" : "Stop & Restart",
                             kill ? "Kill & Update" : "Stop & Update",
                             kill ? "Kill, Update & Restart" : "Stop, Update & Restart"};
    const Style styles[4] = {flow.plain_style, Success, flow.plain_style, Success};
    const std::string cancel_id = p + "_cancel";
    const std::string confirm_id = p + "_confirm";
    h.steps[p] = reply_step(prompt, Json::array({action_row({{cancel_id, "Cancel", Secondary},
                                                             {confirm_id, confirm_label, confirm_style}})}));
    h.steps[cancel_id] = reply_step(cancelled);
    // Confirming stops nothing yet; it only replies with the option menu, as two rows of two
    // buttons.
    h.steps[confirm_id] = reply_step(
        flow.menu_text,
        Json::array({action_row({{ids[0], labels[0], styles[0]}, {ids[1], labels[1], styles[1]}}),
                     action_row({{ids[2], labels[2], styles[2]}, {ids[3], labels[3], styles[3]}})}));
    for (int i = 0; i < 4; ++i) {
        const bool restart = i == 1 || i == 3;
        const bool update = i >= 2;
        // The action keeps copies of the kind and the two flags and gets the handler as an
        // argument on each click, so nothing refers back to this call. A kill is logged at Warn,
        // the other stops at Info.
        h.steps[ids[i]] =
            action_step(flow.logged[i], kill,
                        [kind = flow.kind, restart, update](DiscordEventHandler& h,
                                                            const Interaction&) -> awaitable<ActionOutcome> {
                            co_return ActionOutcome{co_await bulk_stop(h.app(), kind, restart, update), ""};
                        });
    }
}

// A count that must look at installations first: clicks that come while one runs share the next.
using OfflineCount = Coalesced<Result<std::uint32_t>>;

[[nodiscard]] awaitable<void> verify_entry(const ipc::AppHandle& app, OfflineCount& offline, RestClient& rest,
                                           const Interaction& in) {
    std::uint32_t n = 0;  // a count that fails counts as none
    // This tests whether a count is known, not whether it is above zero: a known 0 skips the
    // counting below, and only an empty value leads to it.
    if (auto known = co_await known_offline_installed_count(app); known.ok() && *known) {
        n = **known;
    } else if (known.ok()) {
        auto counted = co_await offline.get();
        n = counted.ok() ? *counted : 0;
    }
    // This reply carries no buttons, so the dialogue ends here and the confirm is not offered.
    if (n == 0) {
        co_await reply_ephemeral(rest, in, "No offline servers to verify/update.");
        co_return;
    }
    // The number is for display only. With 3 servers the button reads "Yes, Verify/Update 3
    // Server(s)", but the confirm step does not receive the 3, so the work it starts may cover a
    // different number.
    const std::string count = std::to_string(n);
    const std::string label = "Yes, Verify/Update " + count + " Server(s)";
    co_await reply_ephemeral(
        rest, in,
        "\u26a0\ufe0f Are you sure you want to verify/update all " + count +
            " offline server(s)?\n\nThis will check server files and download any missing or updated files "
            "for "
            "each offline server.",
        Json::array({action_row({{"bulk_verify_update_cancel", "Cancel", Secondary},
                                 {"bulk_verify_update_confirm", label, Primary}})}));
}

}  // namespace

void add_bulk_steps(DiscordEventHandler& h) {
    h.steps["bulk_start"] =
        reply_step("\u26a0\ufe0f Are you sure you want to start all servers?",
                   Json::array({action_row({{"bulk_start_cancel", "Cancel", Secondary},
                                            {"bulk_start_confirm", "Yes, Start All", Success}})}));
    h.steps["bulk_start_cancel"] = reply_step("Bulk start cancelled.");
    h.steps["bulk_start_confirm"] =
        action_step(" CONFIRMED Bulk Start", false,
                    [](DiscordEventHandler& h, const Interaction&) -> awaitable<ActionOutcome> {
                        co_return ActionOutcome{co_await bulk_start_from_discord(h.app()), ""};
                    });

    // Has to run before the assignment below, which copies the step this call adds. The copied
    // prompt offers the bulk_stop_safe ids, so both entry ids lead into the same dialogue.
    add_stop_flow(h, kStopFlows[0], "\u26a0\ufe0f Are you sure you want to safely stop all servers?",
                  "Yes, Stop All (Safe)", Primary, "Bulk stop cancelled.");
    // The panel's older id of the safe stop.
    h.steps["bulk_stop"] = h.steps["bulk_stop_safe"];
    add_stop_flow(h, kStopFlows[1], "\u26a0\ufe0f Are you sure you want to gracefully stop all servers?",
                  "Yes, Graceful Stop All", Secondary, "Bulk graceful stop cancelled.");
    add_stop_flow(h, kStopFlows[2],
                  "\u26a0\ufe0f Are you sure you want to FORCE KILL all servers? This may cause data loss!",
                  "Yes, Force Kill All", Danger, "Bulk kill cancelled.");

    // Shared by pointer so that every click, and every copy of the step, joins the same counter.
    // It holds its own copy of the app handle.
    auto offline =
        std::make_shared<OfflineCount>([app = h.app()] { return count_offline_installed_servers(app); });
    // The prompt is the click's one reply: the count kept between clicks answers at once.
    h.steps["bulk_verify_update"] = [offline](DiscordEventHandler& h, RestClient& rest,
                                              const Interaction& in) -> awaitable<void> {
        co_await verify_entry(h.app(), *offline, rest, in);
    };
    h.steps["bulk_verify_update_cancel"] = reply_step("Bulk verify/update cancelled.");
    h.steps["bulk_verify_update_confirm"] =
        action_step(" CONFIRMED Bulk Verify/Update", false,
                    [](DiscordEventHandler& h, const Interaction& in) -> awaitable<ActionOutcome> {
                        // The mark depends on whether any server was started on (n > 0). It goes
                        // in the outcome's prefix, so it shows in the edited reply and stays out
                        // of the log line written when there is no deferred reply.
                        auto [n, text] = co_await start_bulk_verify_update(h.app(), in.user_id);
                        co_return ActionOutcome{std::move(text), n > 0 ? "\u2705 " : "\u2139\ufe0f "};
                    });
}

}  // namespace vam::discord
