#include "app/services/ids/core_ffi.h"

#include "app/util/utf8.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pv {
namespace {

#ifdef _WIN32
// The application's folder and the system folders only: never the current folder or PATH, where anyone
// could place a library of that name.
void* openLibrary(const std::string& name)
{
    return reinterpret_cast<void*>(LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::string& name)
{
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* findSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}
void closeLibrary(void* handle)
{
    dlclose(handle);
}
#endif

template <typename Fn>
bool bind(void* handle, const char* name, Fn& fn)
{
    void* symbol = findSymbol(handle, name);
    if (!symbol) return false;
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}

// The library writes at most this many bytes: six characters and room to spare.
constexpr int passwordCapacity = 7;

}  // namespace

#ifdef _WIN32
const char* const CoreFfi::defaultLibraryName = "peraview_core.dll";
#else
const char* const CoreFfi::defaultLibraryName = "libperaview_core.so";
#endif

const CoreFfi& CoreFfi::instance()
{
    static const CoreFfi ffi(defaultLibraryName);
    return ffi;
}

CoreFfi::CoreFfi(const std::string& libraryName) : handle_(openLibrary(libraryName))
{
    if (!handle_) return;
    // Each export is bound as soon as it is found; the first missing one ends the binding.
    if (bind(handle_, "pv_core_version", version_) && bind(handle_, "pv_validate_pv_id", validate_))
        bind(handle_, "pv_generate_session_password", password_);
}

CoreFfi::~CoreFfi()
{
    if (handle_) closeLibrary(handle_);
}

std::optional<bool> CoreFfi::validatePvId(std::string_view id) const
{
    if (!validate_) return std::nullopt;
    try {
        const std::string text(id);  // owns the NUL-terminated copy until the call returns
        return validate_(text.c_str()) == 1;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> CoreFfi::generateSessionPassword() const
{
    if (!password_) return std::nullopt;
    try {
        std::array<char, passwordCapacity> buffer{};
        const int n = password_(buffer.data(), passwordCapacity);
        // A count beyond the buffer would read memory the library never wrote.
        if (n <= 0 || n > passwordCapacity) return std::nullopt;
        std::string text(buffer.data(), static_cast<std::size_t>(n));
        if (!isValidUtf8(text)) return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

CoreFfi::Bindings CoreFfi::bindingsForTests() const
{
    return Bindings{handle_ != nullptr, version_ != nullptr, validate_ != nullptr, password_ != nullptr};
}

}  // namespace pv
