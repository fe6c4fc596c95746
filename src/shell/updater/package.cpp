#include "shell/updater/package.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "platform/synced_file.hpp"
#include "utils/path_component.hpp"

namespace vam::shell::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
// More than any executable of ours; a signed package is trusted, this only bounds a broken one.
constexpr std::uint64_t kMaxEntryBytes = 8ull << 30;

class GzipInput {
  public:
    explicit GzipInput(const fs::path& file) : gz_(gzopen(file.c_str(), "rb")) {}
    ~GzipInput() {
        if (gz_) gzclose(gz_);
    }
    GzipInput(const GzipInput&) = delete;
    GzipInput& operator=(const GzipInput&) = delete;

    bool opened() const { return gz_ != nullptr; }
    // Exactly `n` bytes, or why not.
    Status read(char* to, std::size_t n) {
        while (n > 0) {
            const unsigned want = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 20));
            const int got = gzread(gz_, to, want);
            if (got < 0) return err(stream_error());
            if (got == 0) return err("the package ends inside an entry");
            if (gzdirect(gz_)) return err("the package is not gzip-compressed");
            to += got;
            n -= static_cast<std::size_t>(got);
        }
        return {};
    }
    // Reads what is left, so that the stream's own check (its CRC and length) is made.
    Status drain() {
        std::array<char, 64 * 1024> sink;
        int got = 0;
        while ((got = gzread(gz_, sink.data(), sink.size())) > 0) {
        }
        // A stream cut short reads as its end, with the error kept aside.
        int code = Z_OK;
        gzerror(gz_, &code);
        if (got < 0 || code != Z_OK) return err(stream_error());
        return {};
    }

  private:
    std::string stream_error() {
        int code = 0;
        const char* text = gzerror(gz_, &code);
        return std::string("the package is not a sound gzip stream: ") + (text ? text : "read error");
    }
    gzFile gz_;
};

std::string fixed_field(const char* at, std::size_t width) {
    return std::string(at, strnlen(at, width));
}

std::optional<std::uint64_t> octal(const char* at, std::size_t width) {
    std::size_t i = 0;
    while (i < width && at[i] == ' ') ++i;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < width && at[i] >= '0' && at[i] <= '7'; ++i, any = true) {
        if (value > (std::uint64_t(1) << 60)) return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(at[i] - '0');
    }
    for (; i < width; ++i)
        if (at[i] != ' ' && at[i] != '\0') return std::nullopt;
    if (!any) return std::nullopt;
    return value;
}

bool checksum_matches(const std::array<char, kBlock>& header) {
    const auto stored = octal(header.data() + 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum == *stored;
}

struct TarEntry {
    std::string name;
    std::uint64_t size = 0;
};

Result<std::optional<TarEntry>> read_header(GzipInput& in) {
    std::array<char, kBlock> header;
    VAM_TRY_VOID(in.read(header.data(), header.size()));
    if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) return std::nullopt;
    if (std::memcmp(header.data() + 257, "ustar", 5) != 0) return err("the package is not a ustar archive");
    if (!checksum_matches(header)) return err("the package has a damaged entry header");
    TarEntry entry;
    const std::string prefix = fixed_field(header.data() + 345, 155);
    entry.name = fixed_field(header.data(), 100);
    if (!prefix.empty()) entry.name = prefix + "/" + entry.name;
    const char type = header[156];
    if (type != '0' && type != '\0')
        return err("the package entry \"" + entry.name + "\" is not a regular file");
    if (!utils::is_single_path_component(entry.name))
        return err("the package entry \"" + entry.name + "\" is not a plain file name");
    const auto size = octal(header.data() + 124, 12);
    if (!size || *size > kMaxEntryBytes)
        return err("the package entry \"" + entry.name + "\" has no valid size");
    entry.size = *size;
    return entry;
}

// Each entry's data goes to the sink of its name (none: read and dropped).
using EntrySink = std::function<Status(const std::string& name, std::string_view bytes)>;

Status read_package(const fs::path& archive, const InstallTargets& targets, const EntrySink& sink) {
    GzipInput in(archive);
    if (!in.opened()) return err("cannot open the package");
    std::map<std::string, bool> wanted;
    for (const auto& f : targets.files()) wanted[f.filename().string()] = false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        VAM_TRY(auto entry, read_header(in));
        if (!entry) break;
        auto slot = wanted.find(entry->name);
        if (slot == wanted.end()) return err("the package holds an unexpected file \"" + entry->name + "\"");
        if (slot->second) return err("the package holds \"" + entry->name + "\" twice");
        slot->second = true;
        std::uint64_t left = (entry->size + kBlock - 1) / kBlock * kBlock;
        std::uint64_t data_left = entry->size;
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            VAM_TRY_VOID(in.read(buffer.data(), n));
            const std::size_t data = static_cast<std::size_t>(std::min<std::uint64_t>(data_left, n));
            if (sink && data > 0) VAM_TRY_VOID(sink(entry->name, std::string_view(buffer.data(), data)));
            data_left -= data;
            left -= n;
        }
    }
    VAM_TRY_VOID(in.drain());
    for (const auto& [name, seen] : wanted)
        if (!seen) return err("the package does not hold \"" + name + "\"");
    return {};
}

fs::path with_suffix(const fs::path& file, const char* suffix) {
    return file.parent_path() / (file.filename().string() + suffix);
}

void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

Status write_staged(const fs::path& archive, const InstallTargets& targets) {
    std::map<std::string, platform::SyncedFile> out;
    // All gone before any is made: a new file without the executable's beside it is only ever
    // one the swap has yet to move in (see remove_replaced_files).
    for (const auto& target : targets.files()) remove_quietly(with_suffix(target, kStagedSuffix));
    for (const auto& target : targets.files()) {
        const auto staged = with_suffix(target, kStagedSuffix);
        auto file = platform::SyncedFile::create_new(staged);
        if (!file) return err("cannot write " + staged.string() + ": " + file.error());
        out.emplace(target.filename().string(), std::move(*file));
    }
    VAM_TRY_VOID(
        read_package(archive, targets, [&](const std::string& name, std::string_view bytes) -> Status {
            auto w = out.at(name).write_all(bytes);
            if (!w) return err("cannot write the new " + name + ": " + w.error());
            return {};
        }));
    for (const auto& target : targets.files()) {
        auto& file = out.at(target.filename().string());
        VAM_TRY_VOID(file.sync());
        VAM_TRY_VOID(file.close());
        // The new file gets the installed one's permissions (an executable stays executable).
        std::error_code ec;
        const auto perms = fs::exists(target, ec)
                               ? fs::status(target, ec).permissions()
                               : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(with_suffix(target, kStagedSuffix), perms, ec);
        if (ec)
            return err("cannot set the permissions of the new " + target.filename().string() + ": " +
                       ec.message());
    }
    return {};
}

// Keeps the installed `file` under `kept` too: a second name of the same file where the folder
// allows it, else a copy forced to the disk. The installed name is never touched here.
Status keep_aside(const fs::path& file, const fs::path& kept) {
    std::error_code ec;
    fs::remove(kept, ec);
    if (ec) return err("cannot remove " + kept.string() + ": " + ec.message());
    fs::create_hard_link(file, kept, ec);
    if (!ec) return {};
    fs::copy_file(file, kept, ec);
    if (ec) return err("cannot keep " + file.string() + " as " + kept.string() + ": " + ec.message());
    return platform::sync_file(kept);
}

// Keeps every installed target aside, then replaces each with its new file by one rename over
// it, the executable first: at every moment each name holds a whole file, the old one or the new
// one. On a failure the replaced ones get their kept files back the same way.
Status swap_in(const InstallTargets& targets, const RenameStep& rename) {
    const auto files = targets.files();
    std::vector<bool> kept(files.size(), false);
    std::vector<std::size_t> replaced;
    auto undo = [&](const std::string& why) -> Status {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            std::error_code ec;
            fs::rename(with_suffix(files[*it], kReplacedSuffix), files[*it], ec);
            kept[*it] = false;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (kept[i]) remove_quietly(with_suffix(files[i], kReplacedSuffix));
            remove_quietly(with_suffix(files[i], kStagedSuffix));
        }
        return err(why);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(files[i], ec))) continue;
        if (auto s = keep_aside(files[i], with_suffix(files[i], kReplacedSuffix)); !s) return undo(s.error());
        kept[i] = true;
    }
    (void)platform::sync_directory(targets.executable.parent_path());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto staged = with_suffix(files[i], kStagedSuffix);
        if (auto ec = rename(staged, files[i]))
            return undo("cannot move " + staged.string() + " to " + files[i].string() + ": " + ec.message());
        replaced.push_back(i);
    }
    (void)platform::sync_directory(targets.executable.parent_path());
    return {};
}

}  // namespace

std::error_code rename_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

Status check_package(const fs::path& archive, const InstallTargets& targets) {
    return read_package(archive, targets, nullptr);
}

Status install_package(const fs::path& archive, const InstallTargets& targets, const RenameStep& rename) {
    VAM_TRY_VOID(check_package(archive, targets));
    // Two installs at once would write into each other's new files.
    const auto lock_path = with_suffix(targets.executable, kInstallLockSuffix);
    auto lock = platform::SyncedFile::create_new(lock_path);
    if (!lock) return err("another update is being installed");
    (void)lock->close();
    struct Unlock {
        fs::path path;
        ~Unlock() { remove_quietly(path); }
    } unlock{lock_path};
    if (auto written = write_staged(archive, targets); !written) {
        for (const auto& f : targets.files()) remove_quietly(with_suffix(f, kStagedSuffix));
        return written;
    }
    return swap_in(targets, rename);
}

fs::path download_path(const InstallTargets& targets, std::string_view hex) {
    const std::string suffix = std::string(kStagedSuffix) + "-" + std::string(hex) + ".tar.gz";
    return with_suffix(targets.executable, suffix.c_str());
}

namespace {

// `name` is `prefix`, `kDownloadHexDigits` lower-case hex digits and ".tar.gz".
bool is_download_name(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kTail = ".tar.gz";
    if (name.size() != prefix.size() + kDownloadHexDigits + kTail.size()) return false;
    if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - kTail.size()) != kTail)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(kTail.size()),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The regular files of `dir` named as downloads with `prefix`; links and folders stay.
void remove_downloads(const fs::path& dir, std::string_view prefix) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && !it->is_symlink(kind) &&
            is_download_name(it->path().filename().string(), prefix))
            found.push_back(it->path());
    }
    for (const auto& f : found) remove_quietly(f);
}

}  // namespace

void remove_replaced_files(const InstallTargets& targets) {
    remove_downloads(targets.executable.parent_path(),
                     targets.executable.filename().string() + kStagedSuffix + "-");

    const auto files = targets.files();
    // A swap cut off after the executable went in (its new file moved, the old one still kept,
    // the install's lock still there): the other new files were whole before the swap began, and
    // the executable that runs now expects them, so they go in as well. Any other cut-off install
    // leaves the installed files as they were and its new files are dropped.
    std::error_code ec;
    const bool executable_in = fs::exists(with_suffix(targets.executable, kInstallLockSuffix), ec) &&
                               fs::exists(with_suffix(targets.executable, kReplacedSuffix), ec) &&
                               !fs::exists(with_suffix(targets.executable, kStagedSuffix), ec);
    for (const auto& f : files) {
        const auto staged = with_suffix(f, kStagedSuffix);
        if (executable_in && f != targets.executable && fs::exists(staged, ec)) fs::rename(staged, f, ec);
        remove_quietly(staged);
        remove_quietly(with_suffix(f, kReplacedSuffix));
    }
    (void)platform::sync_directory(targets.executable.parent_path());
    remove_quietly(with_suffix(targets.executable, kInstallLockSuffix));
}

}  // namespace vam::shell::updater
