#pragma once
// The alert tables: per-profile webhook settings, the message template of each alert type, and the
// one row of Discord appearance settings. Every operation runs on a connection the caller lends
// and holds; none of them logs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/alerts.hpp"

namespace vam::database {

struct AlertMessageSeed {
    std::string_view alert_type;
    std::string_view title;
    std::string_view message;
};
// The built-in texts of each alert type, in seeding order.
const std::vector<AlertMessageSeed>& default_alert_messages();

// Creates the three tables, adds their later columns, seeds the alert types and the appearance row.
Status init_alert_tables(Connection& conn);

// The rows are model records. Webhook addresses and the key are secrets: nothing here logs them.
using vam::AlertMessage;
using vam::AlertSettings;
using vam::DiscordAppearanceSettings;

// ---- Reads. A missing single row is the error "Query returned no rows" where a row is required.
Result<AlertMessage> get_alert_message_by_id(Connection& conn, std::int64_t id);
// Exact, case-sensitive match; none when no row has the type.
Result<std::optional<AlertMessage>> get_alert_message_by_type(Connection& conn, std::string_view alert_type);
// Every row, ordered by alert type.
Result<std::vector<AlertMessage>> list_alert_messages(Connection& conn);
Result<std::optional<AlertSettings>> get_alert_settings(Connection& conn, std::string_view profile_uuid);
Result<DiscordAppearanceSettings> load_discord_appearance_settings(Connection& conn);
// One row of the appearance query (its 28 columns in field order).
Result<DiscordAppearanceSettings> map_discord_appearance_row(const Statement& st);
// The uuid of the profile whose server carries this tracking id; none when no profile has it.
Result<std::optional<std::string>> profile_uuid_for_tracking_id(Connection& conn,
                                                                std::string_view tracking_id);

// ---- Writes. Values are stored as given (secrets sealed): no trimming, no checks; empty texts stay
// empty.
// The new row as read back by its row id.
Result<AlertSettings> insert_alert_settings(Connection& conn, const CreateAlertSettingsRequest& request);
// Replaces the six stored values; the row as read back ("Query returned no rows" when none).
Result<AlertSettings> update_alert_settings(Connection& conn, std::string_view profile_uuid,
                                            const UpdateAlertSettingsRequest& request);
Status delete_alert_settings(Connection& conn, std::string_view profile_uuid);
// INSERT OR REPLACE: an existing row of the type gives way to a new row with a new id.
Result<AlertMessage> replace_alert_message(Connection& conn, const CreateAlertMessageRequest& request);
Result<AlertMessage> update_alert_message(Connection& conn, std::int64_t id,
                                          const UpdateAlertMessageRequest& request);
Status delete_alert_message(Connection& conn, std::int64_t id);
// Writes all 25 settable columns of row 1; the row as read back.
Result<DiscordAppearanceSettings> update_discord_appearance_settings(
    Connection& conn, const UpdateDiscordAppearanceRequest& request);

}  // namespace vam::database
