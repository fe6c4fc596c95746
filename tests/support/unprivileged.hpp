#pragma once
// Permission tests under any account: the superuser passes every permission check, so when the
// tests run as root, what an operator's account would meet runs in a forked child that has become
// the unprivileged user "nobody" (65534); under any other account it runs in the test itself.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vam::testing {

inline constexpr ::uid_t kNobodyId = 65534;

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// Gives the folder and everything below it (links themselves, never followed) to the account that
// `as_unprivileged` runs under; nothing to do when that is this process's own.
inline void give_to_unprivileged(const std::filesystem::path& root) {
    if (!running_as_root()) return;
    std::error_code ec;
    (void)::lchown(root.c_str(), kNobodyId, kNobodyId);
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        (void)::lchown(it->path().c_str(), kNobodyId, kNobodyId);
}

// `fn`'s text, got without the superuser's rights; none when the child could not be made or did not
// end by itself.
inline std::optional<std::string> as_unprivileged(const std::function<std::string()>& fn) {
    if (!running_as_root()) return fn();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const ::pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) ::_exit(2);
        const std::string text = fn();
        for (std::size_t at = 0; at < text.size();) {
            const auto n = ::write(out[1], text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            at += static_cast<std::size_t>(n);
        }
        // No exit handlers: they belong to the test process (the leak check among them).
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const auto n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace vam::testing
