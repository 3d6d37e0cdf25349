include(GoogleTest)
find_package(GTest REQUIRED)

# pv_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|e2e] [MAIN <target>] [TIMEOUT s]
#             [ENVIRONMENT VAR=value ...])
# Discovery runs just before the tests (PRE_TEST): a Qt test binary must not run at build time.
function(pv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  pv_target_warnings(${name})
  if(T_MAIN)
    target_link_libraries(${name} PRIVATE ${T_MAIN})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()
