#include "platform/loadable_module.hpp"

#include <dlfcn.h>

namespace vam::platform {

Result<void*> module_symbol(const std::filesystem::path& file, const std::string& symbol) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        return err("Cannot load " + file.string() + ": " + (why ? why : "unknown error"));
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol.c_str());
    if (!address) return err(file.string() + " has no entry point " + symbol);
    return address;
}

}  // namespace vam::platform
