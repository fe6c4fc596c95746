// The registry of long work under way: a guard holds its piece's place for as long as it lives (moved
// or not); the end of the program writes what it cut to the database with the end's reason, each
// piece under the profile it belongs to, found by uuid or by its folder, and nothing of what reached
// its outcome; a later success of a kind of work on a server clears the notices of it. Commands the
// catalogue declares as long work are listed by the restart's question for as long as their handlers
// run and no longer: the router holds their place, whatever the handler does, under the owner and
// the label the declaration takes from the payload, and marks their outcome when they succeed unless
// the handler marks it itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "database/db_conn.hpp"
#include "database/interrupted_work.hpp"
#include "database/profiles.hpp"
#include "ipc/long_work.hpp"
#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "services/long_work.hpp"

namespace vam::test {
namespace {

struct LongWorkRegistryTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app{state, nullptr};
    std::shared_ptr<DbConn> db;

    void SetUp() override {
        auto conn = database::init_database(dir.file("velkor_ark_manager.db"));
        ASSERT_TRUE(conn.ok()) << conn.error();
        db = std::make_shared<DbConn>(std::move(conn).value());
        state->manage<DbConn>(db);
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        for (const auto& [uuid, name, path] :
             {std::tuple{"p-1", "Island", "/srv/island"}, std::tuple{"p-2", "Center", "/srv/center"}})
            ASSERT_TRUE((*g)->execute("INSERT INTO profiles (uuid, name, install_path, tracking_id) "
                                      "VALUES (?1, ?2, ?3, ?1)",
                                      std::string(uuid), std::string(name), std::string(path))
                            .ok());
    }
    std::vector<InterruptedWork> recorded() {
        auto g = db->lock();
        auto rows = database::list_interrupted_work(**g);
        EXPECT_TRUE(rows.ok()) << rows.error();
        return rows.ok() ? *rows : std::vector<InterruptedWork>{};
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& w : long_work_handle(app)->running()) out.push_back(w.label);
        return out;
    }
};

TEST_F(LongWorkRegistryTest, AGuardHoldsItsPlaceUntilItEndsWhereverItWasMoved) {
    auto first = track_profile_work(app, long_work::kBackup, "p-1", "the backup");
    {
        auto second = track_folder_work(app, long_work::kInstall, "/srv/center", "the server installation");
        EXPECT_EQ(labels(), (std::vector<std::string>{"the backup", "the server installation"}));
    }
    EXPECT_EQ(labels(), (std::vector<std::string>{"the backup"}));
    LongWorkRegistry::Guard moved = std::move(first);
    first.release();  // the moved-from guard holds nothing
    EXPECT_EQ(labels(), (std::vector<std::string>{"the backup"}));
    moved = track_profile_work(app, long_work::kVerify, "p-2", "the verification of its files");
    EXPECT_EQ(labels(), (std::vector<std::string>{"the verification of its files"}));
    moved.release();
    EXPECT_TRUE(labels().empty());
    // A registry gone before its guards: their end is nothing.
    auto late = track_profile_work(app, long_work::kSync, "p-1", "the sync");
    state->clear();
    late.release();
}

TEST_F(LongWorkRegistryTest, AnEndWithNothingUnderWayRecordsNothing) {
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(end_long_work(app, now, now), 0u);  // nothing runs: nothing written
    EXPECT_TRUE(recorded().empty());
}

TEST_F(LongWorkRegistryTest, OnlyWhatTheEndCutIsRecordedAndWhatFinishesMeanwhileKeepsItsOutcome) {
    auto registry = long_work_handle(app);
    registry->clock = Clock::seconds([] { return 1'700'000'000; });
    auto install = track_folder_work(app, long_work::kInstall, "/srv/center", "the server installation");
    auto verify = track_profile_work(app, long_work::kVerify, "p-1", "the verification of its files");
    auto update = track_profile_work(app, long_work::kUpdate, "p-2", "the update");
    auto steamcmd = track_folder_work(app, long_work::kSteamCmdInstall, "/cache", "SteamCMD's download");
    auto failed_before = track_profile_work(app, long_work::kRestore, "p-1", "the restore of a backup");
    auto backup = track_profile_work(app, long_work::kBackup, "p-1", "the backup");
    auto wipe = track_profile_work(app, long_work::kWipe, "p-2", "the wipe");
    auto refused = track_profile_work(app, long_work::kRestore, "p-2", "the restore of a backup");
    auto failed_late = track_profile_work(app, long_work::kSync, "p-1", "the sync");
    failed_before.release();  // its own failure, before any end: nothing to record
    registry->clock = Clock::seconds([] { return 1'700'000'090; });
    registry->set_end_reason(long_work::kRestartedReason);

    registry->begin_end();
    // Failures of their own while the calls settle, before the end has ended any tool: an update
    // refused by its checks, a restore whose backup is gone. Their calls answer that; no record.
    update.release();
    refused.release();
    registry->ending_tools();
    // Under way as the tools are ended: one ends with its outcome, one without it (its SteamCMD
    // was ended), and one fails by itself (it runs no tool), which is again not the end's doing.
    EXPECT_TRUE(backup.finish());
    backup.release();
    verify.release();
    failed_late.release();
    // The wipe finishes on a thread of its own; the rest are still under way at the cut.
    std::thread wiper([&] {
        EXPECT_TRUE(wipe.finish());
        wipe.release();
    });
    wiper.join();
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(end_long_work(app, now, now), 3u);
    EXPECT_TRUE(install.cut());
    EXPECT_FALSE(install.finish());  // too late: it stops without its outcome
    EXPECT_EQ(install.ended_text(), "The server installation was ended: the Server Manager restarted");
    // The end waits for SteamCMD's download, not for the installation, which waits on SteamCMD.
    EXPECT_FALSE(registry->wait_for_outcomes(std::chrono::steady_clock::now()));
    steamcmd.release();
    EXPECT_TRUE(registry->wait_for_outcomes(now + std::chrono::seconds(30)));

    const auto rows = recorded();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind, LongWorkKind::Install);
    EXPECT_EQ(rows[0].profile_uuid, "p-2");  // by its folder
    EXPECT_EQ(rows[1].kind, LongWorkKind::Verify);
    EXPECT_EQ(rows[1].profile_uuid, "p-1");
    EXPECT_EQ(rows[1].label, "the verification of its files");
    EXPECT_EQ(rows[2].kind, LongWorkKind::SteamCmdInstall);
    EXPECT_EQ(rows[2].profile_uuid, std::nullopt);  // of no profile
    for (const auto& r : rows) {
        EXPECT_EQ(r.reason, "The Server Manager restarted");
        EXPECT_EQ(r.started_at, 1'700'000'000);
        EXPECT_EQ(r.interrupted_at, 1'700'000'090);
    }
}

TEST_F(LongWorkRegistryTest, EachKindKeepsOneNoticePerServerUntilDismissedOrALaterSuccessClearsIt) {
    auto insert = [&](LongWorkKind kind, std::optional<std::string> uuid, std::int64_t at) {
        InterruptedWork w;
        w.kind = kind;
        w.profile_uuid = std::move(uuid);
        w.label = "the " + std::string(enum_name(kind));
        w.reason = long_work::kRestartedReason;
        w.started_at = at - 10;
        w.interrupted_at = at;
        auto g = db->lock();
        ASSERT_TRUE(database::insert_interrupted_work(**g, {w}).ok());
    };
    // Three ends cut the installation of one server, one its backup, one another server's install.
    for (std::int64_t at : {100, 200, 300}) insert(long_work::kInstall, "p-2", at);
    insert(long_work::kBackup, "p-2", 310);
    insert(long_work::kInstall, "p-1", 320);
    insert(long_work::kSteamCmdInstall, std::nullopt, 330);
    auto rows = recorded();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, LongWorkKind::Install);
    EXPECT_EQ(rows[0].profile_uuid, "p-2");
    EXPECT_EQ(rows[0].interrupted_at, 300);  // the latest

    // Records written side by side before one per kind was kept: the latest shows, and its dismissal
    // takes those before it.
    {
        auto g = db->lock();
        for (int at : {400, 500})
            ASSERT_TRUE((*g)->execute("INSERT INTO interrupted_work (kind, profile_uuid, label, reason, "
                                      "started_at, interrupted_at) VALUES ('verify', 'p-1', 'v', 'r', 1, ?1)",
                                      at)
                            .ok());
    }
    rows = recorded();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].interrupted_at, 500);
    {
        auto g = db->lock();
        ASSERT_TRUE(database::dismiss_interrupted_work(**g, rows[4].id).ok());
    }
    EXPECT_EQ(recorded().size(), 4u);

    // A later installation of the server (known by its folder) that succeeds clears that server's
    // install notice, and only it.
    {
        auto later = track_folder_work(app, long_work::kInstall, "/srv/center", "the server installation");
        EXPECT_TRUE(later.finish());
    }
    ASSERT_TRUE(testing::eventually([&] { return recorded().size() == 3u; }));
    rows = recorded();
    EXPECT_EQ(rows[0].kind, LongWorkKind::Backup);
    EXPECT_EQ(rows[1].profile_uuid, "p-1");
    // One that ends without its outcome clears nothing; nor does SteamCMD's work clear a server's.
    track_profile_work(app, long_work::kBackup, "p-2", "the backup").release();
    EXPECT_TRUE(
        track_folder_work(app, long_work::kSteamCmdInstall, "/cache", "SteamCMD's download").finish());
    ASSERT_TRUE(testing::eventually([&] { return recorded().size() == 2u; }));
    EXPECT_EQ(recorded()[0].kind, LongWorkKind::Backup);
    // Dismissing a record twice, or one that is not there, is no error.
    {
        auto g = db->lock();
        for (std::int64_t id : {rows[0].id, rows[0].id, std::int64_t{999}})
            EXPECT_TRUE(database::dismiss_interrupted_work(**g, id).ok()) << id;
    }
    EXPECT_EQ(recorded().size(), 1u);
}

// The stored and written names are the ones the records have always held, and the pages key their
// advice by; a kind added without a row here fails the count.
TEST_F(LongWorkRegistryTest, EveryKindIsStoredAndSentUnderItsName) {
    const std::pair<LongWorkKind, const char*> kinds[] = {
        {LongWorkKind::Install, "install"},
        {LongWorkKind::Verify, "verify"},
        {LongWorkKind::Update, "update"},
        {LongWorkKind::SteamCmdInstall, "steamcmd_install"},
        {LongWorkKind::FrameworkInstall, "framework_install"},
        {LongWorkKind::PluginInstall, "plugin_install"},
        {LongWorkKind::Backup, "backup"},
        {LongWorkKind::Restore, "restore"},
        {LongWorkKind::Copy, "copy"},
        {LongWorkKind::Sync, "sync"},
        {LongWorkKind::Wipe, "wipe"},
    };
    ASSERT_EQ(std::size(kinds), EnumInfo<LongWorkKind>::names().size());
    std::vector<LongWorkRegistry::Guard> guards;
    for (const auto& [kind, name] : kinds) guards.push_back(track_profile_work(app, kind, "p-1", name));
    const auto now = std::chrono::steady_clock::now();
    ASSERT_EQ(end_long_work(app, now, now), std::size(kinds));
    const auto rows = recorded();
    ASSERT_EQ(rows.size(), std::size(kinds));
    auto g = db->lock();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [kind, name] = kinds[i];
        EXPECT_EQ(rows[i].kind, kind) << name;
        EXPECT_EQ(
            query_text(**g, "SELECT kind FROM interrupted_work WHERE id = " + std::to_string(rows[i].id)),
            name);
        EXPECT_EQ(to_json(rows[i])["kind"], name);
        auto read = from_json<InterruptedWork>(to_json(rows[i]));
        EXPECT_TRUE(read.ok() && *read == rows[i]) << name;
    }
}

// A kind another version of the program stored is shown all the same, without a kind of ours (the
// pages give it no advice), and its row is left as it was; a row without a kind is never written.
TEST_F(LongWorkRegistryTest, AStoredKindOfAnotherVersionReadsAsNoneAndKeepsItsRow) {
    auto g = db->lock();
    ASSERT_TRUE((*g)->execute("INSERT INTO interrupted_work (kind, profile_uuid, label, reason, started_at, "
                              "interrupted_at) VALUES ('defragment', 'p-1', 'the defragmentation', "
                              "'The Server Manager restarted', 1, 2)")
                    .ok());
    auto rows = database::list_interrupted_work(**g);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].kind, std::nullopt);
    EXPECT_EQ((*rows)[0].label, "the defragmentation");
    EXPECT_TRUE(to_json((*rows)[0])["kind"].is_null());
    EXPECT_EQ(query_text(**g, "SELECT kind FROM interrupted_work"), "defragment");

    InterruptedWork known{0, LongWorkKind::Backup, "p-1", "the backup", "r", 1, 2};
    InterruptedWork unknown{0, std::nullopt, "p-1", "the restore", "r", 1, 2};
    EXPECT_FALSE(database::insert_interrupted_work(**g, {known, unknown}).ok());
    EXPECT_EQ(database::list_interrupted_work(**g)->size(), 1u);  // all or none
}

namespace fs = std::filesystem;

constexpr const char* kHeldWorkUuid = "5d1c0b7e-2f4a-4c3b-9e8d-7a6b5c4d3e2f";
// What a {key} of a label is given.
constexpr const char* kPlaceholderText = "Game";

// The payload with `value` at `path` (a.b: member b of the object a) and kPlaceholderText at each
// {key} of `label`.
Json payload_for(const std::string& path, const Json& value, const std::string& label) {
    Json out = Json::object();
    auto put = [&out](const std::string& at, const Json& v) {
        Json* j = &out;
        std::size_t start = 0;
        for (auto dot = at.find('.'); dot != std::string::npos; start = dot + 1, dot = at.find('.', start)) {
            Json& next = (*j)[at.substr(start, dot - start)];
            if (!next.is_object()) next = Json::object();
            j = &next;
        }
        (*j)[at.substr(start)] = v;
    };
    for (auto open = label.find('{'); open != std::string::npos; open = label.find('{', open + 1))
        put(label.substr(open + 1, label.find('}', open) - open - 1), kPlaceholderText);
    put(path, value);
    return out;
}

std::string label_given(std::string label) {
    for (auto open = label.find('{'); open != std::string::npos; open = label.find('{', open))
        label.replace(open, label.find('}', open) - open + 1, kPlaceholderText);
    return label;
}

struct DeclaredLongWorkTest : ::testing::Test {
    ProfileRouter r;
    fs::path install = r.dir.path() / "held";

    DeclaredLongWorkTest() {
        r.sql(std::string("INSERT INTO profiles (uuid, name, install_path) VALUES ('") + kHeldWorkUuid +
              "', 'Held', '" + install.string() + "')");
    }

    std::vector<std::string> impact() {
        auto body = r.call("get_restart_impact", Json::object());
        auto parsed = json_parse_value(body);
        return parsed.ok() ? parsed->get<std::vector<std::string>>()
                           : std::vector<std::string>{"unreadable: " + body};
    }

    // Runs `real`'s call through the router with a stand-in handler that waits until `while_held`
    // has looked, then answers with `stand_in_answer` (a success by default); the reply.
    using Answer = std::function<ipc::Reply(const ipc::Invocation&)>;
    ipc::Reply held_call(const ipc::CommandEntry& real, Json payload, const std::function<void()>& while_held,
                         Answer stand_in_answer = {}) {
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        auto entered = std::make_shared<std::promise<void>>();
        auto in_handler = entered->get_future();
        ipc::CommandEntry stand_in = real;
        stand_in.kind = ipc::Kind::Async;
        stand_in.task = false;
        stand_in.run_sync = [opened, entered, stand_in_answer](ipc::Invocation inv) {
            entered->set_value();
            opened.wait();
            return stand_in_answer ? stand_in_answer(inv) : ipc::Reply{true, "null"};
        };
        ipc::CommandTable table;
        table.add(std::move(stand_in));
        auto answer = std::make_shared<std::promise<ipc::Reply>>();
        auto answered = answer->get_future();
        EXPECT_TRUE(ipc::dispatch_command(
            {real.name, std::move(payload), r.harness.app()},
            [answer](ipc::Reply reply) { answer->set_value(std::move(reply)); }, table));
        in_handler.wait();
        while_held();
        gate.set_value();
        return answered.get();
    }
};

TEST_F(DeclaredLongWorkTest, EveryDeclaredCommandIsNamedByTheRestartsQuestionWhileItsHandlerRuns) {
    std::size_t declared = 0;
    for (const auto* entry : command_table().all()) {
        if (!entry->long_work) continue;
        ++declared;
        SCOPED_TRACE(entry->name);
        const auto& d = *entry->long_work;
        const Json owner = d.owner == ipc::WorkOwner::Profile ? Json(kHeldWorkUuid) : Json(install.string());
        auto reply = held_call(*entry, payload_for(d.key, owner, d.label), [&] {
            EXPECT_EQ(impact(),
                      std::vector<std::string>{"Held: " + label_given(d.label) + " ends unfinished"});
            const auto running = long_work_handle(r.harness.app())->running();
            ASSERT_EQ(running.size(), 1u);
            EXPECT_EQ(running[0].kind, d.kind);
        });
        EXPECT_TRUE(reply.ok);
        // Released before the answer: a page that has it no longer sees the work.
        EXPECT_EQ(impact(), std::vector<std::string>{});
    }
    EXPECT_GE(declared, 16u);
}

// The player profile backup and restore and the staging copy write over files a cut leaves half
// written (an archive, a player's profile, the active INI files): each is long work of its kind.
TEST_F(DeclaredLongWorkTest, ThePlayerProfileBackupAndRestoreAndTheStagingCopyAreLongWork) {
    struct Decided {
        const char* command;
        LongWorkKind kind;
        ipc::WorkOwner owner;
        const char* key;
        const char* label;
    };
    for (const auto& want : {
             Decided{"backup_player_profile", LongWorkKind::Backup, ipc::WorkOwner::Profile,
                     "request.profile_uuid", "the backup of a player's profile"},
             Decided{"restore_player_profile", LongWorkKind::Restore, ipc::WorkOwner::Folder,
                     "request.install_path", "the restore of a player's profile"},
             Decided{"copy_staging_configs_to_active", LongWorkKind::Copy, ipc::WorkOwner::Folder,
                     "installPath", "the copy of its staged settings"},
         }) {
        SCOPED_TRACE(want.command);
        const auto* entry = command_table().find(want.command);
        ASSERT_TRUE(entry && entry->long_work);
        EXPECT_EQ(entry->long_work->kind, want.kind);
        EXPECT_EQ(entry->long_work->owner, want.owner);
        EXPECT_EQ(entry->long_work->key, want.key);
        EXPECT_EQ(entry->long_work->label, want.label);
    }
    // The real staging copy: it runs, answers, and leaves nothing listed.
    const fs::path windows = install / "ShooterGame" / "Saved" / "Config" / "WindowsServer";
    for (const char* file : {"GameUserSettings.ini", "Game.ini"})
        testing::write_file(windows / "staging_configs" / file, std::string("[staged] ") + file + "\n");
    EXPECT_EQ(r.call("copy_staging_configs_to_active", {{"installPath", install.string()}}), "null");
    EXPECT_EQ(testing::read_file(windows / "Game.ini"), "[staged] Game.ini\n");
    EXPECT_EQ(impact(), std::vector<std::string>{});
}

// A handler that takes no HeldWork has reached its outcome when its call succeeds: the router
// finishes its work as it answers, which clears the notices earlier ends left of that work on its
// server, and a call that fails clears nothing. One that takes HeldWork marks its outcome itself,
// owner by owner for work of several: the router finishes nothing for it.
TEST_F(DeclaredLongWorkTest, TheRouterMarksTheOutcomeOfASuccessUnlessTheHandlerMarksItItself) {
    auto notices = [&] {
        auto g = r.shared->lock();
        auto rows = database::list_interrupted_work(**g);
        EXPECT_TRUE(rows.ok()) << rows.error();
        std::vector<LongWorkKind> kinds;
        for (const auto& w : rows.ok() ? *rows : std::vector<InterruptedWork>{})
            if (w.kind) kinds.push_back(*w.kind);
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    };
    {
        auto g = r.shared->lock();
        for (auto kind : {LongWorkKind::Copy, LongWorkKind::Sync})
            ASSERT_TRUE(database::insert_interrupted_work(
                            **g, {{0, kind, kHeldWorkUuid, "earlier", long_work::kRestartedReason, 1, 2}})
                            .ok());
    }

    const auto* copy = command_table().find("copy_staging_configs_to_active");
    ASSERT_TRUE(copy && copy->long_work);
    EXPECT_FALSE(copy->takes_held_work);
    EXPECT_FALSE(held_call(
                     *copy, {{"installPath", install.string()}}, [] {},
                     [](const ipc::Invocation&) { return ipc::reply_error("disk full"); })
                     .ok);

    const auto* sync = command_table().find("sync_ini_to_servers");
    ASSERT_TRUE(sync && sync->long_work);
    EXPECT_TRUE(sync->takes_held_work);
    const fs::path other = r.dir.path() / "elsewhere";
    auto sync_finishing = [&](const fs::path& owner) {
        return held_call(
            *sync,
            payload_for(sync->long_work->key, Json::array({install.string(), other.string()}), "{fileType}"),
            [] {},
            [&](const ipc::Invocation& inv) {
                auto work = ipc::ArgExtractor<ipc::HeldWork>::extract(inv, "work");
                EXPECT_EQ(work->pieces().size(), 2u);
                work->finish_owner(owner.string());
                return ipc::Reply{true, "null"};
            });
    };
    EXPECT_TRUE(sync_finishing(other).ok);  // succeeded, but not on this server

    const fs::path windows = install / "ShooterGame" / "Saved" / "Config" / "WindowsServer";
    for (const char* file : {"GameUserSettings.ini", "Game.ini"})
        testing::write_file(windows / "staging_configs" / file, std::string("[staged] ") + file + "\n");
    EXPECT_EQ(r.call("copy_staging_configs_to_active", {{"installPath", install.string()}}), "null");
    ASSERT_TRUE(
        testing::eventually([&] { return notices() == std::vector<LongWorkKind>{LongWorkKind::Sync}; }));

    EXPECT_TRUE(sync_finishing(install).ok);
    ASSERT_TRUE(testing::eventually([&] { return notices().empty(); }));
}

Result<void> marks_its_own_outcome(ipc::HeldWork) {
    return {};
}

// Only a command declared as long work has work held for it: a handler that takes it without the
// declaration is a broken rule of the program, refused when the table is made.
TEST(HeldWorkTest, OnlyACommandDeclaredAsLongWorkTakesItsHeldWork) {
    ipc::CommandTable table;
    auto entry = ipc::make_entry<&marks_its_own_outcome>("commands::t", "hold_it", ipc::Kind::Async, {});
    EXPECT_TRUE(entry.takes_held_work);
    EXPECT_DEATH(table.add(entry),
                 "command hold_it takes the long work held for it, but is not declared as long work");
    table.add(ipc::with_long_work(entry, {LongWorkKind::Copy, ipc::WorkOwner::Folder, "path", "the copy"}));
    EXPECT_NE(table.find("hold_it"), nullptr);
}

// A list key is one piece of work for each owner it names; without the key no work is listed, and
// the handler refuses the call as before.
TEST_F(DeclaredLongWorkTest, AListKeyHoldsOnePieceForEachOwnerAndAMissingKeyNone) {
    const auto* sync = command_table().find("sync_ini_to_servers");
    ASSERT_TRUE(sync && sync->long_work);
    const fs::path other = r.dir.path() / "elsewhere";
    auto payload = payload_for(sync->long_work->key, Json::array({install.string(), other.string()}),
                               sync->long_work->label);
    held_call(*sync, payload, [&] {
        auto lines = impact();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{other.string() + ": the sync of its Game ends unfinished",
                                                   "Held: the sync of its Game ends unfinished"}));
    });
    EXPECT_EQ(impact(), std::vector<std::string>{});

    const auto* restore = command_table().find("restore_server_backup");
    ASSERT_TRUE(restore && restore->long_work);
    held_call(*restore, Json::object(), [&] { EXPECT_EQ(impact(), std::vector<std::string>{}); });
    EXPECT_EQ(r.error_of("restore_server_backup", Json::object()),
              "invalid args `profileUuid` for command `restore_server_backup`: command restore_server_backup "
              "missing required key profileUuid");
}

}  // namespace
}  // namespace vam::test
