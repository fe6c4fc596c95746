/*
 * Keeps a registry of long-running work so that the end of the application can wait for it, cut it
 * and report what was left undone. A command declared as long work gets one piece per owner before
 * its handler runs, and its wrapped reply finishes and releases the pieces. A piece lives as long
 * as its guard, and is either finished or cut, whichever comes first under the registry's lock.
 * The end sets its flags in the registry, waits for outcomes and then cuts the rest; every change
 * a waiter may depend on is judged under that same lock.
 */
#include "ipc/long_work.hpp"

#include <algorithm>
#include <map>

#include "database/db_conn.hpp"
#include "database/interrupted_work.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "platform/environment.hpp"
#include "runtime/first_use.hpp"
#include "runtime/runtime.hpp"

namespace vam {

namespace {

constexpr const char* kLongWorkLog = "ipc::long_work";

// "The Server Manager restarted" as the end of a sentence: "the Server Manager restarted".
std::string lower_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The kinds the end cuts at once, not waiting for their outcome: they wait on SteamCMD, which the end
// ends, or count down to a server's shutdown, and would only hold the end up.
bool cut_at_once(LongWorkKind kind) {
    return kind == long_work::kInstall || kind == long_work::kVerify || kind == long_work::kUpdate;
}

// What kHoldVariable names: each kind with whether it waits for the cut (else for the end's begin).
const std::map<std::string, bool>& held_kinds() {
    static const std::map<std::string, bool> kinds = [] {
        std::map<std::string, bool> out;
        const std::string list = platform::get_env(long_work::kHoldVariable).value_or("");
        std::size_t at = 0;
        // An item runs to the next comma or to the end of the list: "a,b:cut" gives a as false and
        // b as true. At the last item `comma` is the list's size, so `at` passes it and the loop
        // stops; an empty list gives one empty item, which is skipped.
        while (at <= list.size()) {
            const auto comma = std::min(list.find(',', at), list.size());
            std::string item = list.substr(at, comma - at);
            at = comma + 1;
            if (item.empty()) continue;
            const bool until_cut = item.ends_with(":cut");
            if (until_cut) item.resize(item.size() - 4);
            out[item] = until_cut;
        }
        return out;
    }();
    return kinds;
}

// The notices earlier ends left of this work's kind on its server go once a piece of it finishes.
void clear_notices_of(const ipc::AppHandle& app, RunningWork work) {
    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    if (!db) return;
    spawn(
        [app, db, work = std::move(work)]() -> awaitable<void> {
            auto cleared = co_await with_db(db, [work](database::Connection& c) -> Result<int> {
                auto read = database::get_all_profiles(c);
                // A failed read counts as no profiles: the uuid the work carries then still serves
                // as the owner, while work known only by an install path is left with no owner.
                const std::vector<Profile> profiles =
                    read.ok() ? std::move(read).value() : std::vector<Profile>{};
                std::optional<std::string> owner;
                if (const Profile* p = work_owner(work, profiles))
                    owner = p->uuid;
                else if (!work.profile_uuid.empty())
                    owner = work.profile_uuid;
                return database::clear_interrupted_work(c, work.kind, owner);
            });
            if (!cleared.ok())
                VAM_LOG_WARN(kLongWorkLog, "[APP] Failed to clear the notices of interrupted {}: {}",
                             work.label, cleared.error());
            else if (*cleared > 0)
                (void)ipc::emit::interrupted_work_changed(app, {});
        },
        "clear interrupted work");
}

}  // namespace

// A uuid, when the work has one, decides alone; the install path is compared only without it, and
// an empty path matches no profile. The result points into `profiles` and is valid only as long as
// that vector is unchanged.
const Profile* work_owner(const RunningWork& w, const std::vector<Profile>& profiles) {
    for (const auto& p : profiles)
        if (w.profile_uuid.empty() ? !w.install_path.empty() && p.install_path == w.install_path
                                   : p.uuid == w.profile_uuid)
            return &p;
    return nullptr;
}

std::string work_owner_name(const RunningWork& w, const std::vector<Profile>& profiles) {
    if (const Profile* p = work_owner(w, profiles)) return p->name;
    return w.profile_uuid.empty() ? w.install_path : w.profile_uuid;
}

LongWorkRegistry::Guard& LongWorkRegistry::Guard::operator=(Guard&& o) noexcept {
    if (this != &o) {
        // The piece held so far ends before the new one is taken over. Setting the other guard's
        // id to 0 keeps its destructor or a later release from ending the moved piece.
        release();
        registry_ = std::move(o.registry_);
        id_ = std::exchange(o.id_, 0);
        app_ = std::move(o.app_);
    }
    return *this;
}

// Can be called again without effect, since id 0 means no piece. The registry is held weakly, so a
// guard may outlive it.
void LongWorkRegistry::Guard::release() {
    if (id_ == 0) return;
    if (auto r = registry_.lock()) r->end(id_);
    id_ = 0;
}

// Marks the outcome as reached and tells whether it stands: false means the end cut the piece
// first and has already reported it as interrupted. A guard without a piece, or whose registry is
// gone, answers true, so work that nobody tracks goes on as usual.
bool LongWorkRegistry::Guard::finish() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r) return true;
    std::optional<RunningWork> first;
    {
        std::lock_guard l(r->m_);
        auto it = r->running_.find(id_);
        if (it == r->running_.end()) return true;
        if (it->second.cut) return false;
        // Set only by the first finish, so repeated calls do not clear the notices again.
        if (!it->second.finished) first = it->second.work;
        it->second.finished = true;
    }
    r->changed_.notify_all();
    if (first) clear_notices_of(app_, std::move(*first));
    return true;
}

bool LongWorkRegistry::Guard::cut() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r) return false;
    std::lock_guard l(r->m_);
    auto it = r->running_.find(id_);
    return it != r->running_.end() && it->second.cut;
}

// For the label "the sync" and the reason "The Server Manager restarted" this gives "The sync was
// ended: the Server Manager restarted". The reason is read straight from the field because the
// lock is already held here.
std::string LongWorkRegistry::Guard::ended_text() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r) return "The work was ended";
    std::lock_guard l(r->m_);
    auto it = r->running_.find(id_);
    std::string label = it == r->running_.end() ? "the work" : it->second.work.label;
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z')
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label + " was ended: " + lower_first(r->end_reason_);
}

void LongWorkRegistry::Guard::hold_for_test() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r) return;
    std::unique_lock l(r->m_);
    auto it = r->running_.find(id_);
    if (it == r->running_.end()) return;
    const auto held = held_kinds().find(std::string(enum_name(it->second.work.kind)));
    if (held == held_kinds().end()) return;
    const bool until_cut = held->second;
    VAM_LOG_INFO(kLongWorkLog, "[APP] Holding {} until the end {}", it->second.work.label,
                 until_cut ? "cuts it" : "begins");
    const auto id = id_;
    // The wait gives up the lock, so the piece is looked up anew by id each time: `it` may no
    // longer be valid. A piece that has left the registry also ends a wait for the cut.
    r->changed_.wait(l, [&] {
        if (!until_cut) return r->end_begun_;
        auto at = r->running_.find(id);
        return at == r->running_.end() || at->second.cut;
    });
}

std::string LongWorkRegistry::Guard::owner() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r) return {};
    std::lock_guard l(r->m_);
    auto it = r->running_.find(id_);
    if (it == r->running_.end()) return {};
    const auto& w = it->second.work;
    return w.profile_uuid.empty() ? w.install_path : w.profile_uuid;
}

// Answers as soon as the end has begun, even if this piece is not cut yet; `cut` is the narrower
// question. The lock is taken twice in turn, once by each call, never nested.
std::optional<std::string> LongWorkRegistry::Guard::ended() const {
    auto r = id_ == 0 ? nullptr : registry_.lock();
    if (!r || !r->ending()) return std::nullopt;
    return ended_text();
}

// The registry must be owned by a shared pointer, as the guard takes a weak one from it. The id is
// drawn under the lock, so ids follow the order in which pieces enter the registry.
LongWorkRegistry::Guard LongWorkRegistry::begin(RunningWork work, ipc::AppHandle app) {
    work.started_at = clock.unix_seconds();
    std::lock_guard l(m_);
    work.id = next_id_++;
    const auto id = work.id;
    // Begun once the end has cut the work under way: it is cut too, and stops at its first step.
    running_.emplace(id, Piece{std::move(work), false, cut_});
    return Guard(weak_from_this(), id, std::move(app));
}

void LongWorkRegistry::end(std::uint64_t id) {
    {
        std::lock_guard l(m_);
        auto it = running_.find(id);
        if (it == running_.end()) return;
        // Only the end's doing is recorded: work of a tool the end ended. Anything else that ends
        // without its outcome failed by itself, and its call has that failure for its answer.
        const auto& piece = it->second;
        // A piece already cut is left out because `cut` has returned it; one ended here is kept
        // for `cut` to return later. The copy must be made before the erase, which destroys what
        // `piece` refers to.
        if (ending_tools_ && !piece.finished && !piece.cut && cut_at_once(piece.work.kind))
            ended_unfinished_.push_back(piece.work);
        running_.erase(it);
    }
    changed_.notify_all();
}

// A snapshot that also holds pieces already finished or cut whose guards are still alive.
std::vector<RunningWork> LongWorkRegistry::running() const {
    std::lock_guard l(m_);
    std::vector<RunningWork> out;
    out.reserve(running_.size());
    for (const auto& [id, piece] : running_) out.push_back(piece.work);
    return out;
}

void LongWorkRegistry::set_end_reason(std::string reason) {
    std::lock_guard l(m_);
    end_reason_ = std::move(reason);
}

std::string LongWorkRegistry::end_reason() const {
    std::lock_guard l(m_);
    return end_reason_;
}

// Wakes the pieces held until the end begins; those held until the cut sleep on.
void LongWorkRegistry::begin_end() {
    {
        std::lock_guard l(m_);
        end_begun_ = true;
    }
    changed_.notify_all();
}

// From here on, an install, verification or update that ends without an outcome is put down to the
// end, not to a failure of its own.
void LongWorkRegistry::ending_tools() {
    std::lock_guard l(m_);
    end_begun_ = true;
    ending_tools_ = true;
}

bool LongWorkRegistry::ending() const {
    std::lock_guard l(m_);
    return end_begun_;
}

// True once only unfinished work of the kinds cut at once is left, which includes nothing running
// at all; false if `until` passes first. A finished piece still counts as pending until its guard
// lets go, whatever its kind.
bool LongWorkRegistry::wait_for_outcomes(std::chrono::steady_clock::time_point until) {
    std::unique_lock l(m_);
    return changed_.wait_until(l, until, [&] {
        return std::all_of(running_.begin(), running_.end(), [](const auto& entry) {
            return !entry.second.finished && cut_at_once(entry.second.work.kind);
        });
    });
}

std::vector<RunningWork> LongWorkRegistry::cut() {
    std::vector<RunningWork> out;
    {
        std::lock_guard l(m_);
        // Set under the same lock as the loop below, so no piece slips between them: one begun
        // earlier is met by the loop, one begun later starts out cut and is not in the returned
        // list.
        cut_ = true;
        out = std::move(ended_unfinished_);
        ended_unfinished_.clear();
        for (auto& [id, piece] : running_) {
            if (piece.finished || piece.cut) continue;
            piece.cut = true;
            out.push_back(piece.work);
        }
    }
    changed_.notify_all();
    // Pieces that ended early come first in `out`, so sorting by id restores the order of
    // beginning: 3, 1, 2 becomes 1, 2, 3.
    std::sort(out.begin(), out.end(), [](const RunningWork& a, const RunningWork& b) { return a.id < b.id; });
    return out;
}

std::shared_ptr<LongWorkRegistry> long_work_handle(const ipc::AppHandle& app) {
    return registered_or_made<LongWorkRegistry>(*app.state);
}

namespace ipc {

namespace {

// The member at `path` (a.b: member b of object a), or null.
const Json* member_at(const Json& payload, std::string_view path) {
    // For "a.b" the first round finds a and shortens the path to "b"; the second finds b and
    // stops. A missing member, or a step into something that is not an object, gives null. The
    // result points into `payload`.
    const Json* at = &payload;
    while (at) {
        const auto dot = path.find('.');
        const std::string name(path.substr(0, dot));
        if (!at->is_object()) return nullptr;
        auto it = at->find(name);
        at = it == at->end() ? nullptr : &*it;
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return at;
}

// "the sync of its {fileType}" with the payload's fileType in its place.
std::string label_of(std::string label, const Json& payload) {
    for (std::size_t open = label.find('{'); open != std::string::npos; open = label.find('{', open)) {
        const auto close = label.find('}', open);
        if (close == std::string::npos) break;
        const Json* value = member_at(payload, std::string_view(label).substr(open + 1, close - open - 1));
        // A missing or non-string member leaves nothing in the placeholder's place.
        const std::string text = value && value->is_string() ? value->get<std::string>() : std::string();
        label.replace(open, close - open + 1, text);
        // Goes on behind the inserted text, so braces inside a payload value are not taken for
        // another placeholder.
        open += text.size();
    }
    return label;
}

// Stand for a call without long work: finishing this guard answers true and it is never cut, so
// handlers need no separate case.
const LongWorkRegistry::Guard kNoPiece;
const std::vector<LongWorkRegistry::Guard> kNoPieces;

}  // namespace

const std::vector<LongWorkRegistry::Guard>& HeldWork::pieces() const {
    return pieces_ ? *pieces_ : kNoPieces;
}

const LongWorkRegistry::Guard& HeldWork::piece() const {
    return pieces().empty() ? kNoPiece : pieces().front();
}

// Lets a command over several servers mark each one's outcome on its own. The owner is compared
// with the piece's uuid, or its install path if it has no uuid.
void HeldWork::finish_owner(std::string_view owner) const {
    for (const auto& p : pieces())
        if (p.owner() == owner) (void)p.finish();
}

Result<HeldWork> ArgExtractor<HeldWork>::extract(const Invocation& inv, const char*) {
    // The copy shares the call's pieces instead of beginning new ones.
    return inv.work ? *inv.work : HeldWork{};
}

// Must run before the handler's arguments are extracted, since it sets `inv.work`. The reply comes
// back unwrapped when the command is not long work, its payload is not JSON, there is no state or
// no owner is found.
ReplyHandle hold_long_work(const CommandEntry& entry, Invocation& inv, ReplyHandle reply) {
    const Json* args = std::get_if<Json>(&inv.payload);
    if (!entry.long_work || !args || !inv.app.state) return reply;
    const auto& declared = *entry.long_work;
    std::vector<std::string> owners;
    // One string gives one owner; an array gives one per string item, so ["a", "b"] begins two
    // pieces with the same label.
    if (const Json* owner = member_at(*args, declared.key)) {
        if (owner->is_string()) owners.push_back(owner->get<std::string>());
        if (owner->is_array())
            for (const auto& item : *owner)
                if (item.is_string()) owners.push_back(item.get<std::string>());
    }
    if (owners.empty()) return reply;
    auto registry = long_work_handle(inv.app);
    const std::string label = label_of(declared.label, *args);
    auto held = std::make_shared<std::vector<LongWorkRegistry::Guard>>();
    for (auto& owner : owners) {
        RunningWork work;
        work.kind = declared.kind;
        (declared.owner == WorkOwner::Profile ? work.profile_uuid : work.install_path) = std::move(owner);
        work.label = label;
        held->push_back(registry->begin(std::move(work), inv.app));
    }
    inv.work = std::make_shared<const HeldWork>(held);
    return [held, own_outcome = entry.takes_held_work, reply = std::move(reply)](Reply r) {
        // A handler that does not mark its work's outcome has reached it when it succeeds.
        if (r.ok && !own_outcome)
            for (const auto& piece : *held) (void)piece.finish();
        // Empties the vector shared with the handler's copies, so the pieces end now even if a
        // copy lives on, and before the caller gets its answer. After a failed reply they end here
        // unfinished.
        held->clear();
        reply(std::move(r));
    };
}

}  // namespace ipc

}  // namespace vam
