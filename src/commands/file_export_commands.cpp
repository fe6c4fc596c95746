#include "commands/file_export_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "logging/log.hpp"
#include "platform/environment.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::file_export_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileExportCommandsLog = "commands::file_export_commands";

Status create_parent_folder(const std::string& file_path) {
    const fs::path folder = fs::path(file_path).parent_path();
    if (folder.empty()) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        const auto cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kFileExportCommandsLog, "[FILE-EXPORT] Failed to create directory '{}': {}",
                      folder.string(), cause);
        return err("Failed to create directory: " + cause);
    }
    VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Created/verified directory: {}", folder.string());
    return {};
}

Status write_export(const fs::path& path, std::string_view text) {
    auto written = utils::write_file_plain(path, text);
    if (!written.ok()) {
        VAM_LOG_ERROR(kFileExportCommandsLog, "[FILE-EXPORT] Failed to write file '{}': {}", path.string(),
                      written.error());
        return err("Failed to write file: " + written.error());
    }
    return {};
}

std::string quoted_cell(std::string_view text) {
    return "\"" + csv_escape_field(text) + "\"";
}

std::string cell_of(const Json& element, const std::string& key) {
    if (!element.is_object()) return quoted_cell("");
    auto it = element.find(key);
    if (it == element.end() || it->is_null()) return quoted_cell("");
    if (it->is_string()) return quoted_cell(it->get<std::string>());
    if (it->is_array() || it->is_object()) return quoted_cell(json_write(json_sorted(*it)));
    return quoted_cell(json_write(*it));  // booleans and numbers in their JSON form
}

// A name that could write outside the folder: rooted, with a drive or stream part, or with a
// ".." component (either kind of slash counts, whatever the platform).
bool leaves_folder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.find(':') != std::string_view::npos) return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find_first_of("/\\", start);
        const auto part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string csv_escape_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            out += ' ';
        else if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    return out;
}

Result<std::string> csv_text(const Json& data, const std::optional<std::vector<std::string>>& headers,
                             const std::optional<std::vector<std::string>>& fields) {
    if (!data.is_array()) {
        VAM_LOG_ERROR(kFileExportCommandsLog,
                      "[FILE-EXPORT] CSV format requires array data, received non-array");
        return err("CSV format requires array data");
    }
    if (data.empty()) {
        VAM_LOG_WARN(kFileExportCommandsLog, "[FILE-EXPORT] CSV data array is empty");
        return std::string();
    }
    VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Generating CSV for {} records", data.size());
    std::vector<std::string> header_texts;
    if (headers) {
        header_texts = *headers;
    } else if (fields) {
        header_texts = *fields;
    } else {
        const Json& first = data.front();
        if (!first.is_object()) {
            VAM_LOG_ERROR(kFileExportCommandsLog, "[FILE-EXPORT] Unable to determine CSV headers from data");
            return err("Unable to determine CSV headers");
        }
        for (auto it = first.begin(); it != first.end(); ++it) header_texts.push_back(it.key());
        std::sort(header_texts.begin(), header_texts.end());
    }
    const std::vector<std::string>& keys = fields ? *fields : header_texts;

    // Header cells are quoted and escaped like data cells, so a comma or quote inside a header
    // cannot shift the columns.
    std::string out;
    for (std::size_t i = 0; i < header_texts.size(); ++i) {
        if (i) out += ',';
        out += quoted_cell(header_texts[i]);
    }
    for (const Json& element : data) {
        out += '\n';
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) out += ',';
            out += cell_of(element, keys[i]);
        }
    }
    return out;
}

std::string txt_text(const Json& data) {
    if (!data.is_array()) return json_write_pretty(json_sorted(data));
    const std::string separator(80, '-');
    std::string out;
    bool first = true;
    for (const Json& element : data) {
        if (!first) out += '\n';
        first = false;
        out += json_write_pretty(json_sorted(element));
        out += '\n';
        out += separator;
    }
    return out;
}

[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_data_to_file(ExportDataToFileRequest request) {
    co_return co_await blocking([request = std::move(request)]() -> Result<ipc::ExportResult> {
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Exporting data to file: format='{}', path='{}'",
                     request.format, request.file_path);
        VAM_TRY_VOID(create_parent_folder(request.file_path));
        std::string text;
        if (request.format == "json") {
            VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Serializing data to JSON format");
            text = json_write_pretty(json_sorted(request.data));
        } else if (request.format == "csv") {
            VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Generating CSV content");
            VAM_TRY(text, csv_text(request.data, request.csv_headers, request.csv_fields));
        } else if (request.format == "txt") {
            VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Generating text content");
            text = txt_text(request.data);
        } else {
            VAM_LOG_ERROR(kFileExportCommandsLog, "[FILE-EXPORT] Invalid export format: {}", request.format);
            return err("Invalid format. Must be 'json', 'csv', or 'txt'");
        }
        VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Writing {} bytes to file", text.size());
        VAM_TRY_VOID(write_export(request.file_path, text));
        const std::uint64_t count = request.data.is_array() ? request.data.size() : 1;
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Successfully exported {} records to: {}", count,
                     request.file_path);
        return ipc::ExportResult{true, "Data exported successfully to " + request.file_path,
                                 request.file_path, count};
    });
}

[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_content_to_file(ExportToFileRequest request) {
    co_return co_await blocking([request = std::move(request)]() -> Result<ipc::ExportResult> {
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Exporting content to file: {}",
                     request.file_path);
        VAM_TRY_VOID(create_parent_folder(request.file_path));
        VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Writing {} bytes to file",
                      request.content.size());
        VAM_TRY_VOID(write_export(request.file_path, request.content));
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Successfully exported content to: {}",
                     request.file_path);
        return ipc::ExportResult{true, "Content exported successfully to " + request.file_path,
                                 request.file_path, std::nullopt};
    });
}

[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_to_downloads(std::string filename,
                                                                       std::string content) {
    co_return co_await blocking([filename = std::move(filename),
                                 content = std::move(content)]() -> Result<ipc::ExportResult> {
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Exporting file to downloads directory: {}",
                     filename);
        if (leaves_folder(filename)) {
            VAM_LOG_ERROR(kFileExportCommandsLog,
                          "[FILE-EXPORT] Refused file name outside the downloads directory: {}", filename);
            return err("Invalid file name '" + filename +
                       "': it must be a file name inside the downloads directory");
        }
        const auto profile = platform::get_env("USERPROFILE");
        if (!profile || !utils::is_valid_utf8(*profile)) {
            VAM_LOG_ERROR(kFileExportCommandsLog, "[FILE-EXPORT] Could not determine downloads directory: {}",
                          profile ? "USERPROFILE is not valid Unicode" : "USERPROFILE is not set");
            return err("Could not determine downloads directory");
        }
        const fs::path folder = utils::join(*profile, "Downloads");
        VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Downloads path: {}", folder.string());
        const fs::path target = utils::join(folder, filename);
        VAM_LOG_DEBUG(kFileExportCommandsLog, "[FILE-EXPORT] Writing {} bytes to downloads", content.size());
        VAM_TRY_VOID(write_export(target, content));
        VAM_LOG_INFO(kFileExportCommandsLog, "[FILE-EXPORT] Successfully exported file to downloads: {}",
                     target.string());
        return ipc::ExportResult{true, "File exported successfully to downloads: " + target.string(),
                                 target.string(), std::nullopt};
    });
}

}  // namespace vam::commands::file_export_commands
