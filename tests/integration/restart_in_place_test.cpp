// A restart asked for over IPC runs the program again in its own process: started on a
// pseudo-terminal as an operator starts it, the same process id answers on the same terminal, port
// and token, with the start options it had, and Ctrl+C on that terminal still ends it in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>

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

}  // namespace
}  // namespace vam
