#pragma once
// A MariaDB server of a test's own: its data folder, socket and port in a temporary folder, bound
// to 127.0.0.1 and set up without a look-up of any host name, with a user "wiper" (password
// kMariaDbPassword) allowed everything, and root reachable from 127.0.0.1 without a password.
// Started once per suite; `available()` is false (with the reason in `why()`) only where the
// server's programs are not installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eventually.hpp"
#include "services/database_wipe/mysql_client.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace vam::testing {

inline constexpr const char* kMariaDbPassword = "s3cret-Pa55";

class MariaDbServer {
  public:
    MariaDbServer() {
        namespace fs = std::filesystem;
        const fs::path daemon = "/usr/sbin/mariadbd";
        const std::string install = find_program("mariadb-install-db");
        if (!fs::exists(daemon) || install.empty()) {
            why_ = "mariadbd or mariadb-install-db is not installed";
            return;
        }
        const std::string data = dir_.file("data");
        // --force: no look-up of this host's name, which fails where no /etc/hosts names it; the
        // tests reach the server by 127.0.0.1 only.
        std::vector<std::string> init{install,          "--no-defaults",
                                      "--force",        "--auth-root-authentication-method=normal",
                                      "--skip-test-db", "--datadir=" + data};
        if (::geteuid() == 0) init.push_back("--user=root");
        if (run_and_wait(init, dir_.file("install.log")) != 0) {
            why_ = "mariadb-install-db failed: " + read_file(dir_.file("install.log"));
            return;
        }
        port_ = free_port();
        std::vector<std::string> args{daemon.string(),
                                      "--no-defaults",
                                      "--datadir=" + data,
                                      "--socket=" + dir_.file("mysqld.sock"),
                                      "--port=" + std::to_string(port_),
                                      "--bind-address=127.0.0.1",
                                      "--skip-name-resolve",
                                      "--pid-file=" + dir_.file("mysqld.pid"),
                                      "--log-error=" + dir_.file("error.log"),
                                      "--tmpdir=" + dir_.file("tmp"),
                                      "--skip-log-bin",
                                      "--innodb-buffer-pool-size=16M"};
        if (::geteuid() == 0) args.push_back("--user=root");
        pid_ = spawn(args, dir_.file("daemon.out"));
        if (pid_ <= 0) {
            why_ = "mariadbd could not be started";
            return;
        }
        const bool up = eventually([&] { return mysql::Connection::open(root("mysql")).ok() || exited(); },
                                   std::chrono::seconds(60));
        if (!up || exited()) {
            why_ = "mariadbd did not accept connections: " + read_file(dir_.file("error.log"));
            return;
        }
        auto conn = mysql::Connection::open(root("mysql"));
        if (!conn.ok() ||
            !conn->execute(std::string("CREATE USER 'wiper'@'%' IDENTIFIED BY '") + kMariaDbPassword + "'")
                 .ok() ||
            !conn->execute("GRANT ALL ON *.* TO 'wiper'@'%'").ok()) {
            why_ = "the test user could not be made";
            return;
        }
        ready_ = true;
    }
    ~MariaDbServer() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    bool available() const { return ready_; }
    const std::string& why() const { return why_; }
    std::uint16_t port() const { return port_; }

    mysql::ConnectParams root(const std::string& database) const {
        return {"127.0.0.1", port_, "root", "", database};
    }
    mysql::ConnectParams wiper(const std::string& database) const {
        return {"127.0.0.1", port_, "wiper", kMariaDbPassword, database};
    }
    // Runs statements as root; the first failure is the result.
    Status sql(const std::vector<std::string>& statements, const std::string& database = "mysql") const {
        auto conn = mysql::Connection::open(root(database));
        if (!conn.ok()) return err(conn.error());
        for (const auto& s : statements)
            if (auto r = conn->execute(s); !r.ok()) return err(s + ": " + r.error());
        return {};
    }

    // A free TCP port of the loopback address, for a listener of one's own.
    static std::uint16_t free_port() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

    // Loads a SQL file with the server's own client, as root, with no option beyond where to
    // connect. With `lang`, the client runs under that locale alone (LANG set, no LC_ variable), from
    // which it takes its character set.
    int load(const std::string& sql_file, const std::string& log, const std::string& lang = "") const {
        return run_and_wait({find_program("mariadb"), "--no-defaults", "--protocol=tcp", "-h127.0.0.1",
                             "-P" + std::to_string(port_), "-uroot"},
                            log, sql_file, lang);
    }

    // Runs a program to its end with its output in `log`; its exit code, -1 when it could not start.
    int run_and_wait(const std::vector<std::string>& args, const std::string& log,
                     const std::string& input = "/dev/null", const std::string& lang = "") const {
        const pid_t pid = spawn(args, log, input, lang);
        if (pid <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string find_program(const std::string& name) {
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
            const auto p = std::filesystem::path(dir) / name;
            if (std::filesystem::exists(p)) return p.string();
        }
        return {};
    }

  private:
    pid_t spawn(const std::vector<std::string>& args, const std::string& log,
                const std::string& input = "/dev/null", const std::string& lang = "") const {
        const std::string tmp = dir_.file("tmp");
        std::filesystem::create_directories(tmp);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Servers of tests that run at once must not share a folder of temporary tables.
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (v.rfind("TMPDIR=", 0) == 0) continue;
            if (!lang.empty() && (v.rfind("LANG=", 0) == 0 || v.rfind("LC_", 0) == 0)) continue;
            env_text.emplace_back(*e);
        }
        env_text.push_back("TMPDIR=" + tmp);
        if (!lang.empty()) env_text.push_back("LANG=" + lang);
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
    bool exited() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
        return exited_;
    }

    TempDir dir_{"mariadb"};
    std::string why_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool ready_ = false;
};

}  // namespace vam::testing
