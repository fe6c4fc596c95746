#pragma once
// The built application run from a link or copy in a folder of its own, with its standard streams
// written to files there so a test can watch them while it runs, and its commands called over its
// page server the way the pages call them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <mutex>

#include <sys/stat.h>

#include "eventually.hpp"
#include "platform/child_process.hpp"
#include "runtime/asio.hpp"
#include "services/http_client.hpp"
#include "temp_dir.hpp"

namespace vam::testing {

// Where an application's folder is made: the temporary folder, unless that is another file system
// than the built program's (a memory file system for /tmp, say). The program can then be linked
// only from a folder beside the build, and copying it once per test would fill the temporary one.
inline std::filesystem::path app_home_base() {
    namespace fs = std::filesystem;
    const auto temp = fs::temp_directory_path();
    const auto built = fs::path(VAM_APP_PATH).parent_path();
    struct stat t = {};
    struct stat b = {};
    if (::stat(temp.c_str(), &t) != 0 || ::stat(built.c_str(), &b) != 0 || t.st_dev == b.st_dev) return temp;
    auto beside = built / "test-homes";
    fs::create_directories(beside);
    return beside;
}

class RunningApp {
  public:
    TempDir home{"app", app_home_base()};
    // Kept in the temporary folder whatever the home: the instance socket's path has a length limit.
    TempDir runtime_home{"run"};
    std::filesystem::path exe = home / "velkor-ark-manager";
    // The private runtime folder the instance guard lives in; shared by instances of one test.
    std::filesystem::path runtime_dir;
    std::vector<std::pair<std::string, std::string>> env;
    // A command that starts the program in its stead (`setpriv --reuid=...`, say).
    std::vector<std::string> wrap;

    explicit RunningApp(std::optional<std::filesystem::path> shared_runtime_dir = std::nullopt) {
        // A hard link where the file system allows it: the instrumented program is over half a
        // gigabyte, and tests running in parallel would each write a copy. The program finds its
        // folder through the path it was started by, so the link's folder is its home.
        link_or_copy(VAM_APP_PATH, exe);
        // With the files the build puts beside it: the window module and the tray's icon.
        const auto built = std::filesystem::path(VAM_APP_PATH).parent_path();
        if (std::filesystem::exists(built / window_module))
            link_or_copy(built / window_module, home / window_module);
        const auto icons = built / "icons";
        if (std::filesystem::exists(icons))
            std::filesystem::copy(icons, home / "icons", std::filesystem::copy_options::recursive);
        runtime_dir = shared_runtime_dir ? *shared_runtime_dir : runtime_home.path();
        std::filesystem::create_directories(runtime_dir);
        std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
    }
    // A second instance of the same copy (same folder, same database).
    RunningApp(const RunningApp& first, const std::string& tag)
        : exe(first.exe), runtime_dir(first.runtime_dir) {
        out_name_ = "stdout-" + tag + ".txt";
        err_name_ = "stderr-" + tag + ".txt";
        streams_dir_ = first.home.path();
    }

    void start(std::vector<std::string> args) {
        std::vector<std::string> sh_args = {"-c",
                                            "exec \"$0\" \"$@\" >\"$VAM_TEST_OUT\" 2>\"$VAM_TEST_ERR\""};
        sh_args.insert(sh_args.end(), wrap.begin(), wrap.end());
        sh_args.push_back(exe.string());
        sh_args.insert(sh_args.end(), args.begin(), args.end());
        platform::ChildCommand cmd{"/bin/sh", sh_args};
        cmd.working_dir = std::filesystem::temp_directory_path();
        cmd.env = env;
        cmd.env.emplace_back("XDG_RUNTIME_DIR", runtime_dir.string());
        cmd.env.emplace_back("VAM_TEST_OUT", (streams_dir() / out_name_).string());
        cmd.env.emplace_back("VAM_TEST_ERR", (streams_dir() / err_name_).string());
        auto started = platform::ChildProcess::start(cmd);
        if (!started.ok()) throw std::runtime_error(started.error());
        child_.emplace(std::move(started).value());
    }

    std::string out() const { return read_file(streams_dir() / out_name_); }
    std::string err() const { return read_file(streams_dir() / err_name_); }
    // The limits are generous: an instrumented program on a busy machine can take many times its
    // usual time to start or stop, and a wait ends as soon as its condition holds.
    bool wait_for_out(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(90)) const {
        return eventually([&] { return out().find(text) != std::string::npos; }, limit);
    }

    // The page address from the "UI: " line, once it is there.
    std::string ui_url() {
        if (url_.empty()) {
            std::smatch m;
            eventually(
                [&] {
                    const std::string text = out();
                    if (!std::regex_search(
                            text, m,
                            std::regex(R"(UI: (http://127\.0\.0\.1:(\d+)/\?token=([A-Za-z0-9_-]+))\n)")))
                        return false;
                    url_ = m[1];
                    base_ = "http://127.0.0.1:" + std::string(m[2]);
                    token_ = m[3];
                    return true;
                },
                std::chrono::seconds(90));
        }
        return url_;
    }

    // POST /ipc/<command>; the reply's status and body.
    std::pair<long, std::string> invoke(const std::string& command, const std::string& body = "{}",
                                        std::chrono::seconds timeout = std::chrono::seconds(30)) {
        ui_url();
        HttpRequest req;
        req.method = "POST";
        req.url = base_ + "/ipc/" + command;
        req.body = body;
        req.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
        req.timeout = timeout;
        req.max_body_bytes = 1ull << 30;  // the program's own replies, which tests make large on purpose
        auto res = HttpClient().send(req);
        if (!res.ok()) return {0, res.error()};
        return {res->status, res->body};
    }

    std::uint16_t port() {
        ui_url();
        return static_cast<std::uint16_t>(std::stoi(base_.substr(base_.rfind(':') + 1)));
    }
    const std::string& token() {
        ui_url();
        return token_;
    }

    Status terminate() { return child_->terminate(); }
    // The application's own process id (the shell that starts it becomes it).
    std::int64_t pid() const { return child_->pid(); }
    // The exit code (none when it did not end in time or ended by a signal).
    std::optional<int> wait_exit(std::chrono::seconds limit = std::chrono::seconds(90)) {
        auto out = child_->wait(limit);
        std::optional<int> code;
        if (out.ok() && !out->timed_out) code = out->exit_code;
        // An end other than a clean exit shows why in the test's own output (a sanitizer's report, a
        // failed step), which a test's check of the code alone would not.
        if (code != 0) {
            const std::string text = err();
            std::cerr << "-- the application ended "
                      << (code ? "with code " + std::to_string(*code)
                               : std::string("by a signal or not in time"))
                      << "; the end of its standard error:\n"
                      << text.substr(text.size() > 12000 ? text.size() - 12000 : 0) << "\n--\n";
        }
        return code;
    }

    // The native window's module, loaded when a display is configured.
    static constexpr const char* window_module = "velkor-ark-manager-window.so";

  private:
    static void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code linked;
        std::filesystem::create_hard_link(from, to, linked);
        if (linked) std::filesystem::copy_file(from, to);
    }
    std::filesystem::path streams_dir() const { return streams_dir_.empty() ? home.path() : streams_dir_; }
    std::string out_name_ = "stdout.txt";
    std::string err_name_ = "stderr.txt";
    std::filesystem::path streams_dir_;
    std::optional<platform::ChildProcess> child_;
    std::string url_, base_, token_;
};

// The addresses of every instance that wrote to this output, in order.
inline std::vector<std::string> ui_lines(const std::string& out) {
    std::vector<std::string> urls;
    const std::regex line(R"(UI: (http://127\.0\.0\.1:\d+/\?token=[A-Za-z0-9_-]+)\n)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        urls.push_back((*it)[1]);
    return urls;
}

// The arguments of the process that runs `exe` (the program's path first); empty when none does.
inline std::vector<std::string> instance_arguments(const std::filesystem::path& exe) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        if (!args.empty() && args.front() == exe.string()) return args;
    }
    return {};
}

// POST /ipc/<command> on the instance of that page address; the reply's status and body.
inline std::pair<long, std::string> invoke_at(const std::string& url, const std::string& command) {
    HttpRequest req;
    req.method = "POST";
    req.url = url.substr(0, url.find("/?token=")) + "/ipc/" + command;
    req.body = "{}";
    req.headers = {{"Authorization", "Bearer " + url.substr(url.find("token=") + 6)},
                   {"Content-Type", "application/json"}};
    req.timeout = std::chrono::seconds(30);
    auto res = HttpClient().send(req);
    if (!res.ok()) return {0, res.error()};
    return {res->status, res->body};
}

// Quits the instance at `url` the way the pages do.
inline void confirm_close(const std::string& url) {
    const std::string base = url.substr(0, url.find("/?token="));
    const std::string token = url.substr(url.find("token=") + 6);
    HttpRequest req;
    req.method = "POST";
    req.url = base + "/ipc/confirm_app_close";
    req.body = "{}";
    req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    req.timeout = std::chrono::seconds(30);
    (void)HttpClient().send(req);
}

// A page's view of the events: every frame pushed on /events, collected on a thread of its own.
// The program adds the page to its events only after the handshake has ended, so the watcher waits
// until an event of its own has come back: an event pushed after the constructor is never missed.
class EventWatcher {
  public:
    EventWatcher(std::uint16_t port, const std::string& token) {
        namespace websocket = beast::websocket;
        ws_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/events?token=" + token);
        thread_ = std::thread([this] {
            for (;;) {
                beast::flat_buffer buffer;
                beast::error_code ec;
                ws_.read(buffer, ec);
                if (ec) return;
                std::string frame = beast::buffers_to_string(buffer.data());
                std::lock_guard l(m_);
                if (frame.find(kWatching) != std::string::npos)
                    watching_ = true;
                else
                    frames_.push_back(std::move(frame));
            }
        });
        HttpRequest req;
        req.method = "POST";
        req.url = "http://127.0.0.1:" + std::to_string(port) + "/ipc/plugin:event|emit";
        req.body = std::string(R"({"event":")") + kWatching + R"(","payload":null})";
        req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
        req.timeout = std::chrono::seconds(30);
        auto watching = [this] {
            std::lock_guard l(m_);
            return watching_;
        };
        for (int tries = 0; tries < 30 && !watching(); ++tries) {
            // A server without the event operations cannot send the marker back: nothing to wait for.
            auto sent = HttpClient().send(req);
            if (!sent.ok() || !sent->is_success()) break;
            eventually(watching, std::chrono::seconds(1));
        }
    }
    ~EventWatcher() {
        beast::error_code ec;
        ws_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        ws_.next_layer().close(ec);
        thread_.join();
    }
    std::vector<std::string> frames() {
        std::lock_guard l(m_);
        return frames_;
    }
    std::size_t count(const std::string& text) {
        std::size_t n = 0;
        for (const auto& f : frames()) n += f.find(text) != std::string::npos;
        return n;
    }

  private:
    static constexpr const char* kWatching = "vam-test-event-watcher-ready";
    asio::io_context io_;
    beast::websocket::stream<asio::ip::tcp::socket> ws_{io_};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> frames_;
    bool watching_ = false;
};

}  // namespace vam::testing
