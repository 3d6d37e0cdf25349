include(GoogleTest)
if(NOT TARGET GTest::gtest)  # the Windows cross build adds GoogleTest from source
  find_package(GTest REQUIRED)
endif()

# pv_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration|e2e] [MAIN <target>] [TIMEOUT s]
#             [ENVIRONMENT VAR=value ...] [ISOLATED <run-isolated options>...])
# Discovery runs just before the tests (PRE_TEST): a Qt test binary must not run at build time.
# ISOLATED runs discovery and tests through tests/support/run-isolated (e.g. ISOLATED --netns --x11).
# The environment is applied through a launcher because gtest_discover_tests flattens a property
# list and would keep only the first variable.
function(pv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS;ENVIRONMENT;ISOLATED" ${ARGN})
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

  set(launcher)
  if(T_ISOLATED)
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/tests/support/run-isolated ${T_ISOLATED} --)
  endif()
  if(T_ENVIRONMENT)
    list(APPEND launcher env ${T_ENVIRONMENT})
  endif()
  if(launcher)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()

  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
