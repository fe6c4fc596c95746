#pragma once
// The network shell's stand-in (tests/fakes/netsh) in a folder of its own: its rules and knobs in
// a JSON state file, every call's arguments in a log, and the environment that puts it first on
// PATH, for this process (`on_path`) or for a running application (`env`).
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/environment.hpp"
#include "temp_dir.hpp"

namespace vam::test {

class NetshStandIn {
  public:
    NetshStandIn() {
        std::filesystem::create_directories(bin_dir());
        std::filesystem::create_symlink(std::filesystem::path(VAM_FAKES_DIR) / "netsh", bin_dir() / "netsh");
        save(nlohmann::json{{"rules", nlohmann::json::array()}});
    }

    std::filesystem::path bin_dir() const { return dir_ / "bin"; }
    std::filesystem::path state_path() const { return dir_ / "state.json"; }
    std::filesystem::path log_path() const { return dir_ / "calls.log"; }

    // PATH with the stand-in first, and the files it uses.
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"PATH", bin_dir().string() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin")},
                {"VAM_FAKE_NETSH_STATE", state_path().string()},
                {"VAM_FAKE_NETSH_LOG", log_path().string()}};
    }

    nlohmann::json state() const {
        auto j = nlohmann::json::parse(testing::read_file(state_path()), nullptr, false);
        return j.is_discarded() ? nlohmann::json::object() : j;
    }
    void save(const nlohmann::json& state) const { testing::write_file(state_path(), state.dump(2)); }
    // One knob of the state ("refuse", "refuse_verb", "nomatch_on_stderr", "bad_utf8", "hang").
    void set(const std::string& knob, const nlohmann::json& value) const {
        auto s = state();
        s[knob] = value;
        save(s);
    }
    void add_rule(const nlohmann::json& rule) const {
        auto s = state();
        s["rules"].push_back(rule);
        save(s);
    }

    // The names of the stored rules in order, each with " [off]" when disabled.
    std::vector<std::string> rules() const {
        std::vector<std::string> out;
        const auto s = state();
        for (const auto& r : s["rules"])
            out.push_back(r.value("name", "") + (r.value("enabled", true) ? "" : " [off]"));
        return out;
    }
    std::optional<nlohmann::json> rule(const std::string& name) const {
        const auto s = state();
        for (const auto& r : s["rules"])
            if (r.value("name", "") == name) return r;
        return std::nullopt;
    }

    // Every call so far, its arguments joined by " | ".
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::string line;
        std::istringstream in(testing::read_file(log_path()));
        while (std::getline(in, line)) {
            std::string joined;
            for (char c : line) joined += c == '\t' ? std::string(" | ") : std::string(1, c);
            out.push_back(joined);
        }
        return out;
    }
    void forget_calls() const { testing::write_file(log_path(), ""); }

  private:
    TempDir dir_{"netsh"};
};

}  // namespace vam::test
