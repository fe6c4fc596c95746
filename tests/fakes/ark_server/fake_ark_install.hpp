#pragma once
// Test side of the fake game server: a temporary installation with the fake copied in as the
// game's executable, its settings and knobs written, the server started as a real child process
// on a free loopback port, and its transcript read back.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../support/eventually.hpp"
#include "../../support/temp_dir.hpp"
#include "database/profiles.hpp"
#include "platform/child_process.hpp"
#include "runtime/asio.hpp"

#ifndef VAM_FAKES_DIR
#error "VAM_FAKES_DIR must name the folder of the built test peers"
#endif

namespace vam::testing {

// The marker of a server started without arguments. The running-server checks scan every process
// of the machine while other tests run theirs, so each test process has its own marker.
inline const std::string& default_tracking_id() {
    static const std::string id = database::new_tracking_id();
    return id;
}

// A port of the caller's own while this lives, on which nothing listens: bound on every address but
// not listening, with SO_REUSEADDR. A port bound and released at once could be taken by any other
// process of the machine (a bind to port 0, an outgoing connection's local port) before the fake
// server that is told of it starts, seconds later when the application starts it; the fake would
// then not listen, and the application's commands would go to that other process, another test's
// fake with the same password among them. While the port is bound here the kernel gives it to no
// bind to port 0 and no outgoing connection, and the fake, which binds with SO_REUSEADDR too, may
// still listen on it.
class ReservedPort {
  public:
    ReservedPort() : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        socket_.set_option(asio::socket_base::reuse_address(true));
        socket_.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0));
        port_ = socket_.local_endpoint().port();
    }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    int port() const { return port_; }

  private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    int port_ = 0;
};

class FakeArkServer {
  public:
    explicit FakeArkServer(const std::string& tag = "ark")
        : root_(tag), install_(root_ / "server"), port_(reserved_.port()) {
        auto bin = win64_dir();
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(std::filesystem::path(VAM_FAKES_DIR) / "ark_server", exe_path(),
                                   std::filesystem::copy_options::overwrite_existing);
        write_settings();
        // The manager's default launch options with a game port of this copy's own (7777, 7779,
        // ...; below the ephemeral range the RCON ports come from): the manager refuses to start a
        // server on a port that another running profile uses.
        static std::atomic<int> copies{0};
        write_launch_arguments(
            {{"listen", true}, {"Port", std::to_string(7777 + 2 * copies++)}, {"WinLiveMaxPlayers", "70"}});
    }
    ~FakeArkServer() { stop(); }
    FakeArkServer(const FakeArkServer&) = delete;
    FakeArkServer& operator=(const FakeArkServer&) = delete;

    const std::filesystem::path& install() const { return install_; }
    std::string install_path() const { return install_.string(); }
    int port() const { return port_; }
    const std::string& password() const { return password_; }
    std::filesystem::path win64_dir() const { return install_ / "ShooterGame" / "Binaries" / "Win64"; }
    std::filesystem::path exe_path() const { return win64_dir() / "ArkAscendedServer.exe"; }
    std::filesystem::path config_dir() const { return install_ / "ShooterGame" / "Saved" / "Config"; }
    std::filesystem::path log_path() const {
        return install_ / "ShooterGame" / "Saved" / "Logs" / "ShooterGame.log";
    }
    std::filesystem::path transcript_path() const { return win64_dir() / "fake_ark_server.transcript.jsonl"; }

    // GameUserSettings.ini with RCON on this server's port; `extra` lines go into [ServerSettings].
    void write_settings(const std::string& extra = "") {
        std::string text = "[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=" + std::to_string(port_) +
                           "\r\nServerAdminPassword=" + password_ + "\r\n" + extra;
        write_file(config_dir() / "WindowsServer" / "GameUserSettings.ini", text);
    }
    void set_password(const std::string& pw) {
        password_ = pw;
        write_settings();
    }
    void write_control(const nlohmann::json& knobs) {
        write_file(win64_dir() / "fake_ark_server.json", knobs.dump(2));
    }
    // CommandLineArgs.json exactly as given (also for malformed or older-layout files).
    void write_cmdline_args(const nlohmann::json& doc) {
        write_file(config_dir() / "CommandLineArgs.json", doc.dump(2));
    }
    // CommandLineArgs.json in the manager's current layout: `arguments` maps argument names to
    // true (on without a value) or a text (on with that value); no custom arguments.
    void write_launch_arguments(const nlohmann::json& arguments, const std::string& map = "TheIsland_WP") {
        write_cmdline_args({{"map_argument", map},
                            {"arguments", arguments},
                            {"custom_arguments",
                             {{"question_mark_commands", nlohmann::json::array()},
                              {"dash_commands", nlohmann::json::array()}}}});
    }

    // The companion plugin's folder, with the DLL and a config.json naming the server and token.
    std::filesystem::path plugin_dir() const {
        return win64_dir() / "ArkApi" / "Plugins" / "VelkorServerManagerHelper";
    }
    void install_plugin(const std::string& server_uuid, const std::string& token) {
        write_file(plugin_dir() / "VelkorServerManagerHelper.dll", "MZ fake plugin");
        write_file(plugin_dir() / "config.json",
                   nlohmann::json{{"server_uuid", server_uuid}, {"token", token}}.dump(2));
    }
    // Waits until the plugin's pipe listens (the fake notes it in the transcript).
    bool wait_for_plugin_pipe(std::chrono::milliseconds limit) const {
        return eventually([&] { return count("pipe-listen") > 0; }, limit);
    }

    // Starts the copy with the game's command line and waits until RCON accepts connections
    // (unless `wait_for_rcon` is false, for servers told not to listen).
    void start(std::vector<std::string> args = {}, bool wait_for_rcon = true) {
        if (args.empty())
            args = {"TheIsland_WP?listen?SessionName=Test", "-NoBattlEye", "-as" + default_tracking_id()};
        platform::ChildCommand cmd;
        cmd.program = exe_path().string();
        cmd.args = std::move(args);
        cmd.working_dir = win64_dir();
        auto child = platform::ChildProcess::start(cmd);
        if (!child.ok()) throw std::runtime_error("cannot start the fake game server: " + child.error());
        child_.emplace(std::move(child).value());
        if (wait_for_rcon && !wait_until_listening(std::chrono::seconds(10)))
            throw std::runtime_error("the fake game server did not open its RCON port");
    }

    bool wait_until_listening(std::chrono::milliseconds limit) const {
        return eventually(
            [&] {
                asio::io_context io;
                asio::ip::tcp::socket s(io);
                boost::system::error_code ec;
                s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
                return !ec;
            },
            limit);
    }

    // Ends the server (SIGTERM) and reaps it.
    void stop() {
        if (!child_) return;
        (void)child_->terminate();
        (void)child_->wait(std::chrono::seconds(10));
        child_.reset();
    }
    // Waits for the server to end by itself (DoExit); its exit code, none when it was still
    // running after `limit` and had to be killed.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
        if (!child_) return std::nullopt;
        auto out = child_->wait(limit);
        child_.reset();
        if (!out.ok() || out->timed_out) return std::nullopt;
        return out->exit_code;
    }
    bool running() const { return child_.has_value(); }

    // The lines of the server log so far, without their CR LF endings.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::ifstream in(log_path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    std::int64_t pid() const { return child_ ? child_->pid() : -1; }

    std::vector<nlohmann::json> transcript() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(transcript_path());
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // The console commands received, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& l : transcript())
            if (l["channel"] == "rcon") out.push_back(l["command"].get<std::string>());
        return out;
    }
    std::size_t count(const std::string& channel) const {
        std::size_t n = 0;
        for (const auto& l : transcript())
            if (l["channel"] == channel) ++n;
        return n;
    }

  private:
    TempDir root_;  // removed after the server has stopped
    std::filesystem::path install_;
    ReservedPort reserved_;  // held until the server has stopped
    int port_;
    std::string password_ = "adminpw";
    std::optional<platform::ChildProcess> child_;
};

}  // namespace vam::testing
