# GoogleTest for a cross build, compiled with the cross compiler from the source that Debian's
# googletest package ships (the host's prebuilt libraries are of no use to the target).
set(DORVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source for cross builds")
if(NOT EXISTS ${DORVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${DORVANE_GOOGLETEST_SOURCE}: install Debian's "
                      "googletest package (scripts/install-dependencies does).")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Windows threads inside GoogleTest; our own code uses the standard library's.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${DORVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Newer sources name their targets GTest::gtest and GTest::gtest_main themselves.
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
