#include "commands/port_conflict_commands.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "commands/cmdline_commands/support.hpp"
#include "commands/firewall_commands/rules.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/shared_read.hpp"
#include "runtime/first_use.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::port_conflict_commands {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPortConflictCommandsLog = "commands::port_conflict_commands";
constexpr std::uint16_t kDefaultGamePort = 7777;
constexpr std::uint16_t kDefaultRconPort = 27020;
// Up to this many profiles are looked at on the command's own thread, a few stats each while their
// files stay as they were; a longer list goes to the blocking pool in one job.
constexpr std::size_t kInPlaceProfiles = 16;
// Up to this many of those whose settings files changed are read there too. A launch options file
// is read on the pool: its read waits for the file's lock, which a write holds across its flush.
constexpr std::size_t kInPlaceChanged = 2;
// A file written this recently may be written again within the same tick of the file system's
// clock and keep its stamp: what it gave is not kept, and it is read again at the next listing.
constexpr std::int64_t kSettledNs = 2'000'000'000;

std::uint16_t game_port_of(const std::optional<StoredArgument>& port) {
    if (!port || !port->enabled) return kDefaultGamePort;
    auto n = port->value ? firewall_commands::read_port_number(*port->value) : std::nullopt;
    return n.value_or(kDefaultGamePort);
}

std::uint16_t uninstalled_game_port() {
    static const std::uint16_t port =
        game_port_of(cmdline_argument_of(default_user_command_line_config(), "Port"));
    return port;
}

// What a read of one file gave, and whether it may be kept (a launch options file that could not
// be read, perhaps only for a moment, is read again).
struct FilePort {
    std::uint16_t port = 0;
    bool keep = true;
};

FilePort game_port(const utils::InstallationPaths& paths) {
    auto port = load_cmdline_argument(paths, "Port");
    if (!port.ok()) return {kDefaultGamePort, false};
    return {game_port_of(*port)};
}

FilePort rcon_port(const fs::path& ini) {
    auto value = firewall_commands::read_ini_key_value(ini, "ServerSettings", "RCONPort");
    if (!value.ok() || !*value) return {kDefaultRconPort};
    return {firewall_commands::read_port_number(**value).value_or(kDefaultRconPort)};
}

bool settled(const platform::FileStamp& stamp) {
    // The stamp's time counts from the UNIX epoch, as the system clock does.
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return now_ns - stamp.modified_ns >= kSettledNs;
}

// The launch options file, the active settings file and the staged one.
constexpr std::size_t kPortFiles = 3;
using PortTriple = std::array<std::uint16_t, kPortFiles>;

// One installation as the last listing found it: its game folder (found by a listing of the
// installation's folder, trusted again while that folder keeps its stamp, which an entry added,
// removed or renamed changes), the paths of its three files, and the port each file gave, kept
// while the file keeps its stamp (the same file, size and modification time).
struct KeptInstallation {
    std::optional<platform::FileStamp> folder;  // none: the game folder is looked up again
    utils::InstallationPaths paths;
    std::array<std::filesystem::path, kPortFiles> files;
    // ports[i] holds while the file's stamp is stamps[i] (none: the file is not there).
    std::array<bool, kPortFiles> known{};
    std::array<std::optional<platform::FileStamp>, kPortFiles> stamps;
    PortTriple ports{};

    explicit KeptInstallation(utils::InstallationPaths found)
        : paths(std::move(found)),
          files{cmdline_config_path(paths), paths.active_ini_path(false),
                paths.staging_configs_dir() / "GameUserSettings.ini"} {}
};

// Every installation's KeptInstallation by its path, so a listing of unchanged profiles costs
// their stats. One per application.
class KeptProfilePorts {
  public:
    std::shared_ptr<const KeptInstallation> find(const std::string& install_path) {
        std::lock_guard l(m_);
        auto it = installations_.find(install_path);
        if (it == installations_.end()) return nullptr;
        it->second.listing = listing_;
        return it->second.kept;
    }

    void keep(const std::string& install_path, std::shared_ptr<const KeptInstallation> kept) {
        std::lock_guard l(m_);
        installations_.insert_or_assign(install_path, Entry{std::move(kept), listing_});
    }

    void begin_listing() {
        std::lock_guard l(m_);
        ++listing_;
    }

    // After a listing of every profile: the installations of profiles deleted or moved since are
    // dropped.
    void end_listing(std::size_t profiles) {
        std::lock_guard l(m_);
        if (installations_.size() <= profiles) return;
        std::erase_if(installations_, [&](const auto& kept) { return kept.second.listing != listing_; });
    }

  private:
    struct Entry {
        std::shared_ptr<const KeptInstallation> kept;
        std::uint64_t listing = 0;
    };
    std::mutex m_;
    std::uint64_t listing_ = 0;
    std::unordered_map<std::string, Entry> installations_;
};

std::shared_ptr<KeptProfilePorts> kept_profile_ports(const ipc::AppHandle& app) {
    if (!app.state) return std::make_shared<KeptProfilePorts>();
    return registered_or_made<KeptProfilePorts>(*app.state);
}

// The files' paths as `before` holds them while the installation's folder keeps its stamp, else
// from a new lookup of its game folder (what the files gave still holds while that stays the same).
std::shared_ptr<KeptInstallation> looked_up_again(const std::string& install_path,
                                                  const std::optional<platform::FileStamp>& folder,
                                                  const std::shared_ptr<const KeptInstallation>& before) {
    if (before && folder && before->folder == folder) return nullptr;
    auto now = std::make_shared<KeptInstallation>(utils::InstallationPaths(install_path));
    if (before && before->paths.shooter_game_dir() == now->paths.shooter_game_dir()) {
        now->known = before->known;
        now->stamps = before->stamps;
        now->ports = before->ports;
    }
    // A folder changed in the last seconds may change again within the same tick of its clock.
    if (folder && settled(*folder)) now->folder = folder;
    return now;
}

// Which files a look at a profile may read.
enum class Reads { none, settings_files, all };

// A profile's ports: what each file gave while it keeps its stamp, the defaults for a missing
// settings file, else what a read gives; none when a file must be read that `reads` leaves out.
// What was read is kept when the file was the same before and after the read, and not just written.
std::optional<PortTriple> ports_of(const std::string& install_path, KeptProfilePorts& kept, Reads reads) {
    // Nothing can be read under a folder that is not there: its ports are what the defaults give,
    // known from one look at the folder (an empty path names the working folder, which is there).
    const auto folder = install_path.empty() ? std::nullopt : platform::folder_stamp(install_path);
    if (!install_path.empty() && !folder)
        return PortTriple{uninstalled_game_port(), kDefaultRconPort, kDefaultRconPort};
    const auto before = kept.find(install_path);
    std::shared_ptr<KeptInstallation> now = looked_up_again(install_path, folder, before);
    const KeptInstallation& at = now ? *now : *before;

    std::array<std::optional<platform::FileStamp>, kPortFiles> stamps;
    std::array<bool, kPortFiles> unchanged{}, to_read{};
    PortTriple ports{};
    for (std::size_t i = 0; i < kPortFiles; ++i) {
        stamps[i] = platform::file_stamp(at.files[i]);
        if ((unchanged[i] = at.known[i] && at.stamps[i] == stamps[i])) {
            ports[i] = at.ports[i];
        } else if (!stamps[i] && i > 0) {
            ports[i] = kDefaultRconPort;
        } else if (!stamps[i] && !at.paths.installed()) {
            // A folder that holds no installation reads as the defaults; an installation's read
            // writes the default launch options file.
            ports[i] = uninstalled_game_port();
        } else {
            to_read[i] = true;
        }
    }
    const auto any = [](const std::array<bool, kPortFiles>& a) {
        return std::find(a.begin(), a.end(), true) != a.end();
    };
    if (!now && !any({!unchanged[0], !unchanged[1], !unchanged[2]})) return ports;
    if ((reads == Reads::none && any(to_read)) || (reads == Reads::settings_files && to_read[0]))
        return std::nullopt;
    if (!now) now = std::make_shared<KeptInstallation>(*before);
    for (std::size_t i = 0; i < kPortFiles; ++i) {
        if (unchanged[i]) continue;
        now->stamps[i] = stamps[i];
        // A missing settings file reads as the defaults whatever else changes; a missing launch
        // options file is looked at again, since an installation's read would write it.
        now->known[i] = !stamps[i] && i > 0;
        if (to_read[i]) {
            const FilePort got = i == 0 ? game_port(now->paths) : rcon_port(now->files[i]);
            ports[i] = got.port;
            now->known[i] = stamps[i] && got.keep && settled(*stamps[i]) &&
                            platform::file_stamp(now->files[i]) == stamps[i];
        }
        now->ports[i] = ports[i];
    }
    kept.keep(install_path, std::move(now));
    return ports;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<ProfilePorts>>> get_all_profiles_ports(ipc::State<DbConn> db,
                                                                                  ipc::AppHandle app) {
    VAM_LOG_DEBUG(kPortConflictCommandsLog, "[PORT-CONFLICT] Getting ports for all profiles");
    auto profiles =
        co_await with_db(db.ptr, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    VAM_LOG_DEBUG(kPortConflictCommandsLog, "[PORT-CONFLICT] Analyzing ports for {} profile(s)",
                  profiles->size());
    const auto kept = kept_profile_ports(app);
    kept->begin_listing();
    std::vector<std::optional<PortTriple>> found(profiles->size());
    // A short list of unchanged profiles costs a few stats each, on this thread; profiles whose
    // files changed are read here when they are few, else on the blocking pool in one job (a hop
    // for each profile cost more than its files).
    std::vector<std::size_t> changed;
    const auto look = [&](std::size_t i, Reads reads) {
        return (found[i] = ports_of((*profiles)[i].install_path, *kept, reads)).has_value();
    };
    if (profiles->size() <= kInPlaceProfiles) {
        for (std::size_t i = 0; i < profiles->size(); ++i)
            if (!look(i, Reads::none)) changed.push_back(i);
        if (changed.size() <= kInPlaceChanged)
            std::erase_if(changed, [&](std::size_t i) { return look(i, Reads::settings_files); });
    } else {
        for (std::size_t i = 0; i < profiles->size(); ++i) changed.push_back(i);
    }
    if (!changed.empty())
        co_await blocking([&] {
            for (const auto i : changed) look(i, Reads::all);
        });
    std::vector<ProfilePorts> ports;
    ports.reserve(profiles->size());
    for (std::size_t i = 0; i < profiles->size(); ++i) {
        auto& p = (*profiles)[i];
        const PortTriple& three = *found[i];
        ports.push_back(ProfilePorts{std::move(p.uuid), std::move(p.name), std::move(p.install_path),
                                     three[0], three[1], three[2]});
    }
    kept->end_listing(profiles->size());
    for (const auto& made : ports)
        VAM_LOG_DEBUG(kPortConflictCommandsLog,
                      "[PORT-CONFLICT] Profile '{}': game_port={}, rcon_port={}, staging_rcon_port={}",
                      made.name, made.port, made.rcon_port, made.staging_rcon_port);
    VAM_LOG_DEBUG(kPortConflictCommandsLog, "[PORT-CONFLICT] Port analysis complete for {} profile(s)",
                  ports.size());
    co_return ports;
}

}  // namespace vam::commands::port_conflict_commands
