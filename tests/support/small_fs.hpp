#pragma once
// A small file system of its own for tests of a full disk: a tmpfs of a given size on a temporary
// folder. Root mounts it there; another account mounts it in a user and mount namespace of a child
// process made for it, and the test reaches it through that child's view of the folders
// (/proc/<child>/root/...), where every write and free-space query meets the small file system.
// Where neither is permitted `mounted()` is false and the test skips, saying why.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace vam::testing {

class SmallFs {
  public:
    static constexpr const char* kUnavailable =
        "this account may neither mount a small file system nor make a namespace to mount one in";

    explicit SmallFs(std::size_t bytes) : dir_("smallfs") {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_here_ = true;
            path_ = dir_.path();
            return;
        }
        mount_in_a_namespace(options);
    }
    ~SmallFs() {
        if (mounted_here_) ::umount2(dir_.path().c_str(), MNT_DETACH);
        if (holder_ > 0) {
            // The holder ends when its end of the pipe closes; its namespace and mount go with it.
            ::close(hold_);
            int status = 0;
            while (::waitpid(holder_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    SmallFs(const SmallFs&) = delete;
    SmallFs& operator=(const SmallFs&) = delete;

    bool mounted() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // Takes every free byte with one file, so the next write fails with "No space left".
    void fill() const {
        std::ofstream out(path() / "filler", std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
        std::ofstream tail(path() / "filler-tail", std::ios::binary | std::ios::app);
        while (tail.put('f')) tail.flush();
    }

  private:
    // Only system calls in the child: it was forked from a process with threads.
    static bool write_text(const char* file, const char* text) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const auto n = ::write(fd, text, std::strlen(text));
        ::close(fd);
        return n == static_cast<::ssize_t>(std::strlen(text));
    }

    void mount_in_a_namespace(const std::string& options) {
        char uid_map[64], gid_map[64];
        std::snprintf(uid_map, sizeof uid_map, "%u %u 1\n", ::getuid(), ::getuid());
        std::snprintf(gid_map, sizeof gid_map, "%u %u 1\n", ::getgid(), ::getgid());
        const std::string target = dir_.path().string();
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const ::pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const bool ok =
                ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && write_text("/proc/self/setgroups", "deny") &&
                write_text("/proc/self/uid_map", uid_map) && write_text("/proc/self/gid_map", gid_map) &&
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) == 0;
            if (!ok) ::_exit(1);
            (void)::write(ready[1], "1", 1);
            char c;
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        if (child < 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            return;
        }
        holder_ = child;
        hold_ = hold[1];
        char c = 0;
        ::ssize_t n;
        while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        if (n == 1)
            path_ = std::filesystem::path("/proc/" + std::to_string(child) + "/root") / target.substr(1);
    }

    TempDir dir_;
    std::filesystem::path path_;
    bool mounted_here_ = false;
    ::pid_t holder_ = 0;
    int hold_ = -1;
};

}  // namespace vam::testing
