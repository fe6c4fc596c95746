// CommandLineArgs.json: the current and the older layout, the default content, the reader with
// its creation, migration and recovery steps, and the writer.
#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "commands/cmdline_commands.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands {

namespace fs = std::filesystem;

namespace {

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A field of the layouts named twice in one object is an error (the value reader keeps the last
// one silently). Looks at the objects whose fields the layouts name: the top object, its
// custom_arguments, and the elements of an older layout's arguments array.
class DuplicateFieldFinder : public nlohmann::json_sax<Json> {
  public:
    // The first repeated field that key() met. It stays empty when the text has none, and also
    // when parsing stopped for another reason.
    std::optional<std::string> duplicate;

    bool null() override { return value_done(); }
    bool boolean(bool) override { return value_done(); }
    bool number_integer(number_integer_t) override { return value_done(); }
    bool number_unsigned(number_unsigned_t) override { return value_done(); }
    bool number_float(number_float_t, const string_t&) override { return value_done(); }
    bool string(string_t&) override { return value_done(); }
    bool binary(binary_t&) override { return value_done(); }
    bool start_object(std::size_t) override {
        Kind kind = Kind::Other;
        // The kind of a new object follows from its parent frame and the key last read there. In
        // {"custom_arguments": {"dash_commands": []}} the inner object starts while the top
        // frame's key is "custom_arguments", so it becomes Custom.
        if (stack_.empty()) {
            kind = Kind::Top;
        } else if (stack_.back().kind == Kind::Top && stack_.back().key == "custom_arguments") {
            kind = Kind::Custom;
        } else if (stack_.back().kind == Kind::LegacyArguments) {
            kind = Kind::LegacyElement;
        }
        stack_.push_back(Frame{kind, {}, {}});
        return true;
    }
    bool key(string_t& k) override {
        auto& f = stack_.back();
        // The key is remembered even when it is not watched, because start_object and start_array
        // read it to classify the value that follows.
        f.key = k;
        // The insert reports false on the second sighting. Returning false then stops the parser,
        // so duplicate holds the first repeat in text order.
        if (watched(f.kind, k) && !f.seen.insert(k).second) {
            duplicate = k;
            return false;
        }
        return true;
    }
    bool end_object() override {
        // The frame must go when its object ends, so that the parent's key and kind are on top
        // again for the next member.
        stack_.pop_back();
        return value_done();
    }
    bool start_array(std::size_t) override {
        Kind kind = Kind::Other;
        // This matches an array, the older layout. In the current layout "arguments" is an object
        // and gets the kind Other, so the argument names inside it are not watched.
        if (!stack_.empty() && stack_.back().kind == Kind::Top && stack_.back().key == "arguments")
            kind = Kind::LegacyArguments;
        stack_.push_back(Frame{kind, {}, {}});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return value_done();
    }
    // A syntax error ends the parse quietly. The callers learn of it from json_parse_value, which
    // they run before this check.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    enum class Kind { Top, Custom, LegacyArguments, LegacyElement, Other };
    // One open object or array. The seen set belongs to the frame, so two elements of an older
    // arguments array may both have a "name", while one element may not have it twice.
    struct Frame {
        Kind kind;
        std::string key;
        std::set<std::string> seen;
    };
    std::vector<Frame> stack_;

    // Fields outside these lists may repeat without an error. A field added to a layout needs an
    // entry here to be covered.
    static bool watched(Kind kind, const std::string& k) {
        static const std::set<std::string> top = {"map_argument", "arguments", "custom_arguments"};
        static const std::set<std::string> custom = {"question_mark_commands", "dash_commands"};
        static const std::set<std::string> element = {"name",         "enabled",     "value",
                                                      "needs_quotes", "description", "arg_type"};
        switch (kind) {
            case Kind::Top:
                return top.count(k) > 0;
            case Kind::Custom:
                return custom.count(k) > 0;
            case Kind::LegacyElement:
                return element.count(k) > 0;
            default:
                return false;
        }
    }
    bool value_done() { return true; }
};

Status check_duplicate_fields(std::string_view text) {
    DuplicateFieldFinder finder;
    try {
        // The result of the parse is ignored on purpose of this check: only a repeated field
        // counts, and finder.duplicate carries it.
        Json::sax_parse(text.begin(), text.end(), &finder);
    } catch (const std::exception&) {
    }
    if (finder.duplicate) return err("duplicate field `" + *finder.duplicate + "`");
    return {};
}

// Turns a parsed value into the current layout. A missing map_argument is accepted, but arguments
// and custom_arguments must both be there. An array under arguments, the older layout, fails here,
// and that failure is what leads load_installed_config to try the migration.
Result<UserCommandLineConfig> config_from_value(const Json& v) {
    if (!v.is_object()) return json_invalid_type(v, "struct UserCommandLineConfig");
    UserCommandLineConfig c;
    if (auto it = v.find("map_argument"); it != v.end()) {
        VAM_TRY(c.map_argument, JsonCodec<std::optional<std::string>>::read(*it));
    }
    auto args = v.find("arguments");
    if (args == v.end()) return err("missing field `arguments`");
    if (!args->is_object()) return json_invalid_type(*args, "a map");
    // The map is copied as it stands, whatever the types of its values; read_stored_argument
    // decides later what each one means.
    c.arguments = *args;
    auto custom = v.find("custom_arguments");
    if (custom == v.end()) return err("missing field `custom_arguments`");
    VAM_TRY(c.custom_arguments, from_json<CustomArguments>(*custom));
    return c;
}

// A cheap test of the shape alone: an object whose arguments member is an array. The elements are
// not looked at, so a text that passes can still fail in migrate_legacy_cmdline_config.
bool is_legacy_shape(std::string_view text) {
    auto v = json_parse_value(text);
    if (!v.ok() || !v->is_object()) return false;
    auto it = v->find("arguments");
    return it != v->end() && it->is_array();
}

// The configuration a recovery or migration took from a text: current layout first.
struct Recovered {
    UserCommandLineConfig config;
    bool migrated = false;
};

}  // namespace

fs::path cmdline_config_path(const utils::InstallationPaths& paths) {
    return utils::join(paths.config_dir(), "CommandLineArgs.json");
}

fs::path cmdline_config_path(const std::string& install_path) {
    return cmdline_config_path(utils::InstallationPaths(install_path));
}

Result<UserCommandLineConfig> parse_user_command_line_config(std::string_view text) {
    // Parsing comes first so that broken JSON is reported as such. The duplicate check then needs
    // the raw text, because the parsed value has already merged repeated fields.
    VAM_TRY(Json v, json_parse_value(text));
    VAM_TRY_VOID(check_duplicate_fields(text));
    return config_from_value(v);
}

// Writes all the fields the reader asks for, so its output can be read back: a missing map becomes
// null, and arguments that are not an object become an empty one. Exceptions raised while the
// value is built or written come back as an error result.
Result<std::string> write_user_command_line_config(const UserCommandLineConfig& config) {
    try {
        Json out = Json::object();
        out["map_argument"] = config.map_argument ? Json(*config.map_argument) : Json(nullptr);
        out["arguments"] = config.arguments.is_object() ? config.arguments : Json::object();
        out["custom_arguments"] = Json::object();
        out["custom_arguments"]["question_mark_commands"] = config.custom_arguments.question_mark_commands;
        out["custom_arguments"]["dash_commands"] = config.custom_arguments.dash_commands;
        return json_write_pretty(out);
    } catch (const std::exception& e) {
        return err(e.what());
    }
}

// Converts the older array of elements to the current name-to-value map. An element "mods",
// enabled, with the value "12,34" becomes "mods": "12,34"; an enabled one with no value or an
// empty one becomes true. Nothing is written here; the caller saves the result.
Result<UserCommandLineConfig> migrate_legacy_cmdline_config(std::string_view text) {
    auto parsed = json_parse_value(text);
    if (!parsed.ok()) return err("Failed to parse legacy config: " + parsed.error());
    if (auto dup = check_duplicate_fields(text); !dup.ok())
        return err("Failed to parse legacy config: " + dup.error());
    auto legacy = from_json<vam::LegacyCommandLineConfig>(*parsed);
    if (!legacy.ok()) return err("Failed to parse legacy config: " + legacy.error());
    UserCommandLineConfig c;
    c.map_argument = legacy->map_argument;
    c.custom_arguments = legacy->custom_arguments;
    for (const auto& a : legacy->arguments) {
        // The current layout expresses "off" by having no entry, so a disabled element is dropped
        // together with its value.
        if (!a.enabled) continue;
        if (!a.value || a.value->empty())
            c.arguments[a.name] = true;
        else
            c.arguments[a.name] = *a.value;
    }
    return c;
}

// Builds the content for a new file, and the answer for a folder without an installation. Rows
// that are on by default are stored with their default text, or as true when they have none; the
// other rows get no entry and so read as off.
UserCommandLineConfig default_user_command_line_config() {
    UserCommandLineConfig c;
    c.map_argument = "TheIsland_WP";
    for (const auto& row : predefined_arguments()) {
        if (!row.default_enabled) continue;
        if (row.default_value)
            c.arguments[row.name] = std::string(*row.default_value);
        else
            c.arguments[row.name] = true;
    }
    return c;
}

namespace {

// A known argument as the stored map sets it: true or false switch it, a text switches it on with
// that value, anything else (or no entry) leaves it off.
void read_stored_argument(const Json& arguments, const char* name, bool& enabled,
                          std::optional<std::string>& value) {
    auto it = arguments.find(name);
    // Without an entry both outputs keep the values the caller passed in, so callers hand in
    // freshly made objects.
    if (it == arguments.end()) return;
    if (it->is_boolean()) {
        // A boolean says nothing about a value, so value stays unset even when the argument is on.
        enabled = it->get<bool>();
    } else if (it->is_string()) {
        // An empty text counts as on too, with an empty value.
        enabled = true;
        value = it->get<std::string>();
    }
}

}  // namespace

// Lists the arguments by walking the predefined table, not the stored map. The view therefore has
// one entry per table row, in table order, whether stored or not, and a stored name that matches
// no row does not appear in it.
CommandLineConfig build_cmdline_view(const UserCommandLineConfig& config) {
    CommandLineConfig view;
    view.map_argument = config.map_argument;
    view.custom_arguments = config.custom_arguments;
    for (const auto& row : predefined_arguments()) {
        CommandLineArgument a;
        a.name = row.name;
        a.description = row.description;
        if (row.default_value) a.default_value = std::string(*row.default_value);
        a.arg_type = row.arg_type;
        a.has_value = row.has_value;
        a.needs_quotes = row.needs_quotes;
        // Passed along as information. It does not switch the argument on: that is decided by the
        // stored entry read on the next line.
        a.default_enabled = row.default_enabled;
        read_stored_argument(config.arguments, row.name, a.enabled, a.value);
        view.arguments.push_back(std::move(a));
    }
    return view;
}

namespace {

// Shared by the first creation and by later writes. The "json.bak" suffix is also what the restore
// and the recovery pass to backup_path_for, so a change here must be made there as well.
utils::AtomicWriteOptions cmdline_write_options() {
    return utils::AtomicWriteOptions{std::string("json.bak"), true, false, utils::ContentValidation::Json};
}

}  // namespace

Status write_cmdline_config(const fs::path& path, std::string_view text) {
    return utils::atomic_write_file(path, text, cmdline_write_options());
}

namespace {

// Makes sure there is a file to read, trying the sources in order: the file itself, its backup,
// the temporary file, then the defaults. An existing file is accepted without a look at its
// content; judging that is left to whoever parses it.
Status ensure_config_file_exists(const fs::path& path) {
    if (utils::metadata_readable(path)) return {};

    // A companion restores the file when it holds JSON of any kind.
    auto restore_from = [&](const fs::path& source, const char* announce, const char* done,
                            const char* failed) -> bool {
        if (!utils::metadata_readable(source)) return false;
        print_line(announce);
        auto text = utils::read_file_utf8(source);
        // A companion that cannot be read or is not JSON counts as absent, and the next source
        // gets its turn. One in the older layout passes, and load_installed_config migrates it
        // after reading.
        if (!text.ok() || !json_parse_value(*text).ok()) return false;
        std::error_code dec;
        // The error code is not looked at here, since a folder that could not be made shows up as
        // a failed write just below.
        fs::create_directories(path.parent_path(), dec);
        auto written = utils::write_file_plain(path, *text);
        if (!written.ok()) {
            print_line(std::string(failed) + written.error());
            return false;
        }
        print_line(done);
        return true;
    };
    if (restore_from(utils::backup_path_for(path, std::string("json.bak")),
                     "Config file missing but backup exists, attempting to restore...",
                     "Successfully restored CommandLineArgs.json from backup",
                     "Failed to restore from backup: "))
        return {};
    const auto temp = utils::temp_path_for(path);
    if (restore_from(temp, "Config file missing but .new file exists, attempting to use it...",
                     "Successfully restored CommandLineArgs.json from .new file",
                     "Failed to restore from .new file: ")) {
        std::error_code rec;
        // The temporary file goes once its content is in place. A failed removal is ignored,
        // because the configuration is already restored. The backup, by contrast, is kept after a
        // restore.
        fs::remove(temp, rec);
        return {};
    }

    std::error_code dec;
    fs::create_directories(path.parent_path(), dec);
    // Unlike in the restore above, a failure to make the folder is reported here, as no further
    // source is left to try.
    if (dec) return err("Failed to create command line config directory: " + platform::os_error_text(dec));
    auto text = write_user_command_line_config(default_user_command_line_config());
    if (!text.ok()) return err("Failed to serialize default command line config: " + text.error());
    // A file copied in meanwhile (a new profile's, from the one it copies) is kept.
    VAM_TRY(const bool created, utils::atomic_create_file(path, *text, cmdline_write_options()));
    // When created is false another writer's file was there first. It stays as it is, and nothing
    // is announced.
    if (created) print_line("Created CommandLineArgs.json with simplified format at: " + path.string());
    return {};
}

}  // namespace

// Takes no lock itself. It may write the file, so read_for_edit calls it with the file's lock
// already held.
Status ensure_cmdline_config_exists(const std::string& install_path) {
    return ensure_config_file_exists(cmdline_config_path(install_path));
}

namespace {

// The stored launch options of an installation, the file created, migrated or recovered as the
// read needs it; none when the folder holds no installation (a read makes none: that reads as the
// defaults, nothing written).
Result<std::optional<UserCommandLineConfig>> load_installed_config(const utils::InstallationPaths& paths) {
    VAM_LOG_DEBUG("commands::cmdline_commands", "[CMDLINE] Reading command line config for: {}",
                  paths.install_path().string());
    // This has to come before the lock and the creation step; otherwise asking about a folder
    // without an installation would leave files in it.
    if (!paths.installed()) return std::optional<UserCommandLineConfig>{};
    const auto path = cmdline_config_path(paths);
    // Held until the function returns, so creation, reading and any migration or recovery write
    // form one unit towards others that take the same lock.
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    if (auto ensured = ensure_config_file_exists(path); !ensured.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] Failed to ensure config exists: {}",
                      ensured.error());
        return err(ensured.take_error());
    }
    auto text = utils::read_with_retry(path);
    if (!text.ok()) {
        VAM_LOG_ERROR("commands::cmdline_commands", "[CMDLINE] Failed to read config file: {}", text.error());
        return err(text.take_error());
    }
    // Three attempts follow from here: the text in the current layout, the same text in the older
    // layout, then the backup in either layout. The first error text is kept for the log and for
    // the final message.
    auto parsed = parse_user_command_line_config(*text);
    UserCommandLineConfig config;
    if (parsed.ok()) {
        config = std::move(parsed).value();
    } else if (const std::string error = parsed.error(); is_legacy_shape(*text)) {
        VAM_LOG_INFO("commands::cmdline_commands",
                     "[CMDLINE] Migrating CommandLineArgs.json from legacy format...");
        // A text of the older shape that cannot be migrated ends the read with that error; the
        // backup is consulted only for texts of neither shape.
        VAM_TRY(config, migrate_legacy_cmdline_config(*text));
        auto written = write_user_command_line_config(config);
        if (!written.ok()) return err("Failed to serialize migrated config: " + written.error());
        // Saved at once, so the next read finds the current layout and skips the migration. If the
        // save fails the whole read fails, although the configuration is already in memory.
        VAM_TRY_VOID(write_cmdline_config(path, *written));
        VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Migration complete");
    } else {
        // Reached by broken JSON, and also by valid JSON that lacks a required field or names one
        // twice in the current layout.
        VAM_LOG_WARN("commands::cmdline_commands",
                     "[CMDLINE] Malformed CommandLineArgs.json ({}), attempting recovery...", error);
        std::optional<UserCommandLineConfig> recovered;
        const auto backup = utils::backup_path_for(path, std::string("json.bak"));
        if (utils::metadata_readable(backup)) {
            print_line("Attempting to recover CommandLineArgs.json from backup...");
            auto backup_text = utils::read_file_utf8(backup);
            if (backup_text.ok()) {
                // The backup goes through the same strict parser as the file itself, so a repeated
                // or missing field disqualifies it as well.
                if (auto current = parse_user_command_line_config(*backup_text); current.ok()) {
                    print_line("Successfully recovered config from backup (new format)!");
                    recovered = std::move(current).value();
                } else if (auto migrated = is_legacy_shape(*backup_text)
                                               ? migrate_legacy_cmdline_config(*backup_text)
                                               : Result<UserCommandLineConfig>(err("not the older layout"));
                           migrated.ok()) {
                    print_line("Successfully recovered config from backup (migrated from legacy)!");
                    recovered = std::move(migrated).value();
                } else {
                    print_line("Backup file exists but contains invalid JSON");
                }
            }
        }
        // Without a usable backup the read fails and leaves the malformed file as it is. Defaults
        // are not put in its place, which would discard what the file still holds.
        if (!recovered) {
            VAM_LOG_ERROR(
                "commands::cmdline_commands",
                "[CMDLINE] Failed to parse config and no backup available. File may be corrupted or a write "
                "is in "
                "progress.");
            return err("CommandLineArgs.json is malformed and no backup available. Error: " + error +
                       ". Please try again or check the file.");
        }
        auto written = write_user_command_line_config(*recovered);
        if (!written.ok()) return err("Failed to serialize recovered config: " + written.error());
        // The recovered configuration replaces the malformed file before it is handed out, so a
        // later read does not have to recover again.
        VAM_TRY_VOID(write_cmdline_config(path, *written));
        VAM_LOG_INFO("commands::cmdline_commands", "[CMDLINE] Restored from backup");
        config = std::move(*recovered);
    }
    VAM_LOG_DEBUG("commands::cmdline_commands",
                  "[CMDLINE] Successfully loaded command line config with {} arguments",
                  config.arguments.size());
    return std::optional<UserCommandLineConfig>(std::move(config));
}

}  // namespace

Result<CommandLineConfig> load_cmdline_config(const std::string& install_path) {
    VAM_TRY(auto config, load_installed_config(utils::InstallationPaths(install_path)));
    if (config) return build_cmdline_view(*config);
    // No installation: the caller gets a complete view of the defaults, and the disk stays
    // untouched.
    return build_cmdline_view(default_user_command_line_config());
}

std::optional<StoredArgument> cmdline_argument_of(const UserCommandLineConfig& config,
                                                  std::string_view name) {
    const auto& rows = predefined_arguments();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const KnownArgument& r) { return r.name == name; });
    // An empty answer means that the table has no such name. A known argument without a stored
    // entry gives a StoredArgument instead, so callers can tell "unknown" from "not set".
    if (row == rows.end()) return std::nullopt;
    StoredArgument out;
    read_stored_argument(config.arguments, row->name, out.enabled, out.value);
    return out;
}

Result<std::optional<StoredArgument>> load_cmdline_argument(const utils::InstallationPaths& paths,
                                                            std::string_view name) {
    VAM_TRY(auto config, load_installed_config(paths));
    if (config) return cmdline_argument_of(*config, name);
    // Built on the first call that needs it and reused afterwards. Later calls only read it.
    static const UserCommandLineConfig defaults = default_user_command_line_config();
    return cmdline_argument_of(defaults, name);
}

// Hands over every argument of the view, not just those that list mods. Switched-off ones are
// included with their enabled flag, so picking the relevant names is left to the caller.
Result<std::vector<auto_update::ModListArgument>> CmdlineLaunchOptions::mod_lists(
    const std::string& install_path) {
    VAM_TRY(auto config, load_cmdline_config(install_path));
    std::vector<auto_update::ModListArgument> out;
    out.reserve(config.arguments.size());
    for (auto& a : config.arguments) out.push_back({std::move(a.name), a.enabled, std::move(a.value)});
    return out;
}

Result<std::optional<std::string>> CmdlineLaunchOptions::map_name(const std::string& install_path) {
    VAM_TRY(auto config, load_cmdline_config(install_path));
    // Empty when the stored map is null or missing; the default map is not filled in for an
    // installed server.
    return config.map_argument;
}

Status CmdlineLaunchOptions::set_argument(const std::string& install_path, const std::string& name,
                                          const std::optional<std::string>& value, bool enabled) {
    return set_cmdline_argument(install_path, name, value, enabled);
}

Status CmdlineLaunchOptions::set_map(const std::string& install_path, const std::string& map) {
    return set_map_argument(install_path, map);
}

}  // namespace vam::commands
