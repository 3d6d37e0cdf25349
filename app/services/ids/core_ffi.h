#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Binding to the optional native core library (libperaview_core.so, peraview_core.dll on Windows),
// opened by name through the system's library search. Its exports are bound in the order
// pv_core_version, pv_validate_pv_id, pv_generate_session_password; the first one missing stops the
// binding and leaves it and the later ones absent. Nothing of this ever surfaces: callers fall back
// to their own rules when an answer is absent.
//
// The bound functions are called as they are: an object is safe to use from several threads only if
// the library is. The library stays loaded for the object's life.
class CoreFfi final {
public:
    // What got bound, in binding order.
    struct Bindings {
        bool libraryLoaded = false;
        bool coreVersion = false;
        bool validatePvId = false;
        bool generateSessionPassword = false;
    };

    static const char* const defaultLibraryName;

    // The process-wide binding, loaded on first use (thread-safe) and kept until exit.
    static const CoreFfi& instance();

    // Loads the library given by file name (searched) or by path.
    explicit CoreFfi(const std::string& libraryName);
    ~CoreFfi();
    CoreFfi(const CoreFfi&) = delete;
    CoreFfi& operator=(const CoreFfi&) = delete;

    // true/false from the library; none when it has no such function or the call fails.
    std::optional<bool> validatePvId(std::string_view id) const;
    // The library's password; none when absent, when it gives nothing, more than its buffer or
    // malformed UTF-8.
    std::optional<std::string> generateSessionPassword() const;

    Bindings bindingsForTests() const;

private:
    using VersionFn = const char* (*)();
    using ValidateFn = int (*)(const char*);
    using PasswordFn = int (*)(char*, int);

    void* handle_ = nullptr;
    VersionFn version_ = nullptr;
    ValidateFn validate_ = nullptr;
    PasswordFn password_ = nullptr;
};

}  // namespace pv
