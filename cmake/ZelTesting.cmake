# GoogleTest built from Debian's sources with our toolchain; one ctest entry per test executable.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every test program ends itself, with the hung test's name and its threads' stacks, when one test
# runs past its time limit.
add_library(ZelTestWatchdog OBJECT ${PROJECT_SOURCE_DIR}/ZELCommon/tests/HangWatchdog.cpp)
target_link_libraries(ZelTestWatchdog PRIVATE GTest::gtest)

# The program folder (build/bin) as the tests see it under Wine, which maps the Unix root as Z:: the
# compile definition ZEL_PROGRAM_DIR of every test program, a string literal without a trailing
# backslash. A test program that uses it depends on the target ZelProgramFolder, which fills it.
string(REPLACE "/" "\\\\" ZEL_PROGRAM_DIR_DOS "Z:${ZEL_PROGRAM_FOLDER}")

# zel_add_test(<name> [WINDOWS] SOURCES <files...> LIBS <targets...>)
# WINDOWS: the tests open windows and menus. They take the display in turn: a window of another
# test process taking the activation would close an open menu under a test.
function(zel_add_test name)
  cmake_parse_arguments(ARG "WINDOWS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:ZelTestWatchdog>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZEL_PROGRAM_DIR="${ZEL_PROGRAM_DIR_DOS}")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(ARG_WINDOWS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()
