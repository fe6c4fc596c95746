#pragma once
// Change stamps: a table's stamp is a random number that a trigger of the table renews at every
// insert, update and delete, by any writer on any connection. A reader that keeps what it read of
// the table under the stamp of that read needs to read the table again only once the stamp differs.
#include <array>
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

// What a database file holds as committed, seen without a transaction and so without a lock call:
// both copies of the WAL index's header, which every connection to the file, in any process,
// renews at each commit (its counter, frame count, checksums and salts), and which neither an open
// transaction nor a rollback touches. Equal marks of one file mean no commit came between them.
using CommitMark = std::array<unsigned char, 96>;

class CommitWatch {
  public:
    // None outside WAL mode with a shared index, and inside a transaction of `conn` (whose own
    // uncommitted writes no mark shows): the caller reads its stamp then.
    std::optional<CommitMark> mark(Connection& conn);

  private:
    // The WAL file last confirmed as the connection's journal; confirmed again when it changes.
    const void* wal_ = nullptr;
};

}  // namespace vam::database
