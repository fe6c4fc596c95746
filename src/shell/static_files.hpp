#pragma once
// What GET requests outside /ipc and /events are answered with. For now one placeholder page for
// every path; the embedded pages replace this.
#include <string>
#include <string_view>

namespace vam::shell {

struct StaticResponse {
    unsigned status = 200;
    std::string content_type;
    std::string body;
};

StaticResponse serve_static(std::string_view path);

}  // namespace vam::shell
