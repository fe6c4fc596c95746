#pragma once
// Code loaded at run time from a module file. A loaded module is never unloaded: what it registers
// with the libraries it pulls in (toolkit types, exit handlers) must outlive it.
#include <filesystem>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// The address of `symbol` in the module at `file`, loaded on first use; fails with the loader's
// text when the file cannot be loaded or has no such symbol.
Result<void*> module_symbol(const std::filesystem::path& file, const std::string& symbol);

}  // namespace vam::platform
