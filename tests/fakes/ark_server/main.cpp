// A stand-in for the dedicated game server: started with the game's command line from a copy at
// <install>/ShooterGame/Binaries/Win64/, it writes the server log, serves RCON on the port and
// password of the installation's GameUserSettings.ini and records what it received. README.md
// lists its knobs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "control.hpp"
#include "game.hpp"
#include "loader.hpp"
#include "options.hpp"
#include "plugin_pipe.hpp"
#include "rcon_server.hpp"
#include "runtime/asio.hpp"
#include "server_log.hpp"
#include "transcript.hpp"

namespace {

std::filesystem::path beside_exe(const fake::LaunchOptions& o, const char* env, const char* name) {
    if (const char* v = std::getenv(env); v && *v) return v;
    return o.exe_path.parent_path() / name;
}

// Like a loaded game: about a third of one processor, and 256 KiB more resident memory every
// tenth of a second up to 64 MiB.
void keep_busy() {
    std::vector<std::vector<char>> blocks;
    volatile unsigned long sink = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < until) sink = sink + 1;
        if (blocks.size() < 256) blocks.emplace_back(256 * 1024, static_cast<char>(blocks.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
}

// The crash knob's file in the Logs folder, then an exit without any closing line, as a crash ends.
[[noreturn]] void crash_now(const fake::LaunchOptions& launch, fake::Transcript& transcript,
                            const nlohmann::json& crash) {
    const std::string name = crash.value("file", "ShooterGame.crashstack");
    const std::string text = crash.value("text", "Fatal error!");
    std::string bytes;
    if (crash.value("utf16", false)) {
        bytes = "\xFF\xFE";
        // The text as ASCII or Latin-1 code units is enough for the tests' contents.
        for (unsigned char c : text) {
            bytes += static_cast<char>(c);
            bytes += '\0';
        }
    } else {
        bytes = text;
    }
    const auto path = launch.log_path().parent_path() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    transcript.record("crash", {{"file", name}});
    std::_Exit(3);
}

std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    namespace asio = vam::asio;
    fake::LaunchOptions launch = fake::parse_launch(argc, argv);
    fake::Control control(beside_exe(launch, "FAKE_ARK_CONTROL", "fake_ark_server.json"));
    fake::Transcript transcript(
        beside_exe(launch, "FAKE_ARK_TRANSCRIPT", "fake_ark_server.transcript.jsonl"));
    if (fake::is_loader(launch.exe_path)) return fake::run_loader(launch.exe_path, launch.args, transcript);
    fake::ServerLog log(launch.log_path());

    transcript.record("start",
                      {{"args", launch.args},
                       {"map", launch.map},
                       {"url_options", launch.url_options},
                       {"dash_options", launch.dash_options},
                       {"tracking_id", launch.tracking_id ? nlohmann::json(*launch.tracking_id) : nullptr},
                       {"rcon_port", launch.rcon_port},
                       {"rcon_enabled", launch.rcon_enabled},
                       {"pid", static_cast<long>(getpid())}});

    asio::io_context io;
    // Taken before anything listens: a peer that sees the RCON port may end the server at once.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        log.line("Server received a termination request, shutting down");
        io.stop();
    });

    int exit_code = 0;
    auto request_exit = [&](int delay_ms) {
        // Leave time for the last reply to go out before the process ends.
        auto t = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(std::max(delay_ms, 100)));
        t->async_wait([&io, t](const boost::system::error_code&) { io.stop(); });
    };
    fake::Game game(control, log, transcript,
                    [&](int delay_ms) { asio::post(io, [=] { request_exit(delay_ms); }); });

    fake::Knobs knobs = control.current();
    if (knobs.busy) std::thread(keep_busy).detach();
    log.line("ARK Version: " + knobs.version);
    log.line("Commandline: " + joined(launch.args));
    log.line("Map: " + launch.map);

    fake::RconServer rcon(io, launch, control, game, transcript);
    if (launch.rcon_enabled && !knobs.rcon_refuse) {
        std::string error;
        if (rcon.start(error)) {
            log.line("RCON Port: " + std::to_string(launch.rcon_port));
        } else {
            log.line("Failed to start RCON: " + error);
            std::fprintf(stderr, "fake ark_server: %s\n", error.c_str());
        }
    }

    std::atomic<bool> server_ready{false};
    fake::PluginPipe plugin(launch, control, game, transcript, server_ready);
    if (std::string error; !plugin.start(error) && !error.empty()) {
        log.line("Failed to start the helper plugin's pipe: " + error);
        std::fprintf(stderr, "fake ark_server: %s\n", error.c_str());
    }

    asio::steady_timer ready(io, std::chrono::milliseconds(knobs.startup_delay_ms));
    ready.async_wait([&](const boost::system::error_code& ec) {
        if (ec) return;
        // Lines of 1 KiB with their line end, so the start-up line can sit far from the head.
        const std::string filler = "[2025.01.01-00.00.00:000][  0]LogStreaming: " + std::string(978, '.');
        for (int i = 0; i < knobs.log_padding_kib; ++i) log.line(filler);
        if (knobs.never_finish_startup) return;
        server_ready = true;
        if (!knobs.skip_startup_line)
            log.line("Server has completed startup and is now advertising for join.");
    });

    // Knobs that act on a running server: added log lines and a crash.
    const nlohmann::json started_crash = knobs.crash;
    std::size_t log_lines_written = 0;
    asio::steady_timer watch(io);
    std::function<void()> look = [&] {
        const fake::Knobs k = control.current();
        if (!k.crash.is_null() && k.crash != started_crash) crash_now(launch, transcript, k.crash);
        for (; log_lines_written < k.log_lines.size(); ++log_lines_written)
            log.line(k.log_lines[log_lines_written]);
        watch.expires_after(std::chrono::milliseconds(100));
        watch.async_wait([&](const boost::system::error_code& ec) {
            if (!ec) look();
        });
    };
    look();

    io.run();
    plugin.stop();
    knobs = control.current();
    if (!knobs.skip_log_closed) log.line("Log file closed");
    transcript.record("exit", {{"code", exit_code}});
    if (knobs.linger_after_close_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(knobs.linger_after_close_ms));
    return exit_code;
}
