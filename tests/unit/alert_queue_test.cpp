// The update placeholders of queued alerts, from a stand-in of the automatic update service.
#include <gtest/gtest.h>

#include "services/alert_queue.hpp"

namespace vam {
namespace {

struct FakeUpdates : UpdateAlertInfo {
    bool active = false;
    std::optional<UpdateSessionProgress> progress;
    std::optional<UpdateAlertContext> context;
    bool has_active_session(const std::string&) const override { return active; }
    std::optional<UpdateSessionProgress> get_session_progress(const std::string&) const override {
        return progress;
    }
    std::optional<UpdateAlertContext> get_alert_context(const std::string&) const override { return context; }
};

const std::string kModsAB =
    R"([{"mod_id":1,"name":"A","current_version":"1","last_updated":"x","file_size_on_disk":null},
                               {"mod_id":2,"name":"B","current_version":"1","last_updated":"x","file_size_on_disk":null}])";

TEST(AlertEnrichment, UpdatePlaceholders) {
    struct Case {
        const char* what;
        std::string alert_type;
        bool active;
        std::optional<UpdateSessionProgress> progress;
        std::optional<UpdateAlertContext> context;
        std::optional<std::string> mods_active_text;
        std::pair<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"not an update alert",
         "server_starting",
         true,
         UpdateSessionProgress{"combined", kModsAB},
         std::nullopt,
         std::nullopt,
         {"No game update.", "No mod updates."}},
        {"nothing known",
         "server_updating",
         false,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"Game update in progress.", "Mods may also be updating."}},
        {"combined session",
         "server_updating",
         true,
         UpdateSessionProgress{"combined", kModsAB},
         std::nullopt,
         std::nullopt,
         {"Game update in progress.", "Mods updating: A, B"}},
        {"mods text with a slot",
         "server_updating",
         true,
         UpdateSessionProgress{"combined", kModsAB},
         std::nullopt,
         std::string("Now {mods} update"),
         {"Game update in progress.", "Now A, B update"}},
        {"mods session, unreadable list",
         "server_updating",
         true,
         UpdateSessionProgress{"mods", "[oops"},
         std::nullopt,
         std::nullopt,
         {"No game update.", "Mods may also be updating."}},
        {"game session",
         "server_updating",
         true,
         UpdateSessionProgress{"game", std::nullopt},
         std::nullopt,
         std::nullopt,
         {"Game update in progress.", "No mod updates."}},
        {"unknown type",
         "server_updating",
         true,
         UpdateSessionProgress{"other", kModsAB},
         std::nullopt,
         std::nullopt,
         {"No game update.", "No mod updates."}},
        {"active but no progress: the context",
         "server_updating",
         true,
         std::nullopt,
         UpdateAlertContext{"mods", {"X"}, std::nullopt},
         std::nullopt,
         {"No game update.", "Mods updating: X"}},
        {"context without session",
         "server_updating",
         false,
         UpdateSessionProgress{"game", std::nullopt},
         UpdateAlertContext{"game", {}, std::nullopt},
         std::nullopt,
         {"Game update in progress.", "No mod updates."}},
    };
    for (const auto& c : cases) {
        auto updates = std::make_shared<FakeUpdates>();
        updates->active = c.active;
        updates->progress = c.progress;
        updates->context = c.context;
        auto state = std::make_shared<AppState>();
        state->manage<UpdateAlertInfo>(updates);
        std::optional<database::DiscordAppearanceSettings> appearance;
        if (c.mods_active_text) {
            appearance.emplace();
            appearance->placeholder_mod_update_active = c.mods_active_text;
        }
        EXPECT_EQ(enrich_update_placeholders(ipc::AppHandle{state, nullptr}, "p", c.alert_type, appearance),
                  c.expected)
            << c.what;
    }
}

TEST(AlertEnrichment, AppearanceTextsAreUnescapedAndTheServiceIsOptional) {
    database::DiscordAppearanceSettings a;
    a.placeholder_game_update_none = "No\\ngame";
    a.placeholder_mod_update_none = "none\\r\\nhere";
    EXPECT_EQ(enrich_update_placeholders(ipc::AppHandle{}, "p", "server_online", a),
              (std::pair<std::string, std::string>{"No\ngame", "none\nhere"}));
    // Without an update service, an update alert reads as "nothing known".
    EXPECT_EQ(
        enrich_update_placeholders(ipc::AppHandle{std::make_shared<AppState>(), nullptr}, "p",
                                   "server_updating", std::nullopt),
        (std::pair<std::string, std::string>{"Game update in progress.", "Mods may also be updating."}));
}

}  // namespace
}  // namespace vam
