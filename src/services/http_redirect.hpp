#pragma once
// What a followed redirect does to the request: shared by every HTTP client of the program, so each
// follows a redirect alike.

#include "services/http_client.hpp"

namespace vam {

// 303, or 301 and 302 after a POST, go on as a GET without the body; other redirects keep both.
void change_method_for_redirect(HttpRequest& request, long status);

}  // namespace vam
