// A restart asked for over IPC runs the program again in its own process: started on a
// pseudo-terminal as an operator starts it, the same process id answers on the same terminal, port
// and token, with the start options it had, and Ctrl+C on that terminal still ends it in order.
// The restart runs the program that has the path now (one put there by a rename), refuses one that
// cannot be run (missing, not executable, or in no format the system runs) and goes on, and keeps
// its listener across: calls made meanwhile are answered, and no other process can take the port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "../support/running_app.hpp"

extern char** environ;

namespace vam {
namespace {

using testing::eventually;
using testing::invoke_at;
using testing::RunningApp;
using testing::ui_lines;

// The application as session leader on a new pseudo-terminal, which becomes its controlling
// terminal; what it writes there is collected on a thread of its own.
class TerminalApp {
  public:
    explicit TerminalApp(RunningApp& home) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pty");
        slave_path_ = ::ptsname(master_);
        std::vector<std::string> args = {home.exe.string(), "--no-window", "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = {"XDG_RUNTIME_DIR=" + home.runtime_dir.string()};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) env_text.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, slave_path_.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) throw std::runtime_error("spawn failed");
        reader_ = std::thread([this] { read_terminal(); });
    }
    ~TerminalApp() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        reader_.join();
        ::close(master_);
    }

    pid_t pid() const { return pid_; }
    std::string output() {
        std::lock_guard l(m_);
        return output_;
    }
    // The device number of the terminal, as the process's stat line gives its controlling one.
    long terminal_number() const {
        struct stat st {};
        return ::stat(slave_path_.c_str(), &st) == 0 ? static_cast<long>(st.st_rdev) : -1;
    }
    void type(const std::string& keys) const { (void)!::write(master_, keys.data(), keys.size()); }
    // The exit code once the process has ended within `limit`.
    std::optional<int> wait_exit(std::chrono::seconds limit) {
        int status = 0;
        const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended) return std::nullopt;
        reaped_ = true;
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

  private:
    void read_terminal() {
        char buffer[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::string text(buffer, static_cast<std::size_t>(n));
            // The terminal ends lines with CR LF.
            std::string plain;
            for (char c : text)
                if (c != '\r') plain += c;
            std::lock_guard l(m_);
            output_ += plain;
        }
    }

    int master_ = -1;
    std::string slave_path_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string output_;
    std::thread reader_;
};

// Field 7 of /proc/<pid>/stat: the controlling terminal's device number.
long controlling_terminal(pid_t pid) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0, tty = 0;
    rest >> state >> ppid >> pgrp >> session >> tty;
    return tty;
}

std::vector<std::string> arguments_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

TEST(RestartInPlace, TheSameProcessAnswersOnItsTerminalPortAndTokenAndCtrlCStillEndsIt) {
    RunningApp home;
    TerminalApp app(home);
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 1; }, std::chrono::seconds(90)))
        << app.output();
    const std::string url = ui_lines(app.output())[0];
    const std::string port =
        url.substr(url.rfind(':') + 1, url.find('/', url.rfind(':')) - url.rfind(':') - 1);
    ASSERT_EQ(controlling_terminal(app.pid()), app.terminal_number());

    EXPECT_EQ(invoke_at(url, "restart_application"), (std::pair<long, std::string>{200, "null"}));
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 2; }, std::chrono::seconds(90)))
        << app.output();
    EXPECT_EQ(ui_lines(app.output())[1], url);
    EXPECT_EQ(controlling_terminal(app.pid()), app.terminal_number());
    // Run again in this process, without a window and on the port the pages know.
    EXPECT_EQ(arguments_of(app.pid()),
              (std::vector<std::string>{home.exe.string(), "--no-window", "--port", port}));
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));

    app.type("\x03");
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(90)), 0) << app.output();
}

// The page address's port and token.
std::uint16_t port_of(const std::string& url) {
    const auto colon = url.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1)));
}

// The inode of the file a process runs (its file may have no name any more).
ino_t running_inode(pid_t pid) {
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) == 0 ? st.st_ino : 0;
}

sockaddr_in loopback_port(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// One call on a connection of its own: the reply's status; 0 when the connection was refused, or
// ended without an answer.
int call_on_own_connection(std::uint16_t port, const std::string& token) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto addr = loopback_port(port);
    int status = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request =
            "POST /ipc/is_elevated_instance HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nAuthorization: Bearer " + token +
            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\n{}";
        std::string reply;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
        if (reply.starts_with("HTTP/1.1 ") && reply.size() >= 12) status = std::stoi(reply.substr(9, 3));
    }
    ::close(fd);
    return status;
}

// Whether another process could take the port now, trying as hard as a local program can.
bool port_taken_by_another(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    const auto addr = loopback_port(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

TEST(RestartInPlace, RunsTheProgramNowAtItsPathAndRefusesOneThatCannotBeRun) {
    namespace fs = std::filesystem;
    RunningApp home;
    TerminalApp app(home);
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 1; }, std::chrono::seconds(90)))
        << app.output();
    const std::string url = ui_lines(app.output())[0];

    // A rebuilt program put in its place by a rename, as a link step or `install` does.
    const fs::path next = home.exe.string() + ".next";
    fs::copy_file(VAM_APP_PATH, next);
    fs::rename(next, home.exe);
    struct stat placed {};
    ASSERT_EQ(::stat(home.exe.c_str(), &placed), 0);
    ASSERT_NE(running_inode(app.pid()), placed.st_ino);
    EXPECT_EQ(invoke_at(url, "restart_application"), (std::pair<long, std::string>{200, "null"}));
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 2; }, std::chrono::seconds(90)))
        << app.output();
    EXPECT_EQ(running_inode(app.pid()), placed.st_ino);
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));

    // Removed, then a file in its place that the system does not run, then one that may not be
    // executed: each restart is refused with its reason before anything ends, and the program goes
    // on answering.
    const std::string refusal =
        "\"Failed to spawn restart command: " + home.exe.string() + " cannot be run: ";
    fs::remove(home.exe);
    const auto removed = invoke_at(url, "restart_application");
    EXPECT_GE(removed.first, 400);
    EXPECT_EQ(removed.second, refusal + "No such file or directory (os error 2)\"");
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));
    testing::write_file(home.exe, "not a program\n");
    fs::permissions(home.exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const auto no_format = invoke_at(url, "restart_application");
    EXPECT_GE(no_format.first, 400);
    EXPECT_EQ(no_format.second, refusal +
                                    "it is neither a program for this system nor a script with a #! line: "
                                    "Exec format error (os error 8)\"");
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));
    EXPECT_EQ(running_inode(app.pid()), placed.st_ino);
    fs::remove(home.exe);
    fs::copy_file(VAM_APP_PATH, home.exe);
    fs::permissions(home.exe, fs::perms::owner_read | fs::perms::owner_write);
    const auto not_executable = invoke_at(url, "restart_application");
    EXPECT_GE(not_executable.first, 400);
    EXPECT_EQ(not_executable.second, refusal + "Permission denied (os error 13)\"");
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));
    EXPECT_EQ(ui_lines(app.output()).size(), 2u);
    EXPECT_EQ(running_inode(app.pid()), placed.st_ino);

    // A program that passes the check but that the kernel still will not run when the exit has run
    // its course (its loader is missing): the program that ran until now runs again rather than the
    // process ending. A loader that is not there fails the exec every time, where removing the file
    // after the answer raced the end.
    std::string image = testing::read_file(VAM_APP_PATH);
    const std::string loader = "/lib64/ld-linux-x86-64.so.2";
    const auto at = image.find(loader + '\0');
    ASSERT_NE(at, std::string::npos) << "the program names no loader " << loader;
    image[at + loader.size() - 1] = 'X';
    fs::remove(home.exe);
    testing::write_file(home.exe, image);
    fs::permissions(home.exe, fs::perms::owner_all);
    EXPECT_EQ(invoke_at(url, "restart_application"), (std::pair<long, std::string>{200, "null"}));
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 3; }, std::chrono::seconds(90)))
        << app.output();
    EXPECT_NE(app.output().find("Failed to restart " + home.exe.string() +
                                ": No such file or directory (os error 2); running the program that ran "
                                "until now again"),
              std::string::npos)
        << app.output();
    EXPECT_EQ(running_inode(app.pid()), placed.st_ino);
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));

    app.type("\x03");
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(90)), 0) << app.output();
}

TEST(RestartInPlace, CallsDuringARestartAreAnsweredAndNoOtherProcessCanTakeThePort) {
    using Clock = std::chrono::steady_clock;
    RunningApp home;
    TerminalApp app(home);
    ASSERT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 1; }, std::chrono::seconds(90)))
        << app.output();
    const std::string url = ui_lines(app.output())[0];
    const std::uint16_t port = port_of(url);
    const std::string token = url.substr(url.find("token=") + 6);

    struct Call {
        Clock::time_point made;
        int status;
    };
    std::mutex m;
    std::vector<Call> calls;
    std::atomic<bool> done{false};
    std::atomic<int> takes{0}, tries{0};
    auto calls_since = [&](Clock::time_point t) {
        std::lock_guard l(m);
        return std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.made >= t; });
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back([&] {
            while (!done) {
                const auto made = Clock::now();
                const int status = call_on_own_connection(port, token);
                {
                    std::lock_guard l(m);
                    calls.push_back({made, status});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    std::thread taker([&] {
        while (!done) {
            ++tries;
            if (port_taken_by_another(port)) ++takes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = Clock::now();
    EXPECT_TRUE(eventually([&] { return calls_since(start) >= 10; }, std::chrono::seconds(60)));

    const auto asked = Clock::now();
    const int tries_before = tries;
    EXPECT_EQ(invoke_at(url, "restart_application"), (std::pair<long, std::string>{200, "null"}));
    EXPECT_TRUE(eventually([&] { return ui_lines(app.output()).size() == 2; }, std::chrono::seconds(90)))
        << app.output();
    const auto restarted = Clock::now();
    const int tries_during = tries - tries_before;
    EXPECT_TRUE(eventually([&] { return calls_since(restarted) >= 10; }, std::chrono::seconds(60)));
    done = true;
    for (auto& c : clients) c.join();
    taker.join();

    // Every call has its answer: none is refused or cut, those made while the program ran itself
    // again included. A call the old program read after its exit began is told it is shutting down.
    std::size_t during = 0, unanswered = 0, other = 0;
    for (const auto& c : calls) {
        if (c.made >= asked && c.made < restarted) ++during;
        if (c.status == 0) ++unanswered;
        if (c.status != 0 && c.status != 200 && c.status != 503) ++other;
    }
    EXPECT_EQ(unanswered, 0u) << "of " << calls.size() << " calls, " << during << " during the restart";
    EXPECT_EQ(other, 0u);
    EXPECT_GT(during, 0u);
    EXPECT_GT(tries_during, 0);
    EXPECT_EQ(takes.load(), 0);
    EXPECT_EQ(invoke_at(url, "is_elevated_instance"), (std::pair<long, std::string>{200, "false"}));

    app.type("\x03");
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(90)), 0) << app.output();
}

}  // namespace
}  // namespace vam
