#pragma once
// The registry of shared objects, one per type. Objects are held by shared handle, so every
// command and service that asks for a type sees the same object.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace vam {

template <class T>
std::string type_path() {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(T).name();
    std::free(name);
    if (out.rfind("vam::", 0) == 0) out = "VelkorVizIverizovArurodEdidovu::" + out.substr(5);
    return out;
}

[[noreturn]] inline void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

class AppState {
  public:
    // Registering one type twice is a broken rule of the program.
    template <class T>
    void manage(std::shared_ptr<T> obj) {
        std::lock_guard l(m_);
        auto [it, inserted] = objects_.emplace(std::type_index(typeid(T)), std::move(obj));
        if (!inserted) fatal("state for type '" + type_path<T>() + "' is already being managed");
    }
    template <class T>
    void manage(T obj) {
        manage<T>(std::make_shared<T>(std::move(obj)));
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard l(m_);
        auto it = objects_.find(std::type_index(typeid(T)));
        if (it == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // A lookup of a type that was never registered ends the program.
    template <class T>
    std::shared_ptr<T> get() const {
        auto p = try_get<T>();
        if (!p) fatal("state() called before manage() for " + type_path<T>());
        return p;
    }

    // Drops every object. Services hold the application handle, which holds this registry, so
    // the owner ends that cycle here when it is done with them.
    void clear() {
        std::map<std::type_index, std::shared_ptr<void>> objects;
        {
            std::lock_guard l(m_);
            objects.swap(objects_);
        }
    }

  private:
    mutable std::mutex m_;
    std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace vam
