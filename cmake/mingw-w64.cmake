# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix). The programs
# it builds run here through Wine: CTest and test discovery start them with the emulator below.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian has no wine64 command: the wine wrapper starts the 64-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)

# Everything linked in: no mingw runtime DLLs to ship or to find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
