# ke_library(<name> [DEPS <targets>...]): a static library from every .cpp in the
# calling folder (recursively), with src/ on the include path.
function(ke_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# ke_tests(<name> [DEPS <targets>...]): one GoogleTest binary from every *_test.cpp
# in the calling folder, registered with CTest test by test. A sub-folder with a
# CMakeLists.txt of its own builds its tests itself (it may need the window).
function(ke_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS own_lists)
    cmake_path(GET list_file PARENT_PATH sub)
    foreach(source IN LISTS sources)
      cmake_path(IS_PREFIX sub ${source} inside)
      if(inside)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ke_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# ke_gui_test(<name> [TIMEOUT <seconds>] COMMAND <command>...): a test of the real
# program on a display (label gui). Give it its own virtual display so that
# parallel GUI tests never draw over or type into each other's windows: either the
# command is a script that sources tests/ui/gui_env.sh, or WRAP runs any other
# command through tests/ui/with_display.sh. The time limit (120 s unless given) is
# at least three times the test's time on a quiet machine: the whole suite beside
# other work on every core takes that much longer.
function(ke_gui_test name)
  cmake_parse_arguments(ARG "WRAP" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_WRAP)
    list(PREPEND ARG_COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/with_display.sh)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${ARG_TIMEOUT})
endfunction()
