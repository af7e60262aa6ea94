# SQLite for a cross build, compiled with the cross compiler from Debian's source package
# (scripts/install-dependencies --windows fetches it with apt-get source). Its amalgamation,
# sqlite3.c, is made once with the host's tools (configure, tclsh) in the build folder.
set(DORVANE_SQLITE_SOURCE_DIR "" CACHE PATH
    "Debian's SQLite source for cross builds (empty: the newest sqlite3-* in \$DORVANE_SOURCES_DIR or /var/cache/dorvane-sources)")
set(sqlite_source ${DORVANE_SQLITE_SOURCE_DIR})
if(NOT sqlite_source)
  if(DEFINED ENV{DORVANE_SOURCES_DIR})
    set(sources_dir $ENV{DORVANE_SOURCES_DIR})
  else()
    set(sources_dir /var/cache/dorvane-sources)
  endif()
  file(GLOB found LIST_DIRECTORIES true ${sources_dir}/sqlite3-*)
  list(FILTER found INCLUDE REGEX "/sqlite3-[0-9.]+$")
  list(SORT found COMPARE NATURAL ORDER DESCENDING)
  list(POP_FRONT found sqlite_source)
endif()
if(NOT sqlite_source OR NOT EXISTS ${sqlite_source}/configure)
  message(FATAL_ERROR "No SQLite source found (DORVANE_SQLITE_SOURCE_DIR='${sqlite_source}'): "
                      "run scripts/install-dependencies --windows, which fetches Debian's "
                      "(apt-get source sqlite3), or set DORVANE_SQLITE_SOURCE_DIR to one.")
endif()
message(STATUS "SQLite source for the cross build: ${sqlite_source}")

# The host's compiler and flags, not the cross build's: configure builds host tools (lemon,
# mkkeywordhash) that make the amalgamation.
set(amalgamation_dir ${CMAKE_BINARY_DIR}/sqlite-amalgamation)
add_custom_command(
  OUTPUT ${amalgamation_dir}/sqlite3.c ${amalgamation_dir}/sqlite3.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${amalgamation_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${amalgamation_dir}
          ${CMAKE_COMMAND} -E env --unset=CC --unset=CFLAGS --unset=CPPFLAGS --unset=LDFLAGS
          sh ${sqlite_source}/configure --quiet --disable-tcl
  COMMAND ${CMAKE_COMMAND} -E chdir ${amalgamation_dir} make sqlite3.c
  DEPENDS ${sqlite_source}/configure
  COMMENT "Making SQLite's amalgamation from ${sqlite_source}"
  VERBATIM)

add_library(dorvane_sqlite STATIC ${amalgamation_dir}/sqlite3.c)
target_include_directories(dorvane_sqlite SYSTEM PUBLIC ${amalgamation_dir})
# Not our code: its own warnings stay out of our -Werror build.
target_compile_options(dorvane_sqlite PRIVATE -w)
target_compile_definitions(dorvane_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS dorvane_sqlite)
