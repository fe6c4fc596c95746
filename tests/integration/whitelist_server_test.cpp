// The admin-list file server on 127.0.0.1: started, stopped and filled through the commands, and
// asked for files by raw HTTP requests on real sockets, so the target reaches it exactly as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "commands/admin_list_server_commands.hpp"
#include "commands/admin_list_server_commands/support.hpp"
#include "runtime/asio.hpp"
#include "services/whitelist_server.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using commands::admin_list_server_commands::admin_list_port_from_setting;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using tcp = asio::ip::tcp;

// `status` stays 0 when no status line could be read, so a connection that ended without an answer
// fails the comparison with 200, 403 or 404 instead of passing for one of them.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Cuts the raw text at the first blank line. Without one, everything counts as head and the body
// is empty, so a reply cut off inside its headers still parses. The body is taken as it came, with
// no check against content-length.
Reply parse_reply(const std::string& raw) {
    Reply r;
    const auto head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    r.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    // The code follows the nine characters "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives "200" from
    // positions 9 to 11. A shorter head is skipped, because stoi would throw on text without
    // digits.
    if (head.size() > 12) r.status = std::stoi(head.substr(9, 3));
    // `pos` stands on the line break before the next header, so the status line is passed over
    // from the start. In "HTTP/1.1 200 OK\r\nContent-Length: 4" it begins at 15 and the header at
    // 17. The last header has no break after it, which makes `end` npos and finishes the loop.
    for (std::size_t pos = head.find("\r\n"); pos != std::string::npos;) {
        const auto end = head.find("\r\n", pos + 2);
        const std::string line =
            head.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        // Moved on before the colon check, or a line without a colon would be visited forever by
        // the `continue` below.
        pos = end;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The spaces after the colon are dropped. A header sent twice keeps only its last value.
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return r;
}

// One request on a connection of its own, read until the server closes it. The Host header is
// "127.0.0.1:<port>" unless `host` is given; an empty `host` sends none.
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              std::optional<std::string> host = std::nullopt) {
    // Every socket call here is synchronous, so the context is needed to build the socket but
    // never run.
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    const std::string host_line = !host           ? "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
                                  : host->empty() ? ""
                                                  : "Host: " + *host + "\r\n";
    // The target goes in unescaped, so a test can send `%2F`, `..` or an empty segment as it is.
    // "Connection: close" matters to the read below, which has no other sign of the end: without
    // it the read would last until the server gave up the idle connection.
    const std::string req = method + " " + target + " HTTP/1.1\r\n" + host_line + "Connection: close\r\n\r\n";
    asio::write(s, asio::buffer(req));
    std::string raw;
    boost::system::error_code ec;
    // A read into a growing buffer ends by an error, normally end of file. The overload with `ec`
    // keeps that from throwing; a broken reply then shows up in the parsed status and body.
    asio::read(s, asio::dynamic_buffer(raw), ec);
    return parse_reply(raw);
}

// Commands and tests work on the same stores: the fixture hands its own pointer to the state, so a
// test can change settings, or hold a lock, that the running server uses. GoogleTest builds a new
// fixture for each test, so no registration or port carries over.
struct FileServer : ::testing::Test {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<WhitelistServerStores> stores = std::make_shared<WhitelistServerStores>();
    TempDir install;
    // Initialised from `install`, so it has to stay declared after it: members are built in
    // declaration order.
    fs::path saved = install / "ShooterGame/Saved";
    std::uint16_t port = 0;

    FileServer() { state->manage<WhitelistServerStores>(stores); }
    // Runs before the stores and the temporary folder are destroyed. A test that has stopped the
    // server itself only gets an error reply here, which is dropped.
    ~FileServer() override { (void)call("stop_whitelist_server_cmd"); }

    // Each call builds a new harness; what lasts between calls lives in `state`. The reply is
    // text: the JSON result on success, or "ERR " followed by the JSON error.
    std::string call(const std::string& name, Json payload = Json::object()) {
        return testing::CommandHarness({state, nullptr}).call(name, std::move(payload));
    }
    // Port 0 lets the system pick a free port, so tests don't collide with each other or with a
    // real server. The number chosen is known only from the reply and is stored in `port` for the
    // requests.
    void start() {
        const std::string reply = call("start_whitelist_server_cmd", {{"port", 0}});
        ASSERT_THAT(reply, StartsWith("\"Whitelist server started on port "));
        // The reply is a JSON string and ends in a quote. From `"... on port 40123"` the text
        // after the last space is `40123"`, and stoi stops at the quote.
        port = static_cast<std::uint16_t>(std::stoi(reply.substr(reply.rfind(' ') + 1)));
        ASSERT_NE(port, 0);
    }
    void register_install(const std::string& uuid, const std::string& folder) {
        ASSERT_EQ(call("register_server_with_whitelist", {{"serverUuid", uuid}, {"installPath", folder}}),
                  "null");
    }
};

TEST_F(FileServer, StartStopAndTheStateTheyLeave) {
    // The pair is running and port. Before the first start the port is the default, 8080.
    EXPECT_EQ(call("get_whitelist_server_status"), "[false,8080]");
    EXPECT_EQ(call("is_whitelist_server_running"), "false");
    EXPECT_EQ(call("get_whitelist_server_port"), "8080");
    start();
    const std::string p = std::to_string(port);
    EXPECT_EQ(call("get_whitelist_server_status"), "[true," + p + "]");
    // The refusal names the port in use, not the 9 that was asked for.
    EXPECT_EQ(call("start_whitelist_server_cmd", {{"port", 9}}),
              "ERR \"Whitelist server is already running on port " + p + "\"");
    EXPECT_EQ(call("stop_whitelist_server_cmd"), "\"Whitelist server stopped\"");
    EXPECT_EQ(call("stop_whitelist_server_cmd"), "ERR \"Whitelist server is not running\"");
    // Stopping clears the running flag but keeps the last port, so the status does not fall back
    // to 8080.
    EXPECT_EQ(call("get_whitelist_server_status"), "[false," + p + "]");
    EXPECT_EQ(call("get_whitelist_server_port"), p);
    // 70000 and -1 do not fit a 16-bit port, "8080" is a string and 80.5 a fraction. The server is
    // stopped at this point; otherwise "already running" could be the reply instead. Only the
    // start of the message is compared.
    for (const Json& bad : {Json(70000), Json(-1), Json("8080"), Json(80.5)})
        EXPECT_THAT(call("start_whitelist_server_cmd", {{"port", bad}}),
                    StartsWith("ERR \"invalid args `port` for command `start_whitelist_server_cmd`"));
    EXPECT_EQ(call("is_whitelist_server_running"), "false");
}

TEST_F(FileServer, ATakenPortIsNamedWithTheSystemsReason) {
    asio::io_context io;
    // This constructor binds and listens at once, and `taken` must live through the start command
    // to keep the port occupied.
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::string q = std::to_string(taken.local_endpoint().port());
    // 98 is Linux's number for an address already in use, so the expected text is tied to that
    // system.
    EXPECT_EQ(call("start_whitelist_server_cmd", {{"port", taken.local_endpoint().port()}}),
              "ERR \"Failed to bind to port " + q + ": Address already in use (os error 98)\"");
    // A failed start leaves no trace: the port stays at the default instead of becoming the one
    // that could not be bound.
    EXPECT_EQ(call("get_whitelist_server_status"), "[false,8080]");
}

TEST_F(FileServer, ServesTheFilesOfARegisteredServer) {
    start();
    spit(saved / "AllowedCheaterAccountIDs.txt", "a\nb\n");
    // Three bytes, the middle one 0xFF, which no valid UTF-8 text contains. That is why GET below
    // gives an empty body while HEAD gives a length of 3.
    spit(saved / "DynamicConfig.txt", "x\xFFy");
    register_install("U1", "/nowhere");
    register_install("U1", install.str());  // the later folder wins

    auto got = request(port, "GET", "/server/U1/AllowedCheaterAccountIDs.txt");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(got.body, "a\nb\n");
    got = request(port, "HEAD", "/server/U1/AllowedCheaterAccountIDs.txt");
    EXPECT_EQ(got.status, 200);
    // HEAD announces the four bytes of "a\nb\n" and sends none of them.
    EXPECT_EQ(got.headers["content-length"], "4");
    EXPECT_EQ(got.body, "");

    // Missing, and not valid UTF-8: an empty text, while HEAD tells the real size.
    got = request(port, "GET", "/server/U1/CosmeticWhitelist.txt");
    EXPECT_EQ(std::make_tuple(got.status, got.headers["content-length"], got.body),
              std::make_tuple(200, "0", ""));
    EXPECT_EQ(request(port, "HEAD", "/server/U1/CosmeticWhitelist.txt").headers["content-length"], "0");
    EXPECT_EQ(request(port, "GET", "/server/U1/DynamicConfig.txt").body, "");
    EXPECT_EQ(request(port, "HEAD", "/server/U1/DynamicConfig.txt").headers["content-length"], "3");

    // The second name differs from a served one in case only: list names are matched exactly,
    // unlike group names.
    for (const char* name : {"PlayersJoinNoCheckList.txt", "allowedcheateraccountids.txt"}) {
        got = request(port, "GET", std::string("/server/U1/") + name);
        EXPECT_EQ(std::make_pair(got.status, got.body),
                  std::make_pair(404, std::string("Unsupported file type")));
        EXPECT_EQ(request(port, "HEAD", std::string("/server/U1/") + name).status, 404);
    }
    // Server ids are case-sensitive too: "u1" is not "U1".
    got = request(port, "GET", "/server/u1/AllowedCheaterAccountIDs.txt");
    EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(404, std::string("Server not found")));
    EXPECT_EQ(call("unregister_server_from_whitelist", {{"serverUuid", "U1"}}), "null");
    // Removing an id that was never registered succeeds like any other removal, so callers need
    // not check first.
    EXPECT_EQ(call("unregister_server_from_whitelist", {{"serverUuid", "never"}}), "null");
    EXPECT_EQ(request(port, "GET", "/server/U1/AllowedCheaterAccountIDs.txt").status, 404);
}

TEST_F(FileServer, UnregisteredServersAreLookedUpInTheDatabaseReadOnly) {
    Db db;
    TempDir other;
    spit(other / "ShooterGame/Saved/DynamicConfig.txt", "from the profile");
    spit(saved / "DynamicConfig.txt", "from the registry");
    // Both profiles point at `other`, but R1 is registered below with `install` as well. The two
    // folders hold different texts, so the body tells which source answered: the registry comes
    // before the database.
    exec(db.conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('P1', 'One', '" + other.str() +
                      "'), ('R1', 'Two', '" + other.str() + "')");
    commands::admin_list_server_commands::set_whitelist_database_path(*stores, db.path);
    start();
    register_install("R1", install.str());
    EXPECT_EQ(request(port, "GET", "/server/P1/DynamicConfig.txt").body, "from the profile");
    EXPECT_EQ(request(port, "HEAD", "/server/P1/DynamicConfig.txt").headers["content-length"], "16");
    EXPECT_EQ(request(port, "GET", "/server/R1/DynamicConfig.txt").body, "from the registry");
    // This miss is needed by the later check on X9: it puts "not found" among the kept answers
    // before the row exists.
    EXPECT_EQ(request(port, "GET", "/server/X9/DynamicConfig.txt").body, "Server not found");
    // The answers are kept: the database is not read again for the next requests.
    exec(db.conn, "UPDATE profiles SET install_path = '/nowhere' WHERE uuid = 'P1'");
    // The row is added after the miss, so the repeated "Server not found" shows that failed
    // lookups are kept just as found folders are.
    exec(db.conn,
         "INSERT INTO profiles (uuid, name, install_path) VALUES ('X9', 'Nine', '" + other.str() + "')");
    EXPECT_EQ(request(port, "GET", "/server/P1/DynamicConfig.txt").body, "from the profile");
    EXPECT_EQ(request(port, "GET", "/server/X9/DynamicConfig.txt").body, "Server not found");

    const fs::path missing = other / "none.db";
    // Setting the path also drops the answers kept from the old database: P1 was served a moment
    // ago and is now unknown.
    commands::admin_list_server_commands::set_whitelist_database_path(*stores, missing.string());
    EXPECT_EQ(request(port, "GET", "/server/P1/DynamicConfig.txt").body, "Server not found");
    EXPECT_FALSE(fs::exists(missing)) << "a lookup never creates the database";
}

TEST_F(FileServer, ARegisteredServerIsAnsweredWhileALookupWaits) {
    // Two serving threads: the connections that follow are dealt to both, the waiting one's too.
    stores->settings.threads = 2;
    start();
    register_install("R1", install.str());
    spit(saved / "DynamicConfig.txt", "ok");
    std::unique_lock held(stores->database_path->m);  // the lookup of an unregistered server waits here
    auto waiting =
        std::async(std::launch::async, [&] { return request(port, "GET", "/server/U9/DynamicConfig.txt"); });
    for (int i = 0; i < 4; ++i) {
        auto answered = std::async(std::launch::async,
                                   [&] { return request(port, "GET", "/server/R1/DynamicConfig.txt"); });
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(answered.get().body, "ok");
    }
    // Must come before `waiting.get()`: the lookup needs this mutex to finish, so waiting for its
    // answer while holding it would never end.
    held.unlock();
    EXPECT_EQ(waiting.get().body, "Server not found");
}

// Group files are looked up under `file_hosting_global` in the working directory, so these tests
// move the whole process into a temporary folder. The destructor body moves it back before the
// member `cwd` is destroyed.
struct GroupFiles : FileServer {
    TempDir cwd{"groups"};
    // Taken by the member initialiser, which runs before the constructor body changes the
    // directory.
    fs::path before = fs::current_path();
    GroupFiles() { fs::current_path(cwd.path()); }
    ~GroupFiles() override { fs::current_path(before); }
};

TEST_F(GroupFiles, GroupFilesByNameWithTheNameChecked) {
    start();
    spit(cwd / "file_hosting_global/pve/CosmeticWhitelist.txt", "1|1|0");
    spit(cwd / "file_hosting_global/my group/DynamicConfig.txt", "k=v");
    // "PvE" reaches the folder `pve`, and the query string plays no part in choosing the file.
    auto got = request(port, "GET", "/global/PvE/CosmeticWhitelist.txt?x=1");
    EXPECT_EQ(std::make_tuple(got.status, got.headers["content-type"], got.body),
              std::make_tuple(200, "text/plain; charset=utf-8", "1|1|0"));
    EXPECT_EQ(request(port, "HEAD", "/global/pve/CosmeticWhitelist.txt").headers["content-length"], "5");
    EXPECT_EQ(request(port, "GET", "/global/my%20group/DynamicConfig.txt").body, "k=v");
    // An unknown group is an empty list with status 200, whereas an unknown server is a 404.
    EXPECT_EQ(request(port, "GET", "/global/nogroup/DynamicConfig.txt").body, "");
    EXPECT_EQ(request(port, "HEAD", "/global/nogroup/DynamicConfig.txt").headers["content-length"], "0");
    // The check sees the decoded name: `a%2Fb` becomes a/b, `a%5Cb` a backslash and `a%25b` a
    // percent sign. `%F0` alone is the first byte of an unfinished UTF-8 character.
    for (const char* name : {"a..b", "a%2Fb", "..", "a%5Cb", "a.b", "a:b", "a%25b", "%F0"}) {
        got = request(port, "GET", std::string("/global/") + name + "/DynamicConfig.txt");
        EXPECT_EQ(std::make_pair(got.status, got.body),
                  std::make_pair(400, std::string("Invalid group name")))
            << name;
        got = request(port, "HEAD", std::string("/global/") + name + "/DynamicConfig.txt");
        EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(400, std::string())) << name;
    }
    EXPECT_EQ(request(port, "GET", "/global/pve/PlayersJoinNoCheckList.txt").body, "Unsupported file type");
    // The link may be made before its target, since it is resolved only when a request opens it.
    // It leads into `install`, outside the group folder, so the answer is 404 and not the empty
    // 200 of a missing list.
    fs::create_symlink(install / "outside.txt", cwd / "file_hosting_global/pve/DynamicConfig.txt");
    spit(install / "outside.txt", "private");
    EXPECT_EQ(request(port, "GET", "/global/pve/DynamicConfig.txt").status, 404);
}

TEST_F(FileServer, AnythingElseIsAnEmpty404) {
    start();
    register_install("U1", install.str());
    // The empty body matters: it tells these requests, which match no route, from a 404 for an
    // unknown server or file name, which carries a text.
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/server/U1/DynamicConfig.txt"},
             {"PUT", "/global/g/DynamicConfig.txt"},
             {"DELETE", "/server/U1/DynamicConfig.txt"},
             {"GET", "/server/U1/DynamicConfig.txt/more"},
             {"GET", "/server//DynamicConfig.txt"},
             {"GET", "/"},
             {"GET", "/other/U1/DynamicConfig.txt"},
         }) {
        auto got = request(port, method, target);
        EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(404, std::string()))
            << method << " " << target;
    }
}

// A page of another site that points its own name at 127.0.0.1 reaches the port, but its requests
// carry that name: only this server's own names with its port are answered.
TEST_F(FileServer, OnlyItsOwnHostNamesAreAnswered) {
    start();
    register_install("U1", install.str());
    spit(saved / "DynamicConfig.txt", "k=v");
    const std::string p = std::to_string(port);
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1:" + p, 200},
        {"localhost:" + p, 200},
        {"LocalHost:" + p, 200},
        {"attacker.example:" + p, 403},
        {"attacker.example", 403},
        {"127.0.0.1", 403},
        {"localhost", 403},
        {"127.0.0.1:1" + p, 403},
        {"127.0.0.1.attacker.example:" + p, 403},
        {"[::1]:" + p, 403},
        {"", 403},
    };
    for (const auto& [host, status] : cases) {
        for (const char* method : {"GET", "HEAD"}) {
            auto got = request(port, method, "/server/U1/DynamicConfig.txt", host);
            EXPECT_EQ(got.status, status) << method << " Host: " << host;
            if (status == 403) EXPECT_EQ(got.body, "") << host;
        }
    }
    // The group route is under the same rule, and the host is judged first: with an accepted host
    // this missing group would give an empty 200.
    EXPECT_EQ(request(port, "GET", "/global/g/DynamicConfig.txt", "attacker.example:" + p).status, 403);
}

// Links inside the served folders may point anywhere below them, never out of them.
TEST_F(FileServer, ALinkOutOfTheFolderIs404) {
    TempDir elsewhere;
    spit(elsewhere / "secret.txt", "private");
    spit(saved / "inside.txt", "kept");
    fs::create_symlink(elsewhere / "secret.txt", saved / "AllowedCheaterAccountIDs.txt");
    // A relative target is resolved from the link's own folder, so this one stays inside Saved and
    // is served.
    fs::create_symlink("inside.txt", saved / "DynamicConfig.txt");
    // The same escape by a relative path: from Saved, three steps up pass ShooterGame and the
    // installation and reach the folder holding the temporary directories, where `elsewhere` lies
    // beside `install`.
    fs::create_symlink("../../../" + elsewhere.path().filename().string() + "/secret.txt",
                       saved / "CosmeticWhitelist.txt");
    TempDir linked;  // an installation whose Saved folder is a link out of it
    // Only ShooterGame is created, because the link on the next line needs the name Saved to be
    // free.
    fs::create_directories(linked / "ShooterGame");
    fs::create_directory_symlink(elsewhere.path(), linked / "ShooterGame/Saved");
    spit(elsewhere / "DynamicConfig.txt", "private");
    start();
    register_install("U1", install.str());
    register_install("U2", linked.str());
    for (const char* target : {"/server/U1/AllowedCheaterAccountIDs.txt", "/server/U1/CosmeticWhitelist.txt",
                               "/server/U2/DynamicConfig.txt"}) {
        for (const char* method : {"GET", "HEAD"}) {
            auto got = request(port, method, target);
            EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(404, std::string())) << target;
        }
    }
    EXPECT_EQ(request(port, "GET", "/server/U1/DynamicConfig.txt").body, "kept");
    // Four is the size of "kept", the file behind the link, not the ten characters of the link's
    // own text.
    EXPECT_EQ(request(port, "HEAD", "/server/U1/DynamicConfig.txt").headers["content-length"], "4");
}

// A FIFO where a list belongs is refused without holding the request; a renamed ShooterGame folder
// is found again although its old spelling was remembered.
TEST_F(FileServer, AFifoIsNotReadAndARenamedGameFolderIsFoundAgain) {
    spit(saved / "AllowedCheaterAccountIDs.txt", "a\n");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here, so a server that opened it like a plain file would hang on the next request.
    ASSERT_EQ(std::system(("mkfifo '" + (saved / "CosmeticWhitelist.txt").string() + "'").c_str()), 0);
    // An installation unchanged for a while: its spelling is kept and remembered.
    fs::last_write_time(install.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    start();
    register_install("U1", install.str());
    auto got = request(port, "GET", "/server/U1/CosmeticWhitelist.txt");
    EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(200, std::string()));
    // The two methods differ on purpose here: GET gives an empty list with 200, HEAD a 404.
    EXPECT_EQ(request(port, "HEAD", "/server/U1/CosmeticWhitelist.txt").status, 404);
    // Every serving thread learns the spelling (one connection each, in turn).
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(request(port, "GET", "/server/U1/AllowedCheaterAccountIDs.txt").body, "a\n");
    // Only the case changes, but on a case-sensitive file system the remembered path no longer
    // exists. The rename also gives the installation folder a new modification time.
    fs::rename(install / "ShooterGame", install / "shooterGAME");
    for (int i = 0; i < 32; ++i) {
        got = request(port, "GET", "/server/U1/AllowedCheaterAccountIDs.txt");
        ASSERT_EQ(std::make_pair(got.status, got.body), std::make_pair(200, std::string("a\n"))) << i;
    }
}

// A list read once is served again from memory while its path names the same file, unchanged; any
// change there (a new file, a link out of the folder, another folder under the same path) is read.
TEST(FileServerKeptLists, AKeptListIsServedUntilItsPathNamesAnotherFile) {
    TempDir install, elsewhere;
    const fs::path saved = install / "ShooterGame/Saved";
    spit(saved / "DynamicConfig.txt", "one");
    spit(elsewhere / "secret.txt", "private");
    fs::last_write_time(install.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto registry = std::make_shared<ServerRegistry>();
    registry->folders["U1"] = install.str();
    const ServerConfig config{registry, std::make_shared<DatabasePathSlot>()};
    whitelist_server::ServedFiles served(std::chrono::seconds(0));  // every file counts as settled
    // Calls the answering code directly, without a socket. The Host text and the port agree on 1,
    // so the host check passes and the test is left with `served` alone.
    const auto ask = [&](const char* method) {
        return whitelist_server::answer_request(config, method, "127.0.0.1:1", 1,
                                                "/server/U1/DynamicConfig.txt", true, &served);
    };
    // Looks into the kept lists without asking for an answer. Null means that no kept text can be
    // used and the next GET has to read the file.
    const auto kept = [&] { return served.unchanged(install.str(), "DynamicConfig.txt"); };
    EXPECT_EQ(ask("GET").body, "one");
    ASSERT_NE(kept(), nullptr);
    EXPECT_EQ(*kept(), "one");
    EXPECT_EQ(ask("HEAD").content_length, 3u);

    // The size changes from 3 to 4 along with the text. `unchanged` gives null until the following
    // GET reads the file and keeps the new text.
    spit(saved / "DynamicConfig.txt", "two!");
    EXPECT_EQ(kept(), nullptr);
    EXPECT_EQ(ask("GET").body, "two!");
    EXPECT_EQ(ask("HEAD").content_length, 4u);
    EXPECT_NE(kept(), nullptr);

    // The old file lives on under Before, while a new folder and file appear at the old path. A
    // kept list is therefore tied to the file itself, not only to its path.
    fs::rename(install / "ShooterGame", install / "Before");
    spit(saved / "DynamicConfig.txt", "swapped");
    EXPECT_EQ(ask("GET").body, "swapped");

    // The name has to be free first, as create_symlink fails on an existing one.
    fs::remove(saved / "DynamicConfig.txt");
    fs::create_symlink(elsewhere / "secret.txt", saved / "DynamicConfig.txt");
    for (const char* method : {"GET", "HEAD"}) {
        const auto got = ask(method);
        EXPECT_EQ(std::make_pair(got.status, got.body), std::make_pair(404u, std::string())) << method;
    }

    // A file written moments ago is read each time: the file system's coarse clock could hide a
    // second write in the same tick.
    spit(saved / "DynamicConfig.txt", "swapped");
    fs::last_write_time(install.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    whitelist_server::ServedFiles careful;
    EXPECT_EQ(whitelist_server::answer_request(config, "GET", "127.0.0.1:1", 1,
                                               "/server/U1/DynamicConfig.txt", true, &careful)
                  .body,
              "swapped");
    EXPECT_NE(careful.find(install.str(), "DynamicConfig.txt"), nullptr) << "its place is remembered";
    EXPECT_EQ(careful.unchanged(install.str(), "DynamicConfig.txt"), nullptr) << "its text is not";
}

// The answer's text, written by hand, is what the general HTTP writer makes of the same answer.
TEST(FileServerResponses, TheTextIsTheHttpWritersByteForByte) {
    namespace http = beast::http;
    // Builds the expected text with Beast. Since bytes are compared, the order in which the fields
    // are set here is part of the expectation: type, connection, then length.
    const auto beast_text = [](const whitelist_server::Answer& a, unsigned version, bool head,
                               bool keep_alive) {
        http::response<http::string_body> res(static_cast<http::status>(a.status), version);
        if (a.text) res.set(http::field::content_type, "text/plain; charset=utf-8");
        // What this writes depends on the version: HTTP/1.1 names the connection only when it is
        // to close, HTTP/1.0 only when it is to stay open.
        res.keep_alive(keep_alive);
        std::ostringstream out;
        // A HEAD answer has no body to measure, so its length comes from `content_length`, or 0 if
        // unset. For GET, prepare_payload takes it from the body.
        if (head) {
            res.content_length(a.content_length.value_or(0));
            out << res.base();
        } else {
            res.body() = a.body;
            res.prepare_payload();
            out << res;
        }
        return out.str();
    };
    // The last entry has a length of 660 and no text, as when HEAD reports a file's size. Written
    // as a GET answer, the same entry must say 0, because the body decides there.
    std::vector<whitelist_server::Answer> answers = {{200, true, "a\nb\n", std::nullopt},
                                                     {200, true, "", std::nullopt},
                                                     {404, false, "Server not found", {}},
                                                     {404, false, "", {}},
                                                     {400, false, "Invalid group name", {}},
                                                     {403, false, "", {}},
                                                     {200, true, "", 660}};
    for (const auto& a : answers)
        for (unsigned version : {10u, 11u})
            for (bool head : {false, true})
                for (bool keep_alive : {false, true}) {
                    // Answers with a text are left out for HEAD, where the body is to be empty
                    // already.
                    if (head && !a.body.empty()) continue;
                    EXPECT_EQ(whitelist_server::response_text(a, version, head, keep_alive),
                              beast_text(a, version, head, keep_alive))
                        << a.status << " " << version << " " << head << " " << keep_alive;
                }
}

TEST(FileServerConnections, KeepAliveThenClosedWhenIdle) {
    WhitelistServerSettings settings;
    // Short, because the read below ends only when the server closes the idle connection.
    settings.keep_alive = std::chrono::milliseconds(300);
    auto server = WhitelistHttpServer::start(
        0, ServerConfig{std::make_shared<ServerRegistry>(), std::make_shared<DatabasePathSlot>()}, nullptr,
        settings);
    ASSERT_TRUE(server.ok()) << server.error();
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), (*server)->port()});
    const std::string req =
        "GET /global/g/DynamicConfig.txt HTTP/1.1\r\nHost: localhost:" + std::to_string((*server)->port()) +
        "\r\n\r\n";
    // Both requests go out in one write, so the second may already be waiting while the first is
    // answered; it must be neither lost nor merged. Neither asks to close, which in HTTP/1.1 keeps
    // the connection open.
    asio::write(s, asio::buffer(req + req));
    std::string raw;
    boost::system::error_code ec;
    // Both answers come on the one connection; then the server closes it once it has been idle.
    asio::read(s, asio::dynamic_buffer(raw), ec);
    EXPECT_EQ(ec, asio::error::eof);
    std::size_t answers = 0;
    for (auto at = raw.find("HTTP/1.1 200"); at != std::string::npos; at = raw.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, 2u) << raw;
    (*server)->stop();
}

TEST(FileServerConnections, AStopLetsTheDownloadInProgressFinish) {
    testing::TempDir cwd{"groups"};
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    // 32 << 20 is 33,554,432 bytes, far more than the sockets are expected to buffer, so the
    // server is still sending while this test does not read.
    const std::string big(32 << 20, 'x');
    spit(cwd / "file_hosting_global/g/DynamicConfig.txt", big);
    // Declared before the server because the end callback refers to it. A promise takes one value
    // only, so the callback must come exactly once.
    std::promise<std::optional<std::string>> ended;
    auto server = WhitelistHttpServer::start(
        0, ServerConfig{std::make_shared<ServerRegistry>(), std::make_shared<DatabasePathSlot>()},
        [&](std::optional<std::string> failure) { ended.set_value(failure); });
    ASSERT_TRUE(server.ok()) << server.error();
    const auto port = (*server)->port();
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(s, asio::buffer("GET /global/g/DynamicConfig.txt HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port) + "\r\n\r\n"));
    std::string raw(4096, '\0');
    // Cuts the string to the bytes that really arrived. The later read appends to it, so leftover
    // zero bytes would end up in the middle of the reply.
    raw.resize(s.read_some(asio::buffer(raw)));  // the download has begun
    (*server)->stop();
    tcp::socket late(io);
    // New connections may still be accepted for a moment after stop() returns, hence the repeated
    // attempts. The socket is closed after each one so that it can connect again.
    EXPECT_TRUE(testing::eventually([&] {
        boost::system::error_code ec;
        late.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        late.close();
        return ec == asio::error::connection_refused;
    }));
    auto end = ended.get_future();
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(raw), ec);
    auto got = parse_reply(raw);
    EXPECT_EQ(got.body.size(), big.size());
    EXPECT_EQ(ec, asio::error::eof) << "the connection closes once the answer is out";
    ASSERT_EQ(end.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // No value means the server ended without a failure.
    EXPECT_EQ(end.get(), std::nullopt);
    fs::current_path(before);
}

TEST(FileServerConnections, JoinWaitsForTheEndButNeverOnItsOwnWorker) {
    // The callback uses this variable by reference, so it must exist before the start and be
    // filled before stop(), which is what lets the callback run.
    std::shared_ptr<WhitelistHttpServer> server;
    std::optional<bool> joined_on_worker;
    auto started = WhitelistHttpServer::start(
        0, ServerConfig{std::make_shared<ServerRegistry>(), std::make_shared<DatabasePathSlot>()},
        [&](std::optional<std::string>) { joined_on_worker = server->join(); });
    ASSERT_TRUE(started.ok()) << started.error();
    server = *started;
    EXPECT_FALSE(server->ended());
    server->stop();
    EXPECT_TRUE(server->join());
    EXPECT_TRUE(server->ended());
    // Read only after join() has returned, so the worker's write is finished by then.
    EXPECT_EQ(joined_on_worker, false) << "on_end ran before join() returned, and did not wait for itself";
}

// The stop command returns while a download is still going; destroying the stores then waits for
// that server to end, so none of its threads outlives them.
TEST(FileServerConnections, DestroyingTheStoresJoinsAServerStillEnding) {
    using namespace commands::admin_list_server_commands;
    testing::TempDir cwd{"groups"};
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    const std::string big(32 << 20, 'x');
    spit(cwd / "file_hosting_global/g/DynamicConfig.txt", big);
    auto stores = std::make_shared<WhitelistServerStores>();
    // The stalled download must outlast the test's steps, however slow the machine.
    stores->settings.request_timeout = std::chrono::seconds(120);
    // The stores and the server's workers share the registry. Once this pointer has expired after
    // the reset, no worker holds it any more, which is how the test sees that they are gone.
    const std::weak_ptr<ServerRegistry> registry = stores->registry;
    auto started = start_whitelist_server(*stores, 0);
    ASSERT_TRUE(started.ok()) << started.error();
    asio::io_context io;
    tcp::socket s(io);
    const std::uint16_t port = read_whitelist_server_port(*stores);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(s, asio::buffer("GET /global/g/DynamicConfig.txt HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port) + "\r\n\r\n"));
    std::string raw(4096, '\0');
    raw.resize(s.read_some(asio::buffer(raw)));  // the download has begun and waits for this reader
    EXPECT_EQ(stop_whitelist_server(*stores).value(), "Whitelist server stopped");
    // A stopped server moves into this list instead of being dropped, so that the stores'
    // destructor can still find and join it.
    ASSERT_EQ(stores->stopped.size(), 1u);
    EXPECT_FALSE(stores->stopped.front()->ended());
    // Has to read on a thread of its own: the reset below blocks until the download ends, and the
    // download ends only if someone reads. From here until the join, `raw` and `s` belong to this
    // thread.
    std::thread reader([&] {
        boost::system::error_code ec;
        asio::read(s, asio::dynamic_buffer(raw), ec);
        s.close();
    });
    // Destroys the stores at once, as the test holds the only pointer to them.
    stores.reset();
    EXPECT_TRUE(registry.expired()) << "every worker has let the server go";
    reader.join();
    EXPECT_EQ(parse_reply(raw).body.size(), big.size());
    fs::current_path(before);
}

TEST(AdminListPortSetting, DecimalWithAnOptionalPlusElse8080) {
    // 65535 is the largest port and 65536 already falls back. "0" is a valid setting and is kept,
    // not replaced by the default. The whole text must be a number: a letter after it or a space
    // before it gives 8080, as does a missing setting.
    const std::vector<std::pair<std::optional<std::string>, std::uint16_t>> cases = {
        {"18080", 18080},    {"+18080", 18080}, {"0", 0},    {"65535", 65535}, {"65536", 8080},
        {"-1", 8080},        {"", 8080},        {"+", 8080}, {"80a", 8080},    {" 80", 8080},
        {std::nullopt, 8080}};
    for (const auto& [text, port] : cases)
        EXPECT_EQ(admin_list_port_from_setting(text), port) << text.value_or("-");
}

}  // namespace
}  // namespace vam::test
