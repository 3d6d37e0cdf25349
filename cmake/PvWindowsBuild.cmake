# The Windows cross build (cmake/mingw-w64.cmake): the host program's Windows native services, the
# core library peraview_core.dll and their tests, which run under Wine (label "windows"). Neither Qt
# nor OpenSSL exists for mingw-w64 in Debian, so only Qt-free, OpenSSL-free code is built here.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# The part of the core and of the engine layer that the Windows services and the DLL reuse.
add_library(pv_win32_core STATIC
  app/engine/debug_log.cpp
  app/services/ids/core_ffi.cpp
  app/services/ids/getmac_runner.cpp
  app/services/ids/pv_ids.cpp
  app/services/ids/session_passwords.cpp
  app/util/secure_random.cpp
  app/util/secure_random_win32.cpp
  app/util/utf8.cpp)
target_include_directories(pv_win32_core PUBLIC ${PROJECT_SOURCE_DIR})
# nlohmann/json is header-only and portable: the host's headers reach it through the WebRTC types.
# Only its folder is offered, never the rest of the build machine's /usr/include.
find_path(PV_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/portable-include)
file(CREATE_LINK ${PV_NLOHMANN_DIR}/nlohmann ${CMAKE_BINARY_DIR}/portable-include/nlohmann SYMBOLIC)
target_include_directories(pv_win32_core SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/portable-include)
target_link_libraries(pv_win32_core PRIVATE bcrypt)
pv_target_warnings(pv_win32_core)

add_subdirectory(host/services/win32)

if(PV_BUILD_TESTS)
  enable_testing()
  # GoogleTest from the Debian sources, built with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(PvTesting)
  add_subdirectory(tests/host/win32)
endif()
