#include "shell/page_origin.hpp"

#include "logging/log.hpp"

namespace vam::shell {

namespace {
constexpr const char* kPageOriginLog = "shell::page_origin";
}

Result<std::uint16_t> start_page_server(LoopbackServer& server, std::optional<std::uint16_t> requested,
                                        std::uint16_t preferred) {
    if (requested) return server.start(*requested);
    auto port = server.start(preferred);
    if (port) return port;
    VAM_LOG_WARN(kPageOriginLog,
                 "The usual page port {} is not available ({}); serving the pages on a free port, where "
                 "the settings they keep in the browser storage are not seen",
                 preferred, port.error());
    return server.start(0);
}

}  // namespace vam::shell
