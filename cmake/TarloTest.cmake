# tarlo_test(<name> <source>... [LIBS <target>...])
# One line registers a GoogleTest executable. Every test runs with a pinned
# zone, locale and Qt platform so results never depend on the machine.
function(tarlo_test name)
  if(NOT TARLO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tarlo_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TZ=Asia/Kolkata;LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
endfunction()
