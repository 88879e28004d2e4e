# Copies VST3 bundles (BUNDLES, a list of paths) into $HOME/.vst3, where Linux hosts look, and
# the build's common data (COMMON_DATA, a folder laid out as the machine's application-data
# folder) into $KV_COMMON_DATA_DIR, or /opt where the products look for it by default.
set(dest "$ENV{HOME}/.vst3")
file(MAKE_DIRECTORY "${dest}")
foreach(bundle IN LISTS BUNDLES)
  get_filename_component(name "${bundle}" NAME)
  file(REMOVE_RECURSE "${dest}/${name}")
  file(COPY "${bundle}" DESTINATION "${dest}")
  message(STATUS "installed ${dest}/${name}")
endforeach()
if(NOT BUNDLES)
  message(STATUS "no product modules to install yet")
endif()

if(COMMON_DATA AND IS_DIRECTORY "${COMMON_DATA}")
  if(DEFINED ENV{KV_COMMON_DATA_DIR} AND NOT "$ENV{KV_COMMON_DATA_DIR}" STREQUAL "")
    set(common "$ENV{KV_COMMON_DATA_DIR}")
  else()
    set(common "/opt")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_directory "${COMMON_DATA}" "${common}"
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    message(STATUS "installed the product data into ${common}")
  else()
    # Left to scripts/setup.sh, which copies it with sudo.
    message(STATUS "could not write ${common}: the product data is not installed")
  endif()
endif()
