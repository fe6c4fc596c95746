#pragma once
// The record of long work an end of the program cut short, kept until the operator dismisses it.
// Every operation runs on a connection the caller lends and holds locked; none of them logs.
#include <cstdint>
#include <vector>

#include "database/sqlite.hpp"
#include "model/long_work.hpp"

namespace vam::database {

using vam::InterruptedWork;

// Creates the table. Running it again changes nothing.
Status init_interrupted_work_table(Connection& conn);

// Writes every row in one transaction (the `id` of each is ignored): all or none; a row without a
// kind is refused.
Status insert_interrupted_work(Connection& conn, const std::vector<InterruptedWork>& rows);

// The rows not dismissed, oldest first; a stored kind this program does not know reads as none.
Result<std::vector<InterruptedWork>> list_interrupted_work(Connection& conn);

// Dismissing a row that is not there (or was dismissed) is no error.
Status dismiss_interrupted_work(Connection& conn, std::int64_t id);

}  // namespace vam::database
