#pragma once
// The plain-text report of one run of the wipe operations, built block by block as the run goes
// and written once to the application log when the run reaches its summary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/server_wipe_scheduler_service/folders.hpp"

namespace vam::wipe_operations {

// "0.00 B", "1.12 KB", ... up to TB, two decimals, ties to even.
std::string format_byte_size(std::uint64_t bytes);

class WipeLog {
  public:
    // Times are local "%Y-%m-%d %H:%M:%S" texts the caller takes from its clock.
    void header(std::string_view start_time, std::string_view profile_uuid, std::string_view server_name,
                std::string_view schedule, std::int64_t session_id, std::string_view wipe_id);
    void backup_disabled();
    void backup_enabled(std::string_view backup_folder);
    // `title` such as "LOGS FOLDER".
    void folder_not_found(std::string_view title, std::string_view path);
    void cluster_not_configured();
    void folder_found(std::string_view title, std::string_view path, const FileTally& tally,
                      const std::optional<std::string>& destination);
    void saved_arks_found(std::string_view path, const DirectoryStats& stats,
                          const std::optional<std::string>& destination);
    void databases_heading();
    void database_succeeded(std::size_t i, std::string_view label, std::string_view result);
    void database_failed(std::size_t i, std::string_view label, std::string_view error);
    void databases_end();
    // "Completed Successfully", or "Completed with errors" when a database entry failed.
    void summary(std::uint64_t files, std::uint64_t bytes, bool with_errors, std::string_view end_time);

    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace vam::wipe_operations
