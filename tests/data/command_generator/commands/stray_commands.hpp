#pragma once
// A module header whose handler sits in the namespace above its module's: the table would reach it
// only by accident of lookup, so the generator refuses it.
#include <string>

namespace vam::commands {

Result<std::string> roam_about();

}  // namespace vam::commands
