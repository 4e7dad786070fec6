# orvi_library(<name> SOURCES ... [LINK ...] [PRIVATE_LINK ...]) makes the static library orvi_<name>.
function(orvi_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(orvi_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(orvi_${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
endfunction()

# orvi_test(<name> SOURCES ... [LINK ...]) makes <name>_test, which tests the library orvi_<name>.
function(orvi_test name)
  if(NOT ORVI_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  target_link_libraries(${name}_test PRIVATE orvi_${name} ${ARG_LINK} orvi_testing GTest::gmock_main)
  gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
