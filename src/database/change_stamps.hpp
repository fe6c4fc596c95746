#pragma once
// Change stamps: a table's stamp is a random number that a trigger of the table renews at every
// insert, update and delete, by any writer on any connection. A reader that keeps what it read of
// the table under the stamp of that read needs to read the table again only once the stamp differs.
#include <cstdint>
#include <optional>
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

// Gives the table its stamp row and triggers; writes nothing when they are there already, so that
// an up-to-date file is opened without a write.
Status init_change_stamp(Connection& conn, std::string_view table);
// The table's stamp; none when the table has none (a reader then reads the table every time).
Result<std::optional<std::int64_t>> read_change_stamp(Connection& conn, std::string_view table);

}  // namespace vam::database
