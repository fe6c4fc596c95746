/*
 * Drives the event hub from both of its ends: pages, which take a whole frame through a sink, and
 * in-process listeners, which take just the payload. The first tests use a bare hub with fake
 * pages to fix the rules on names, failures, removal and replay. The later ones go through an app
 * handle and compare the JSON text that the typed emit operations produce, including key order and
 * escapes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"

namespace vam::test {
namespace {

// A page that records what it was handed, or refuses it.
struct FakePage {
    // Holds accepted frames in order of arrival; a refused one leaves no entry.
    std::vector<std::string> frames;
    bool refuse = false;
    // The closure keeps a pointer to this object, so the page must stay where it is and be alive
    // at every emit that reaches it. The refuse flag is read for each frame, not fixed when the
    // sink is made.
    ipc::EventHub::PageSink sink() {
        return [this](const std::shared_ptr<const std::string>& f) -> Status {
            if (refuse) return err("page gone");
            frames.push_back(*f);
            return {};
        };
    }
};

TEST(Events, NamesOutsideTheAllowedCharactersReachNobody) {
    ipc::EventHub hub;
    FakePage page;
    hub.add_page(page.sink());
    int heard = 0;
    for (const char* name : {"a b", "a.b", ""}) {
        // Listening on the bad name as well proves that the emit itself is stopped; otherwise
        // silence could just mean that nobody had subscribed.
        hub.listen(name, [&](const std::string&) { ++heard; });
        auto r = hub.emit(name, "{}");
        ASSERT_FALSE(r.ok()) << name;
        // The error quotes the name in backticks, so an empty name still shows up as an empty
        // pair.
        EXPECT_NE(r.error().find(std::string("`") + name + "`"), std::string::npos) << r.error();
    }
    EXPECT_TRUE(page.frames.empty());
    EXPECT_EQ(heard, 0);
    // Hyphen, underscore, colon, slash, digits and capitals are accepted, while the blank and the
    // dot above are not.
    for (const char* name : {"server-status-changed", "shutdown_progress", "plugin:a/b_C-9"})
        EXPECT_TRUE(ipc::check_event_name(name).ok()) << name;
}

TEST(Events, EveryPageAndListenerGetsTheSameTextEvenWhenOnePageFails) {
    ipc::EventHub hub;
    FakePage a, broken, b;
    broken.refuse = true;
    hub.add_page(a.sink());
    // Placed between the two working pages: the last one gets its frame only if delivery goes on
    // after a failure.
    hub.add_page(broken.sink());
    hub.add_page(b.sink());
    std::vector<std::string> heard;
    // Registered ahead of the recording listener, so a fault that escaped would keep the payload
    // from it. The emit must report the page's error and not this one.
    hub.listen("shutdown_complete", [&](const std::string&) { throw std::runtime_error("listener fault"); });
    hub.listen("shutdown_complete", [&](const std::string& p) { heard.push_back(p); });
    hub.listen("other", [&](const std::string& p) { heard.push_back("other:" + p); });

    auto r = hub.emit("shutdown_complete", R"("session-1")");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "page gone");
    // The payload is already JSON and goes into the frame as it stands; encoding it again would
    // add a second pair of quotes.
    const std::string frame = R"({"event":"shutdown_complete","payload":"session-1"})";
    EXPECT_EQ(a.frames, std::vector<std::string>{frame});
    EXPECT_EQ(b.frames, std::vector<std::string>{frame});
    // One entry: the payload without the frame around it, and nothing from the listener on the
    // other name.
    EXPECT_EQ(heard, std::vector<std::string>{R"("session-1")"});
    // The page that failed is gone and fails no later emit.
    EXPECT_EQ(hub.page_count(), 2u);

    EXPECT_TRUE(hub.emit("nobody-listens", "null").ok());
}

TEST(Events, AListenerMayUnlistenItselfAndNothingIsReplayed) {
    ipc::EventHub hub;
    int calls = 0;
    std::uint64_t id = 0;
    // The id is known only after listen returns, so the closure captures the variable by reference
    // and reads it when the event arrives. Unlistening from inside the callback changes the hub's
    // list during a delivery, which the hub has to tolerate.
    id = hub.listen("shutdown_cancelled", [&](const std::string&) {
        ++calls;
        hub.unlisten(id);
    });
    ASSERT_TRUE(hub.emit("shutdown_cancelled", R"("s")").ok());
    ASSERT_TRUE(hub.emit("shutdown_cancelled", R"("s")").ok());
    EXPECT_EQ(calls, 1);

    FakePage late;
    auto page = hub.add_page(late.sink());
    // Two events went out before this page was added; neither is handed to it afterwards.
    EXPECT_TRUE(late.frames.empty());
    hub.remove_page(page);
    ASSERT_TRUE(hub.emit("x", "{}").ok());
    EXPECT_TRUE(late.frames.empty());
}

TEST(Events, PayloadFormsOfTheEmitOperations) {
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    // The hub in the shared state and the one in the handle must be the same object, or events
    // sent through one would miss listeners on the other.
    ASSERT_EQ(app.state->get<ipc::EventHub>(), app.events);
    std::vector<std::pair<std::string, std::string>> seen;
    // Hyphens and underscores are both in use, and a listener on the wrong spelling would hear
    // nothing. The name is captured by value because the loop variable changes with each turn.
    for (const char* name : {"bulk_shutdown_started", "automated_backup_completed", "rcon-game-log",
                             "backup_cleanup_service_started", "wipe_failed", "server-version-updated",
                             "bulk_start_progress", "rcon-status-updated"})
        app.events->listen(name, [&seen, name](const std::string& p) { seen.emplace_back(name, p); });

    ASSERT_TRUE(ipc::emit::bulk_shutdown_started(app, {"graceful", false, 3}).ok());
    // A sorted record sorts the records it holds too.
    BackupInfo info{"a.zip", "A", "2026-01-02", 5, "5 B", "/b/a.zip", std::nullopt};
    ASSERT_TRUE(ipc::emit::automated_backup_completed(app, {info, "Island", "u"}).ok());
    const RconGameLogEvent line{"u", "", "hi", "command", 7};
    ASSERT_TRUE(ipc::emit::rcon_game_log(app, line).ok());
    // The same record as the line before, now with its keys in ascending order, so log_content
    // comes first instead of profile_uuid.
    ASSERT_TRUE(ipc::emit::rcon_game_log(app, {line, ipc::emit::KeyOrder::Ascending}).ok());
    ASSERT_TRUE(ipc::emit::backup_cleanup_service_started(app, {}).ok());
    ASSERT_TRUE(ipc::emit::wipe_failed(app, "Wipe failed: \"x\"\\\n\x01/").ok());
    // An absent optional is written as null and its key stays, so a page can rely on the field
    // being there.
    ASSERT_TRUE(ipc::emit::server_version_updated(app, {"t1", "Island", std::nullopt}).ok());
    ASSERT_TRUE(ipc::emit::bulk_start_progress(app, {2, 1, "u", std::nullopt, "starting"}).ok());
    ASSERT_TRUE(ipc::emit::rcon_status_updated(app, {"u", "t", true, 1700000000, std::nullopt}).ok());

    // Listed in the order of the emits above, so the comparison also fixes the order of delivery.
    std::vector<std::pair<std::string, std::string>> want = {
        {"bulk_shutdown_started", R"({"mode":"graceful","restartAfterShutdown":false,"total":3})"},
        {"automated_backup_completed",
         R"({"backup_info":{"created_at":"2026-01-02","description":null,"display_name":"A","file_path":"/b/a.zip",)"
         R"("filename":"a.zip","size_bytes":5,"size_formatted":"5 B"},"profile_name":"Island","profile_uuid":"u"})"},
        {"rcon-game-log",
         R"({"profile_uuid":"u","profile_name":"","log_content":"hi","log_type":"command","timestamp":7})"},
        {"rcon-game-log",
         R"({"log_content":"hi","log_type":"command","profile_name":"","profile_uuid":"u","timestamp":7})"},
        {"backup_cleanup_service_started", "{}"},
        {"wipe_failed", R"("Wipe failed: \"x\"\\\n\u0001/")"},
        {"server-version-updated", R"({"tracking_id":"t1","profile_name":"Island","version":null})"},
        {"bulk_start_progress",
         R"({"total":2,"completed":1,"currentProfileUuid":"u","currentProfileName":null,"currentStatus":"starting"})"},
        {"rcon-status-updated",
         R"({"profile_uuid":"u","tracking_id":"t","is_connected":true,"timestamp":1700000000,"error_message":null})"},
    };
    EXPECT_EQ(seen, want);

    // A handle without a hub has to give an error instead of following the null pointer.
    ipc::AppHandle no_hub{std::make_shared<AppState>(), nullptr};
    EXPECT_FALSE(ipc::emit::wipe_failed(no_hub, "x").ok());
}

// A record event's payload is written straight to text: the value model's text, byte for byte,
// escapes, present and absent optionals alike.
TEST(Events, ARecordPayloadIsTheValueModelsText) {
    auto app = ipc::make_app_handle(std::make_shared<AppState>());
    std::vector<std::string> seen;
    for (const char* name : {"server-version-updated", "bulk_start_progress"})
        app.events->listen(name, [&seen](const std::string& p) { seen.push_back(p); });
    // Covers a quote, a non-ASCII letter, a backslash, a control byte and a newline; the record
    // below adds a four-byte UTF-8 character and an absent optional.
    const ServerVersionEvent version{"t\"1\u00e9", "Is\\land\x01", std::string("v\n2")};
    const BulkProgress progress{3, 0, std::nullopt, std::string("\xf0\x9f\x8c\x8b"), "done"};
    ASSERT_TRUE(ipc::emit::server_version_updated(app, version).ok());
    ASSERT_TRUE(ipc::emit::bulk_start_progress(app, progress).ok());
    // The expected text comes from the value model at run time, so the two writers are held to
    // each other. The outer parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(seen, (std::vector<std::string>{json_write(to_json(version)), json_write(to_json(progress))}));
}

}  // namespace
}  // namespace vam::test
