# Warnings and sanitizers for the project's own targets (never for third-party code). Warnings
# are errors only where we build for ourselves (the presets, CI): a distribution's own compiler
# may warn about something new, and its build must not fail for it.
function(dorvane_target_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${DORVANE_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${DORVANE_WERROR}>:-Werror>)
  endif()
  if(DORVANE_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(DORVANE_SANITIZE STREQUAL "fuzzer")
    # Coverage for libFuzzer in every library a fuzz target links; the targets themselves add
    # libFuzzer's main (dorvane_add_fuzzer).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(DORVANE_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# Every test executable of threaded code: what the ThreadSanitizer build builds and runs.
if(NOT TARGET dorvane-threaded-tests)
  add_custom_target(dorvane-threaded-tests)
endif()

# A GoogleTest executable registered with CTest; LABELS, when given, for ctest -L.
function(dorvane_add_test name)
  # DATABASE: the cases need the test PostgreSQL server (tests/station), started before them.
  # THREADED: the code under test runs threads of its own (label threads).
  # SERIAL_CASES: a regular expression of the cases that time themselves against the machine's
  # speed, so that no other test runs beside them.
  cmake_parse_arguments(ARG "DATABASE;THREADED" "SERIAL_CASES" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_THREADED)
    list(APPEND ARG_LABELS threads)
    add_dependencies(dorvane-threaded-tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests may include any folder's headers, whatever they link.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
  dorvane_target_options(${name})
  # The cases' own code is built without optimisation in every build type: the code under test,
  # in the libraries, keeps the build's flags, and optimising GoogleTest's expansions cost about
  # a third of each test file's compile time, in three builds a run.
  if(NOT MSVC)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # One run of the whole executable under the emulator (wine): a start per test case would
    # cost a wine start each, and listing the cases at build time would need wine there too.
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    set(fixture "")
    if(ARG_DATABASE)
      set(fixture FIXTURES_REQUIRED database_server)
      target_compile_definitions(${name} PRIVATE
        DORVANE_TEST_DB_STATE="${PROJECT_BINARY_DIR}/tests/station/database-server.state")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_cases
      PROPERTIES ENVIRONMENT "DORVANE_TESTDATA=${PROJECT_SOURCE_DIR}/tests/data" ${fixture})
    # Labels are set after discovery: a list of them would be split into separate properties
    # on its way through PROPERTIES.
    if(ARG_LABELS)
      set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
      file(WRITE "${label_file}"
        "if(DEFINED ${name}_cases)\n"
        "  set_tests_properties(\${${name}_cases} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
        "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
    endif()
    if(ARG_SERIAL_CASES)
      set(serial_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_serial.cmake")
      file(WRITE "${serial_file}"
        "foreach(case IN LISTS ${name}_cases)\n"
        "  if(case MATCHES \"${ARG_SERIAL_CASES}\")\n"
        "    set_tests_properties(\"\${case}\" PROPERTIES RUN_SERIAL TRUE)\n"
        "  endif()\n"
        "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${serial_file}")
    endif()
  endif()
endfunction()

# A libFuzzer target (clang, DORVANE_SANITIZE=fuzzer), built by the dorvane-fuzzers target.
function(dorvane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  dorvane_target_options(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(dorvane-fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY DORVANE_FUZZERS ${name})
endfunction()

find_package(Threads REQUIRED)
