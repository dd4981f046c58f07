// A shared library loaded at run time (dlopen), unloaded when the object goes.
#pragma once

namespace qm::sound {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    explicit SharedLibrary(const char* name);  // empty when it cannot be loaded
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;  // nullptr when missing or empty

  private:
    void* handle_ = nullptr;
};

}  // namespace qm::sound
