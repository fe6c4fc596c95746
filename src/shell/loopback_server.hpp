#pragma once
// The shell's transport: a loopback HTTP server through which the pages call commands
// (POST /ipc/<command>) and receive events (WebSocket GET /events). Every IPC and event request
// must carry the launch's secret token, name the loopback address and port as its Host, and come
// from no Origin or the server's own, so that no other web page or DNS-rebound name can drive the
// back end.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "shell/plugins.hpp"

namespace vam::shell {

class LoopbackServer {
  public:
    // `app.events` is the hub whose events go to the pages; `table` is the router's command table.
    LoopbackServer(ipc::AppHandle app, const ipc::CommandTable& table);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Makes a new token (or takes the kept one), listens on 127.0.0.1:`port` (0: a free port) and serves on a
    // thread of its own, which also runs the sync commands. Returns the port it listens on.
    Result<std::uint16_t> start(std::uint16_t port);
    // Closes the listener and every connection; idempotent. A command still running is answered
    // first with the end's failure (500, "The application ended before the command ... finished"),
    // and the answers on their way get up to 300 ms to be written; with none, nothing waits.
    void stop();
    // The exit has begun: nothing new is accepted, a connection waiting between two calls is
    // closed, and every request from now on is answered 503 ("The application is shutting down");
    // calls already running still get their replies until stop(). Any thread; idempotent.
    void begin_exit();
    // Waits until every call read so far is answered in whole, up to `limit`; at once when none
    // is in progress. False when some still are.
    bool wait_for_answers(std::chrono::milliseconds limit);
    // Before start(): IPC calls wait until announce() (the application is not set up yet).
    void hold_commands();

    // Before start(): the token of the instance this process was before a restart in place, so the
    // pages it served go on. A token that is no session token is not taken.
    void keep_token(std::string token);
    // Before start(): the listening socket that instance handed over, so the calls made during the
    // restart, waiting in its queue, are answered and no other process took the port meanwhile.
    // start() serves on it when it listens on the port asked for; otherwise it is closed.
    void adopt_listener(int fd);
    // For a restart in place, before begin_exit(): lets go of the listener at once without closing
    // it, so nothing more is accepted here, and after stop() handed_listener() gives its descriptor
    // (-1 when there is none), still listening, for the program run again.
    void hand_listener_over();
    int handed_listener() const;

    std::uint16_t port() const;
    const std::string& token() const;
    // http://127.0.0.1:<port>/?token=<token>
    std::string ui_url() const;
    // Lets held calls through, then prints "UI: <url>" on standard output and flushes it. The token
    // is never logged.
    void announce();

    // The shell's own "plugin:" operations; add them before start().
    ShellPlugins& plugins();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vam::shell
