#pragma once
// The program's end closes every SQLite connection it still has, so that the last close checkpoints
// the write-ahead log into the database file and removes it: the file alone then holds everything,
// and a copy of it (with the key file) is a whole backup.
#include <chrono>
#include <cstddef>
#include <memory>

#include "database/sqlite.hpp"
#include "utils/locked.hpp"

namespace vam::database {

// A connection shared behind a lock (the command connection, the manager's two, a service's own):
// at the end it is closed under that lock, so no blocking job that still uses it is cut short.
void close_under_lock_at_exit(const std::shared_ptr<Locked<Connection>>& holder);

struct ClosedAtExit {
    std::size_t closed = 0;
    // Connections still in use (a statement held, or a lock that was not had in time), left open.
    std::size_t left = 0;
};

// Closes the connections registered above under their locks (waiting up to `lock_wait` for each),
// and, when `nothing_else_runs` (no task and no blocking job can touch a connection any more), every
// other open connection too. The command connection, registered first, closes last, after a
// checkpoint that moves the whole log into the file even if a connection had to be left open.
ClosedAtExit close_every_connection(bool nothing_else_runs, std::chrono::milliseconds lock_wait);

}  // namespace vam::database
