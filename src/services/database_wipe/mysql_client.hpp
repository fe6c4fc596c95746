#pragma once
// One blocking connection to an operator's MySQL or MariaDB server, over MariaDB Connector/C. Every
// call runs on the caller's thread (a blocking pool's, never the runtime's task workers: the name
// look-up the caller waits for runs on their context); errors are the client's own texts. Always
// TCP to the given host and port (a host of "localhost" would otherwise mean the client's default
// socket), with the time limits set here rather than the library's unbounded ones.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

namespace vam::mysql {

struct ConnectParams {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::string password;  // never logged, never part of an error text
    std::string database;
};

// The answer of a name look-up: the addresses to try, in order, or the look-up's own error text.
using ResolveDone = std::function<void(Result<std::vector<std::string>>)>;
// How a host name becomes addresses: the answer comes through `done`, once, on any thread, and a
// look-up holds no thread while it waits. `limit` is how long its caller waits for the answer.
using NameResolver =
    std::function<void(const std::string& host, std::chrono::steady_clock::duration limit, ResolveDone done)>;
// The resolver the application uses: the system's, unless a stand-in is registered in the
// application's state (tests do).
struct HostResolver {
    NameResolver resolve;
};

struct Limits {
    // Covers the name look-up as well: a host name that does not resolve (a DNS server that does
    // not answer) fails within it, and its look-up keeps no thread waiting for it.
    std::chrono::seconds connect{10};
    std::chrono::seconds read{60};
    std::chrono::seconds write{60};
    NameResolver resolve;  // empty: the system's resolver
};

// One value of a row: none for SQL NULL, else its bytes as the server sent them.
using Value = std::optional<std::string_view>;

class Connection {
  public:
    // Connects and logs in with `database` as the default database.
    static Result<Connection> open(const ConnectParams& params, const Limits& limits = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    // Runs a statement and discards any result.
    Status execute(std::string_view sql);
    // The first column of the first row as an unsigned number; none when no row came back.
    Result<std::optional<std::uint64_t>> query_u64(std::string_view sql);
    // The first column of every row as text, in the order returned.
    Result<std::vector<std::string>> query_first_column(std::string_view sql);
    // The first two columns of the first row; none when no row came back.
    Result<std::optional<std::pair<std::string, std::string>>> query_two_texts(std::string_view sql);
    // Streams every row to `row` as the server sends it (nothing is held beyond one row). A row
    // handler's error ends the read and is returned; so is the server's error at any point.
    Status for_each_row(std::string_view sql, const std::function<Status(const std::vector<Value>&)>& row);
    // The string literal of `text` in the connection's character set, quotes included.
    std::string literal(std::string_view text);

  private:
    struct Handle;
    explicit Connection(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

// The system's resolver, asynchronous on the runtime's context: every address of the host name,
// each once, in the order given. A look-up still waiting its turn when `limit` has passed is
// dropped.
void system_resolve(const std::string& host, std::chrono::steady_clock::duration limit, ResolveDone done);

// A database or table name in backticks, every backtick in it doubled.
std::string quote_identifier(std::string_view name);

}  // namespace vam::mysql
