#include "platform/relaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <elf.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os_error.hpp"

extern char** environ;

namespace vam::platform {

Result<std::filesystem::path> current_working_dir() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return err(os_error_text(ec));
    return dir;
}

Result<DetachedChild> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours goes with it: a child that kept the page server's listener would take
    // the connections meant for us (and its port) after we are gone.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return err(os_error_text(rc));
    return DetachedChild{pid};
}

std::optional<int> child_exit_code(const DetachedChild& child) {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(child.pid), &status, WNOHANG);
    if (r <= 0) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

Result<DetachedChild> spawn_delayed_restart(const std::filesystem::path& exe, std::chrono::seconds delay,
                                            const std::filesystem::path& working_dir,
                                            const std::vector<std::string>& args) {
    // The path and the arguments are arguments of the script, never part of its text.
    std::vector<std::string> all{"-c", "sleep " + std::to_string(delay.count()) + " && exec \"$0\" \"$@\"",
                                 exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    return spawn_detached("/bin/sh", all, working_dir);
}

namespace {

// Marks every descriptor above the standard three close-on-exec: most of ours (sockets above all)
// were opened without it, and the new program would otherwise hold them, and their ports, for ever.
void close_ours_on_exec(const std::vector<int>& kept) {
    auto is_kept = [&](long fd) { return std::find(kept.begin(), kept.end(), fd) != kept.end(); };
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd < 3 || is_kept(fd)) continue;
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        }
        ::closedir(dir);
    }
    for (int fd : kept)
        if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
}

}  // namespace

namespace {

// What the kernel reads of a file to choose how it runs it; a `#!` line's interpreter must end in it.
constexpr std::size_t kExecHeadBytes = 256;
// The kernel follows a script's interpreter, and that one's, this many times at most.
constexpr int kMostInterpreters = 5;

std::string no_format(const std::string& why) {
    return why + ": " + os_error_text(ENOEXEC);
}

// An ELF file this process could run, judged as the kernel's own loader judges it: this build's
// machine (the class and byte order it does not look at), a program or a position-independent one,
// and a table of program headers that the file holds whole (so a copy cut short is refused here,
// not by the exec). Programs the kernel runs through another loader (32-bit ones) are refused.
Status runnable_elf(const unsigned char* head, std::size_t size, off_t file_size) {
#if UINTPTR_MAX == 0xffffffffffffffffu
    using Header = Elf64_Ehdr;
    using ProgramHeader = Elf64_Phdr;
#else
    using Header = Elf32_Ehdr;
    using ProgramHeader = Elf32_Phdr;
#endif
#if defined(__x86_64__)
    constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
    constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
    constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
    constexpr std::uint16_t kMachine = EM_RISCV;
#else
#error "the ELF machine of this processor is not known here"
#endif
    if (size < sizeof(Header)) return err(no_format("it is a program cut short"));
    Header header;
    std::memcpy(&header, head, sizeof header);
    if (header.e_machine != kMachine)
        return err(no_format("it is a program for another kind of system or processor"));
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return err(no_format("it is an object file or a core dump, not a program"));
    const auto table_end = static_cast<std::uint64_t>(header.e_phoff) +
                           static_cast<std::uint64_t>(header.e_phnum) * sizeof(ProgramHeader);
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        table_end > static_cast<std::uint64_t>(file_size))
        return err(no_format("it is a program cut short"));
    return {};
}

// The interpreter a `#!` line names, read as the kernel reads it: after "#!" and any spaces or
// tabs, up to the next space, tab, NUL or the line's end, which must come within what it reads.
Result<std::string> script_interpreter(const unsigned char* head, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(head), size);
    auto spacetab = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t end = line.find('\n');
    if (end == std::string_view::npos) {
        // No line end within the head: the name must still end there, or it was cut.
        std::size_t first = 2;
        while (first < line.size() && spacetab(line[first])) ++first;
        std::size_t past = first;
        while (past < line.size() && !spacetab(line[past]) && line[past] != '\0') ++past;
        if (past == line.size() && size == kExecHeadBytes)
            return err(no_format("its #! line is longer than the " + std::to_string(kExecHeadBytes) +
                                 " characters the system reads"));
        end = line.size();
    }
    std::size_t name = 2;
    while (name < end && spacetab(line[name])) ++name;
    std::size_t past = name;
    while (past < end && !spacetab(line[past]) && line[past] != '\0') ++past;
    if (past == name) return err(no_format("its #! line names no interpreter"));
    return std::string(line.substr(name, past - name));
}

// One file as execve judges it: the interpreter its `#!` line names, none for a program.
Result<std::optional<std::string>> exec_format_of(const std::filesystem::path& exe) {
    struct stat info {};
    if (::stat(exe.c_str(), &info) != 0) return err(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return err("it is not a regular file");
    // By the effective ids, and refused on a file system mounted noexec.
    if (::faccessat(AT_FDCWD, exe.c_str(), X_OK, AT_EACCESS) != 0) return err(os_error_text(errno));
    const int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return err("it cannot be read to see what it is: " + os_error_text(errno));
    unsigned char head[kExecHeadBytes];
    std::size_t got = 0;
    int read_error = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_error = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (read_error != 0) return err("it cannot be read to see what it is: " + os_error_text(read_error));
    if (got == 0) return err(no_format("it is empty"));
    if (got >= SELFMAG && std::memcmp(head, ELFMAG, SELFMAG) == 0) {
        if (auto elf = runnable_elf(head, got, info.st_size); !elf) return err(elf.error());
        return std::optional<std::string>{};
    }
    if (got < 2 || head[0] != '#' || head[1] != '!')
        return err(no_format("it is neither a program for this system nor a script with a #! line"));
    auto interpreter = script_interpreter(head, got);
    if (!interpreter) return err(interpreter.error());
    return std::optional<std::string>{std::move(*interpreter)};
}

}  // namespace

Status runnable_program(const std::filesystem::path& exe) {
    // A script's interpreter is judged the same way, and so is its own when it is a script too.
    std::filesystem::path file = exe;
    for (int scripts = 0;; ++scripts) {
        auto format = exec_format_of(file);
        if (!format) {
            if (scripts == 0) return err(format.error());
            return err("its interpreter " + file.string() + " cannot be run: " + format.error());
        }
        if (!*format) return {};
        if (scripts == kMostInterpreters)
            return err("its #! lines lead through more than " + std::to_string(kMostInterpreters) +
                       " scripts: " + os_error_text(ELOOP));
        file = std::move(**format);
    }
}

int hold_running_image() {
    return ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
}

namespace {

// Runs `exec` with the arguments (the program's path first) once this process is ready for it.
template <class Exec>
Status exec_with(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::vector<int>& kept, Exec exec) {
    std::vector<std::string> all{exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    close_ours_on_exec(kept);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    exec(argv.data());
    return err(os_error_text(errno));
}

}  // namespace

Status exec_in_place(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::vector<int>& kept) {
    return exec_with(exe, args, kept, [&](char** argv) { ::execv(exe.c_str(), argv); });
}

Status exec_image_in_place(int running_image, const std::filesystem::path& exe,
                           const std::vector<std::string>& args, const std::vector<int>& kept) {
    if (running_image < 0) return err("the running program was not held at its start");
    return exec_with(exe, args, kept,
                     [&](char** argv) { ::execveat(running_image, "", argv, environ, AT_EMPTY_PATH); });
}

Result<int> inheritable_secret(const std::string& secret) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return err(os_error_text(errno));
    std::string_view rest = secret;
    while (!rest.empty()) {
        const ssize_t n = ::write(ends[1], rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return err(os_error_text(e));
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(ends[1]);
    return ends[0];
}

namespace {

// The descriptor named by the environment variable, which is removed; none when it names none.
std::optional<int> inherited_descriptor(const char* variable, mode_t kind) {
    const char* named = std::getenv(variable);
    if (!named) return std::nullopt;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    const bool valid = end != named && *end == '\0' && fd >= 3 && fd < 1 << 20;
    ::unsetenv(variable);
    struct stat info {};
    if (!valid || ::fstat(static_cast<int>(fd), &info) != 0 || (info.st_mode & S_IFMT) != kind)
        return std::nullopt;
    return static_cast<int>(fd);
}

}  // namespace

std::optional<std::string> take_inherited_secret(const char* variable) {
    const auto inherited = inherited_descriptor(variable, S_IFIFO);
    if (!inherited) return std::nullopt;
    const int fd = *inherited;
    // Whole before the program began: the writer closed its end then, so nothing is waited for.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string secret;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        secret.append(buffer, static_cast<std::size_t>(n));
        // A secret is short: a descriptor that goes on giving is not ours.
        if (secret.size() > 4096) break;
    }
    ::close(fd);
    return secret;
}

std::optional<int> take_inherited_listener(const char* variable) {
    const auto fd = inherited_descriptor(variable, S_IFSOCK);
    if (!fd) return std::nullopt;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(*fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        return std::nullopt;
    // No child started from here on may hold it.
    ::fcntl(*fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace vam::platform
