#pragma once
// Calls commands the way the pages do, through the router, and hands back what the page would get:
// the reply body, or the error text.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "ipc/router.hpp"
#include "main/command_table.hpp"
#include "model/json.hpp"

namespace vam::testing {

class CommandHarness {
  public:
    explicit CommandHarness(ipc::AppHandle app) : app_(std::move(app)) {}

    // The reply as the router sent it; none when no command has that name. A call without a reply
    // in time fails as "no reply".
    std::optional<ipc::Reply> reply(const std::string& name, Json payload,
                                    std::chrono::seconds limit = std::chrono::seconds(30)) const {
        // Shared with the reply handle: an answer that comes after the limit lands in a live promise.
        auto done = std::make_shared<std::promise<ipc::Reply>>();
        auto answer = done->get_future();
        ipc::Invocation inv{name, std::move(payload), app_};
        if (!ipc::dispatch_command(
                std::move(inv), [done](ipc::Reply r) { done->set_value(std::move(r)); }, command_table()))
            return std::nullopt;
        if (answer.wait_for(limit) != std::future_status::ready) return ipc::Reply{false, "no reply"};
        return answer.get();
    }

    // The reply body exactly as the page receives it; errors are prefixed with "ERR ", and an
    // unknown name gives "no such command".
    std::string call(const std::string& name, Json payload = Json::object()) const {
        auto r = reply(name, std::move(payload));
        if (!r) return "no such command";
        return r->ok ? r->body : "ERR " + r->body;
    }

    // The error text of a failed call without its JSON quoting; "" when the call succeeded.
    std::string error_of(const std::string& name, Json payload = Json::object()) const {
        auto r = reply(name, std::move(payload));
        if (!r) return "no such command";
        if (r->ok) return "";
        auto text = json_parse_value(r->body);
        return text.ok() && text->is_string() ? text->get<std::string>() : r->body;
    }

    const ipc::AppHandle& app() const { return app_; }

  private:
    ipc::AppHandle app_;
};

}  // namespace vam::testing
