#pragma once
// Writes what a page exports to a file: records as JSON, CSV or text, or an editor's text as it
// stands, to a path the operator chose or into the Downloads folder.
// The records and helpers that other modules use are in commands/file_export_commands/support.hpp.
#include "commands/file_export_commands/support.hpp"

namespace vam::commands::file_export_commands {

[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_data_to_file(ExportDataToFileRequest request);
[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_content_to_file(ExportToFileRequest request);
// `filename` must stay inside the Downloads folder: an absolute name, a drive, or a ".."
// component is refused.
[[nodiscard]] awaitable<Result<ipc::ExportResult>> export_to_downloads(std::string filename,
                                                                       std::string content);

}  // namespace vam::commands::file_export_commands
