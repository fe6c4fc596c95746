#pragma once
// Output of other programs is decoded as UTF-8; each invalid sequence becomes one U+FFFD, so the
// text stays readable whatever the tool wrote.
#include <string>
#include <string_view>

namespace vam::platform {

std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace vam::platform
