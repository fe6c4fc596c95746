#pragma once
// The Discord REST client's HTTP exchanges, on the runtime's task workers instead of a blocking
// thread each: HTTP/1.1 over kept-alive connections per host (TLS for https, plain for http), at
// most kMostRestConnections of them to a host at once, the calls beyond that waiting for one to be
// free. A connection found closed or spoken on while it was idle is replaced before a request goes
// out on it, and a request that a reused connection lost before any answer came is sent once more
// on a new one, as the peer may have closed it just as the request went out.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/http_client.hpp"

namespace vam::discord {

// As many as the exchanges a burst of clicks ran side by side on blocking threads.
inline constexpr std::size_t kMostRestConnections = 32;
// A connection idle for longer is closed instead of used again: peers drop idle ones about then.
inline constexpr std::chrono::seconds kLongestRestIdle{118};

class RestTransport {
  public:
    // `extra_ca_pem`: a certificate authority (PEM) trusted beside the system's, for a TLS stand-in
    // in tests.
    explicit RestTransport(std::optional<std::string> extra_ca_pem = std::nullopt);

    // One request and its answer, from the request's address, method, headers, body, time limits and
    // body cap; an https_only request follows redirects, each address judged as the first one (a
    // plain one to this machine only). Any HTTP status is an answer; the error text is for a request
    // that got none.
    [[nodiscard]] awaitable<Result<HttpResponse>> send(HttpRequest request) const;

    struct Pools;

  private:
    std::shared_ptr<Pools> pools_;
};

}  // namespace vam::discord
