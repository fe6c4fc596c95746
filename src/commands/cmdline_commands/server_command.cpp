// The server's argument string and the executable that starts it.
#include <cstdio>
#include <system_error>

#include "commands/cmdline_commands.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands {

namespace fs = std::filesystem;

namespace {

void print_server_command_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool exists_at(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

std::string compose_arguments_from(const CommandLineConfig& config) {
    std::vector<std::string> question;
    std::vector<std::string> dash;
    for (const auto& a : config.arguments) {
        if (!a.enabled) continue;
        std::string text = a.name;
        if (a.value && !a.value->empty()) text += "=" + (a.needs_quotes ? "\"" + *a.value + "\"" : *a.value);
        if (a.arg_type == CustomArgumentKind::Question)
            question.push_back(std::move(text));
        else
            dash.push_back("-" + text);
    }
    for (const auto& q : config.custom_arguments.question_mark_commands) question.push_back(q);
    for (const auto& d : config.custom_arguments.dash_commands) dash.push_back("-" + d);

    std::string first = config.map_argument.value_or("");
    for (const auto& q : question) first += "?" + q;
    std::string out;
    if (!first.empty()) out = first;
    for (const auto& d : dash) {
        if (!out.empty()) out.push_back(' ');
        out += d;
    }
    return out;
}

Result<std::string> compose_server_arguments(const std::string& install_path) {
    VAM_TRY(auto config, load_cmdline_config(install_path));
    return compose_arguments_from(config);
}

std::string server_executable_name(const std::string& install_path) {
    print_server_command_line("Checking server executable for: " + install_path);
    const auto loader = utils::join(utils::win64_dir(install_path), "AsaApiLoader.exe");
    const auto library = utils::asaapi_dll_path(install_path);
    const bool has_loader = exists_at(loader);
    const bool has_library = exists_at(library);
    print_server_command_line(std::string("  AsaApiLoader.exe exists: ") + (has_loader ? "true" : "false") +
                              " (" + loader.string() + ")");
    print_server_command_line(std::string("  AsaApi.dll exists: ") + (has_library ? "true" : "false") + " (" +
                              library.string() + ")");
    if (has_loader && has_library) {
        print_server_command_line("  Using AsaApiLoader.exe");
        return "AsaApiLoader.exe";
    }
    print_server_command_line("  Using ArkAscendedServer.exe");
    return "ArkAscendedServer.exe";
}

bool configure_arkapi_console(const std::string& install_path) {
    if (!exists_at(utils::join(utils::win64_dir(install_path), "AsaApiLoader.exe"))) return false;
    if (!exists_at(utils::asaapi_dll_path(install_path))) return false;
    print_server_command_line("ArkAPI detected, configuring settings...");
    auto set = set_cmdline_argument(install_path, "OldConsole", std::nullopt, true);
    if (set.ok())
        print_server_command_line("OldConsole enabled for ArkAPI");
    else
        print_server_command_line("Warning: Failed to enable OldConsole: " + set.error());
    print_server_command_line("ArkAPI configuration completed");
    return true;
}

}  // namespace vam::commands
