#pragma once
// The settings list kept between reads as its reply's compact JSON text, under the settings table's
// change stamp at that read (see change_stamps.hpp). A read while the stamp stays gives the kept
// text; any write to the table, by any code on any connection, renews the stamp, so the next read
// reads the table again. The text holds the secret settings' values in the clear, as the list gives
// them to its callers: it is kept as a clear secret is (see ClearText). While no commit at all came
// since the last read (see CommitWatch), not even the stamp is read.
#include <cstdint>
#include <optional>
#include <string>

#include "database/change_stamps.hpp"
#include "database/secret_store.hpp"
#include "database/sqlite.hpp"

namespace vam::database {

class SettingsListMemo {
  public:
    // Every row, ordered by key, as json_write_typed writes list_settings' rows.
    Result<std::string> list_text(Connection& conn);

  private:
    std::optional<std::int64_t> stamp_;
    bool read_ = false;
    CommitWatch watch_;
    // The commit mark under which the kept text was last known to be the table's.
    std::optional<CommitMark> mark_;
    ClearText text_;
};

}  // namespace vam::database
