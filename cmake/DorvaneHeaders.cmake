# dorvane_export_headers(<target> [<folder>...]): the target's public include root holds its own
# folders' headers and nothing else, so that an include of a layer above (or beside) it, which it
# does not link, fails to build even where that header needs no library. Each <folder> is
# relative to the calling CMakeLists.txt ("." or none: its own folder); only the folder's own
# *.h files are exported, never its sub-folders' (those are libraries of their own). The root,
# <build>/include/<target>, holds links to the sources laid out as "folder/name.h", so includes
# keep their spelling and an edited header is seen at once; a header added or removed makes the
# build configure again.
function(dorvane_export_headers target)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders .)
  endif()
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  foreach(folder IN LISTS folders)
    get_filename_component(source_folder "${CMAKE_CURRENT_SOURCE_DIR}/${folder}" ABSOLUTE)
    file(RELATIVE_PATH spelling "${PROJECT_SOURCE_DIR}" "${source_folder}")
    if(spelling STREQUAL "" OR spelling MATCHES "^\\.\\.")
      message(FATAL_ERROR "dorvane_export_headers(${target}): ${folder} is not below the project")
    endif()
    set(link_folder "${root}/${spelling}")
    file(GLOB headers CONFIGURE_DEPENDS "${source_folder}/*.h")
    file(MAKE_DIRECTORY "${link_folder}")
    # A header removed from the sources loses its link too.
    file(GLOB links LIST_DIRECTORIES false "${link_folder}/*.h")
    foreach(link IN LISTS links)
      get_filename_component(name "${link}" NAME)
      if(NOT EXISTS "${source_folder}/${name}")
        file(REMOVE "${link}")
      endif()
    endforeach()
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      file(CREATE_LINK "${header}" "${link_folder}/${name}" SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
