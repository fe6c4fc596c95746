/*
 * Turns event payloads into JSON text and hands each event to its receivers. The free emit
 * functions go through the hub in the application handle; the hub checks the name, wraps the text
 * in one frame shared by the pages, then calls the listeners with the bare payload. Pages and
 * listeners have separate locks but draw their ids from one counter. Delivery runs on the emitting
 * thread, pages first, so an emit returns after its last listener has run.
 */
#include "ipc/events.hpp"

#include <exception>

#include "logging/log.hpp"

namespace vam::ipc {

namespace {

bool event_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

std::string make_frame(std::string_view event, const std::string& payload) {
    std::string frame;
    // The fixed text takes 21 characters and the quotes around the name 2, so 24 spares a regrowth
    // for a name that needs no escaping.
    frame.reserve(event.size() + payload.size() + 24);
    frame += "{\"event\":";
    json_write_escaped(frame, event);
    frame += ",\"payload\":";
    frame += payload;
    frame += '}';
    return frame;
}

}  // namespace

Status check_event_name(std::string_view event) {
    bool ok = !event.empty();
    for (char c : event) ok = ok && event_name_char(c);
    if (!ok)
        return err("illegal event name `" + std::string(event) +
                   "`: only letters, digits, '-', '/', ':' and '_' are allowed");
    return {};
}

// The counter is atomic, so the id can be taken before the lock; an id given to a page is not
// given to a listener as well.
std::uint64_t EventHub::add_page(PageSink sink) {
    auto id = next_id_++;
    std::lock_guard l(pages_m_);
    pages_.emplace(id, std::move(sink));
    return id;
}

void EventHub::remove_page(std::uint64_t id) {
    std::lock_guard l(pages_m_);
    pages_.erase(id);
}

std::size_t EventHub::page_count() const {
    std::lock_guard l(pages_m_);
    return pages_.size();
}

std::uint64_t EventHub::listen(std::string event, Listener listener) {
    auto id = next_id_++;
    std::lock_guard l(listeners_m_);
    listeners_.emplace(std::move(event), std::make_pair(id, std::make_shared<Listener>(std::move(listener))));
    return id;
}

// The map is keyed by event name, so finding an id means a scan. An unknown id changes nothing.
void EventHub::unlisten(std::uint64_t id) {
    std::lock_guard l(listeners_m_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->second.first == id) {
            listeners_.erase(it);
            return;
        }
    }
}

Status EventHub::emit(std::string_view event, std::string payload) {
    VAM_TRY_VOID(check_event_name(event));
    Status first_failure;
    {
        // The lock is held while the sinks run, so a sink must not add, remove or count pages from
        // inside its call.
        std::lock_guard l(pages_m_);
        // The frame is made only when some page is there to take it.
        std::shared_ptr<const std::string> frame;
        if (!pages_.empty()) frame = std::make_shared<const std::string>(make_frame(event, payload));
        for (auto it = pages_.begin(); it != pages_.end();) {
            // One page that cannot take the event must not keep it from the others. A page fails
            // only once it has closed its stream or stopped reading it: it is gone for good, so it
            // is dropped here and later emits are not failed by it again.
            auto handed = it->second(frame);
            if (handed.ok()) {
                ++it;
                continue;
            }
            VAM_LOG_WARN("ipc::events", "Failed to hand event {} to page {}: {}", event, it->first,
                         handed.error());
            if (first_failure.ok()) first_failure = err(handed.error());
            it = pages_.erase(it);
        }
    }
    // Listeners run outside the lock, from a copy, so that one may listen or unlisten from inside.
    std::vector<std::shared_ptr<Listener>> targets;
    {
        std::lock_guard l(listeners_m_);
        auto [from, to] = listeners_.equal_range(event);
        // The shared pointer keeps a listener alive for this emit even if an earlier one unlistens
        // it; it is then still called one last time.
        for (auto it = from; it != to; ++it) targets.push_back(it->second.second);
    }
    for (const auto& listener : targets) {
        try {
            (*listener)(payload);
        } catch (const std::exception& e) {
            VAM_LOG_ERROR("ipc::events", "A listener of event {} failed: {}", event, e.what());
        } catch (...) {
            VAM_LOG_ERROR("ipc::events", "A listener of event {} failed with an unknown exception", event);
        }
    }
    return first_failure;
}

AppHandle make_app_handle(std::shared_ptr<AppState> state) {
    auto hub = std::make_shared<EventHub>();
    // Registered before `state` is moved into the handle below, which leaves the pointer empty.
    state->manage<EventHub>(hub);
    return AppHandle{std::move(state), std::move(hub)};
}

Status emit_payload_text(const AppHandle& app, std::string_view event, std::string payload) {
    if (!app.events) return err("no event hub: the window shell is not running");
    return app.events->emit(event, std::move(payload));
}

Status emit_json_event(const AppHandle& app, std::string_view event, Json payload) {
    return emit_payload_text(app, event, json_write(json_sorted(payload)));
}

Status emit_text_event(const AppHandle& app, std::string_view event, std::string_view text) {
    std::string payload;
    // Adds the surrounding quotes as well as the escapes, so an empty text still gives a valid
    // JSON string.
    json_write_escaped(payload, text);
    return emit_payload_text(app, event, std::move(payload));
}

}  // namespace vam::ipc
