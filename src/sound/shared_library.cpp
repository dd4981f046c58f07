// A shared library loaded at run time: dlopen, dlsym, dlclose.
#include "sound/shared_library.h"

#include <dlfcn.h>

namespace qm::sound {

// Owns at most one dlopen handle, null when loading failed, and a move nulls its source so that no
// handle is closed twice.
SharedLibrary::SharedLibrary(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        // The old library is unloaded before its handle is overwritten; without the self-test, a
        // self-move would lose it.
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void* SharedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace qm::sound
