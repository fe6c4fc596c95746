#pragma once
// The record of long work an end of the program cut short, kept until the operator dismisses it or
// the same kind of work on the same server succeeds. Each kind of work keeps at most one record per
// server: the latest. Every operation runs on a connection the caller lends and holds locked; none
// of them logs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/long_work.hpp"

namespace vam::database {

using vam::InterruptedWork;

// Creates the table. Running it again changes nothing.
Status init_interrupted_work_table(Connection& conn);

// Writes every row in one transaction (the `id` of each is ignored): all or none; a row without a
// kind is refused. A row takes the place of the record of the same kind and profile before it.
Status insert_interrupted_work(Connection& conn, const std::vector<InterruptedWork>& rows);

// The rows not dismissed, oldest first: the latest of each kind and profile; a stored kind this
// program does not know reads as none.
Result<std::vector<InterruptedWork>> list_interrupted_work(Connection& conn);

// Dismisses the row and those of its kind and profile before it. Dismissing a row that is not there
// (or was dismissed) is no error.
Status dismiss_interrupted_work(Connection& conn, std::int64_t id);

// Dismisses the records of this kind of work of this profile (none: of no profile), as a success of
// it does; how many there were.
Result<int> clear_interrupted_work(Connection& conn, LongWorkKind kind,
                                   const std::optional<std::string>& profile_uuid);

}  // namespace vam::database
