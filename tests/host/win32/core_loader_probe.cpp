// Loads peraview_core.dll by name the way the application does, from wherever it is started, and
// prints what got bound and whether the plain system search would have found the library:
// "ffi=<0|1><0|1><0|1><0|1> plain=<0|1>".
#include "app/services/ids/core_ffi.h"

#include <windows.h>

#include <cstdio>

int main()
{
    const pv::CoreFfi ffi(pv::CoreFfi::defaultLibraryName);
    const pv::CoreFfi::Bindings b = ffi.bindingsForTests();
    HMODULE plain = LoadLibraryW(L"peraview_core.dll");
    std::printf("ffi=%d%d%d%d plain=%d\n", b.libraryLoaded, b.coreVersion, b.validatePvId, b.generateSessionPassword,
                plain != nullptr);
    return 0;
}
