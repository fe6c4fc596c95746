#pragma once
// Events pushed to the pages: every emit is a broadcast of a name and a compact JSON payload to
// every connected page and to every back-end listener of that name. Nothing is stored: a page that
// connects later never sees an earlier event.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "model/json_append.hpp"
#include "model/record.hpp"
#include "runtime/result.hpp"

namespace vam::ipc {

// Letters, digits, '-', '/', ':' and '_'; anything else fails the emit before it is sent.
Status check_event_name(std::string_view event);

class EventHub {
  public:
    // Hands one event to a page; must not block. `frame` is {"event":<name>,"payload":<payload>},
    // shared by every page of the emit.
    using PageSink = std::function<Status(const std::shared_ptr<const std::string>& frame)>;
    // A back-end listener; runs on the emitting thread before the emit returns.
    using Listener = std::function<void(const std::string& payload)>;

    std::uint64_t add_page(PageSink sink);
    void remove_page(std::uint64_t id);
    std::size_t page_count() const;

    std::uint64_t listen(std::string event, Listener listener);
    void unlisten(std::uint64_t id);

    // `payload` is compact JSON text. Every page and every listener of the name receives it, also
    // when handing it to one page fails; the first such failure is then returned and that page is
    // removed (a sink fails only for a page that is gone). A listener that throws is logged and
    // skipped.
    Status emit(std::string_view event, std::string payload);

  private:
    mutable std::mutex pages_m_;
    std::map<std::uint64_t, PageSink> pages_;
    std::mutex listeners_m_;
    std::multimap<std::string, std::pair<std::uint64_t, std::shared_ptr<Listener>>, std::less<>> listeners_;
    std::atomic<std::uint64_t> next_id_{1};
};

// The application handle over `state`, with a new event hub registered in it (so services can
// also reach the hub by type).
AppHandle make_app_handle(std::shared_ptr<AppState> state);

// ---- The hub-level emits. Events are sent through their typed emitters of ipc/event_list.hpp;
// these are what the emitters are made of, and what carries the pages' own events (which the pages
// name) through "plugin:event|emit". Each takes the application handle first and fails with the
// hub's error.

// A generic object built at the emit site: written with its keys in ascending byte order.
Status emit_json_event(const AppHandle& app, std::string_view event, Json payload);
// One JSON string.
Status emit_text_event(const AppHandle& app, std::string_view event, std::string_view text);
// Compact JSON text as it is.
Status emit_payload_text(const AppHandle& app, std::string_view event, std::string payload);
// A typed record: keys in the record's field order, absent optionals as null. Written straight to
// text, the same bytes as through the value model.
template <class T>
Status emit_record_event(const AppHandle& app, std::string_view event, const T& record) {
    return emit_payload_text(app, event, json_write_typed(record));
}

}  // namespace vam::ipc
