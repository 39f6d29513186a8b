# GoogleTest for the cross builds, compiled from Debian's own sources
# (package googletest, /usr/src/googletest): Debian ships GoogleTest's
# libraries for Linux only. Gives the targets GTest::gtest and
# GTest::gtest_main that find_package(GTest) gives elsewhere.
include_guard(GLOBAL)

set(DIDE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${DIDE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are missing at ${DIDE_GOOGLETEST_SOURCE}: "
                      "install the Debian package googletest (tools/install-deps)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)

# GoogleTest is not ours to keep free of warnings: build it without the
# project's warning flags.
get_directory_property(dide_saved_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${DIDE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${dide_saved_compile_options}")

if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
