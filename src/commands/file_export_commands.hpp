#pragma once
// The commands of file_export_commands; the records and helpers that other modules use are in
// commands/file_export_commands/support.hpp.
#include "commands/file_export_commands/support.hpp"

namespace vam::commands::file_export_commands {

[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_data_to_file(ExportDataToFileRequest request);
[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_content_to_file(ExportToFileRequest request);
// `filename` must stay inside the Downloads folder: an absolute name, a drive, or a ".."
// component is refused.
[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_to_downloads(std::string filename,
                                                                       std::string content);

}  // namespace vam::commands::file_export_commands
