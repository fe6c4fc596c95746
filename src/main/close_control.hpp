#pragma once
// A registered flag for the window's close behaviour. It is kept for the pages that ask for it;
// the close gate itself is the MarkerManager's close_control marker.
#include "utils/locked.hpp"

namespace vam {

struct CloseControl {
    Locked<bool> closing{false};
};

}  // namespace vam
