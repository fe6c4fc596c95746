// scripts/install-packages while another process holds the package manager's locks (on a fresh
// machine, the unattended upgrades that start at boot). It runs the real apt-get, pointed by
// APT_CONFIG at a package state of the test's own, whose locks the test holds as apt and dpkg take
// theirs (a write lock by fcntl), so the machine's packages and locks are never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/temp_dir.hpp"
#include "../support/unprivileged.hpp"
#include "platform/child_process.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAbsentPackage = "vam-test-no-such-package";

class InstallPackagesScript : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* sub : {"dpkg", "lists/partial", "cache/archives/partial", "etc/sources.list.d",
                                "etc/preferences.d", "etc/apt.conf.d", "bin"})
            fs::create_directories(dir / sub);
        std::ofstream(dir / "dpkg" / "status").flush();
        std::ofstream(dir / "etc" / "sources.list").flush();
        const std::string d = dir.str();
        std::ofstream(dir / "apt.conf") << "Dir::State::status \"" << d << "/dpkg/status\";\n"
                                        << "Dir::State::Lists \"" << d << "/lists\";\n"
                                        << "Dir::Cache \"" << d << "/cache\";\n"
                                        << "Dir::Etc::sourcelist \"" << d << "/etc/sources.list\";\n"
                                        << "Dir::Etc::sourceparts \"" << d << "/etc/sources.list.d\";\n"
                                        << "Dir::Etc::preferencesparts \"" << d << "/etc/preferences.d\";\n"
                                        << "Dir::Etc::parts \"" << d << "/etc/apt.conf.d\";\n"
                                        << "Dir::Bin::dpkg \"/bin/false\";\n";
        // Under another account the script asks sudo; the package state here is this account's own.
        if (!testing::running_as_root()) {
            const auto sudo = dir / "bin" / "sudo";
            std::ofstream(sudo) << "#!/bin/sh\nexec \"$@\"\n";
            fs::permissions(sudo, fs::perms::owner_all);
        }
    }

    platform::ChildCommand script(int wait_seconds) const {
        platform::ChildCommand cmd(std::string(VAM_SOURCE_DIR) + "/scripts/install-packages",
                                   {kAbsentPackage});
        const char* path = std::getenv("PATH");
        cmd.env = {{"APT_CONFIG", dir.file("apt.conf")},
                   {"VAM_PACKAGE_LOCK_WAIT", std::to_string(wait_seconds)},
                   {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
        cmd.timeout = std::chrono::minutes(2);
        return cmd;
    }

    // Holds `lock` as apt does until the descriptor is closed.
    static int hold(const fs::path& lock) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0) ADD_FAILURE() << "could not lock " << lock;
        return fd;
    }

    testing::TempDir dir{"install-packages"};
};

// The package lists' lock (apt-get update) and the dpkg front end's (apt-get install): the script
// says whose lock it waits for and goes on once it is free, to apt's own answer about the package.
TEST_F(InstallPackagesScript, WaitsForAHeldLockAndGoesOnOnceItIsFree) {
    for (const char* lock : {"lists/lock", "dpkg/lock-frontend"}) {
        SCOPED_TRACE(lock);
        int fd = hold(dir / lock);
        auto child = platform::ChildProcess::start(script(120));
        ASSERT_TRUE(child.ok()) << child.error();
        auto lines = child->stream_output();
        ASSERT_TRUE(lines.ok()) << lines.error();
        const std::string waiting =
            "install-packages: another package install holds the package manager's lock "
            "(Could not get lock " +
            (dir / lock).string() + ". It is held by process " + std::to_string(::getpid());
        std::string seen;
        bool said_so = false;
        platform::ReaderMessage m;
        while (lines->receive(m, std::chrono::seconds(60)) == platform::OutputReceiver::Wait::Message) {
            if (m.kind == platform::ReaderMessage::Kind::ReaderFinished) continue;
            seen += m.line + "\n";
            if (!said_so && m.line.rfind(waiting, 0) == 0) {
                said_so = true;
                ::close(fd);
                fd = -1;
            }
        }
        if (fd >= 0) ::close(fd);
        auto ended = child->wait();
        ASSERT_TRUE(ended.ok()) << ended.error();
        EXPECT_TRUE(said_so) << seen;
        EXPECT_EQ(ended->exit_code, 100) << seen;
        EXPECT_NE(seen.find(std::string("E: Unable to locate package ") + kAbsentPackage), std::string::npos)
            << seen;
        EXPECT_EQ(seen.find("still holds"), std::string::npos) << seen;
    }
}

TEST_F(InstallPackagesScript, GivesUpWithTheReasonOnceItsBoundHasPassed) {
    const int fd = hold(dir / "dpkg" / "lock-frontend");
    auto run = platform::run_child(script(1));
    ::close(fd);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->exit_code, 1) << run->stdout_text << run->stderr_text;
    EXPECT_NE(run->stderr_text.find("E: Could not get lock " + (dir / "dpkg" / "lock-frontend").string() +
                                    ". It is held by process " + std::to_string(::getpid())),
              std::string::npos)
        << run->stderr_text;
    EXPECT_NE(
        run->stderr_text.find("install-packages: another package install (apt-get, dpkg or the unattended "
                              "upgrades) still holds the package manager's lock after 1 s: run this again "
                              "when it has ended, or set VAM_PACKAGE_LOCK_WAIT to wait longer"),
        std::string::npos)
        << run->stderr_text;
    EXPECT_EQ(run->stderr_text.find("Unable to locate package"), std::string::npos) << run->stderr_text;
}

}  // namespace
}  // namespace vam
