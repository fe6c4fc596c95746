#pragma once
// Shared pieces of the profile tests: the Windows-tool stand-ins on PATH, recording stand-ins
// for the status service, the plugin-framework installer and the firewall, and a database behind
// the router that calls commands with the JSON a page sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.hpp"
#include "database/db_conn.hpp"
#include "database_fixture.hpp"
#include "platform/environment.hpp"
#include "services/profile_services.hpp"

namespace vam::test {

namespace pc = commands::profile_commands;

// The build's fakes folder goes in front of PATH once per test process, so "robocopy" and
// "attrib" are the stand-ins.
inline void use_tool_stand_ins() {
    static const bool done = [] {
        const auto path = platform::get_env("PATH").value_or("/usr/bin:/bin");
        (void)platform::set_env("PATH", std::string(VAM_FAKES_DIR) + ":" + path);
        return true;
    }();
    (void)done;
}

// Sets an environment variable for the scope's lifetime.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value)
        : name_(std::move(name)), old_(platform::get_env(name_)) {
        (void)platform::set_env(name_, value);
    }
    ~ScopedEnv() {
        if (old_)
            (void)platform::set_env(name_, *old_);
        else
            (void)platform::unset_env(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Standard output written while fn runs; the capture ends even when fn fails an assertion.
template <class F>
std::string stdout_of(F&& fn) {
    ::testing::internal::CaptureStdout();
    std::forward<F>(fn)();
    return ::testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Every call, in order, as "register <id> <name> <path>", "unregister <id>", "status <id>" or
// "path <id> <path>".
class RecordingStatusService : public pc::ProfileStatusService {
  public:
    void register_server(const std::string& id, const std::string& name, const std::string& path) override {
        std::lock_guard l(m_);
        calls_.push_back("register " + id + " " + name + " " + path);
        statuses_[id] = ServerStatus::Offline;
    }
    void unregister_server(const std::string& id) override {
        std::lock_guard l(m_);
        calls_.push_back("unregister " + id);
        statuses_.erase(id);
    }
    std::optional<ServerStatus> get_status(const std::string& id) override {
        std::lock_guard l(m_);
        calls_.push_back("status " + id);
        auto it = statuses_.find(id);
        if (it == statuses_.end()) return std::nullopt;
        return it->second;
    }
    void update_install_path(const std::string& id, const std::string& path) override {
        std::lock_guard l(m_);
        calls_.push_back("path " + id + " " + path);
    }
    void set_status(const std::string& id, ServerStatus s) {
        std::lock_guard l(m_);
        statuses_[id] = s;
    }
    std::vector<std::string> calls() const {
        std::lock_guard l(m_);
        return calls_;
    }

  private:
    mutable std::mutex m_;
    std::vector<std::string> calls_;
    std::map<std::string, ServerStatus> statuses_;
};

// Writes one framework file into the plugin folder (so a later plugin copy can be seen to land
// over it) unless told to fail.
class RecordingArkApiInstaller : public pc::ArkApiInstaller {
  public:
    [[nodiscard]] awaitable<Status> download_and_install_arkapi(std::string install_path,
                                                                std::vector<std::string> preserve,
                                                                bool update_mode) override {
        {
            std::lock_guard l(m_);
            calls_.push_back(install_path + " preserve=" + std::to_string(preserve.size()) +
                             " update=" + (update_mode ? "true" : "false"));
        }
        if (failure) co_return err(*failure);
        spit(std::filesystem::path(install_path) /
                 "ShooterGame/Binaries/Win64/ArkApi/Plugins/Framework/info.txt",
             "framework");
        co_return Status{};
    }
    std::vector<std::string> calls() const {
        std::lock_guard l(m_);
        return calls_;
    }
    std::optional<std::string> failure;

  private:
    mutable std::mutex m_;
    std::vector<std::string> calls_;
};

class RecordingFirewall : public pc::FirewallRuleRemover {
  public:
    [[nodiscard]] awaitable<Status> delete_profile_firewall_rules(std::shared_ptr<DbConn>,
                                                                  std::string uuid) override {
        std::lock_guard l(m_);
        calls_.push_back(uuid);
        if (failure) co_return err(*failure);
        co_return Status{};
    }
    std::vector<std::string> calls() const {
        std::lock_guard l(m_);
        return calls_;
    }
    std::optional<std::string> failure;

  private:
    mutable std::mutex m_;
    std::vector<std::string> calls_;
};

// A database file behind the router with the three recording services managed.
struct ProfileRouter : Db {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> shared;
    std::shared_ptr<RecordingStatusService> status = std::make_shared<RecordingStatusService>();
    std::shared_ptr<RecordingArkApiInstaller> arkapi = std::make_shared<RecordingArkApiInstaller>();
    std::shared_ptr<RecordingFirewall> firewall = std::make_shared<RecordingFirewall>();

    explicit ProfileRouter(bool with_services = true) {
        use_tool_stand_ins();
        shared = std::make_shared<DbConn>(std::move(conn));
        state->manage<DbConn>(shared);
        if (with_services) {
            state->manage<pc::ProfileStatusService>(status);
            state->manage<pc::ArkApiInstaller>(arkapi);
            state->manage<pc::FirewallRuleRemover>(firewall);
        }
    }

    testing::CommandHarness harness{ipc::AppHandle{state, nullptr}};

    // The reply body exactly as the page receives it; errors are prefixed with "ERR ".
    std::string call(const std::string& name, const Json& payload) { return harness.call(name, payload); }
    // The error text of a failed call without its JSON quoting; "" when the call succeeded.
    std::string error_of(const std::string& name, const Json& payload) {
        return harness.error_of(name, payload);
    }

    std::string sql(const std::string& query) {
        auto g = shared->lock();
        return query_rows(**g, query);
    }
    void run(const std::string& statements) {
        auto g = shared->lock();
        exec(**g, statements);
    }
};

inline Json profile_json(const std::string& uuid, const std::string& name, const std::string& path,
                         const std::string& tracking_id = "") {
    return Json{{"uuid", uuid}, {"name", name}, {"install_path", path}, {"tracking_id", tracking_id}};
}

}  // namespace vam::test
