# Copies VST3 bundles (BUNDLES, a list of paths) into $HOME/.vst3 and version-2 modules
# (VST_MODULES, a list of .so files) into $HOME/.vst, where Linux hosts look for them, and the
# build's common data (COMMON_DATA, a folder laid out as the machine's application-data
# folder) into $KV_COMMON_DATA_DIR, or /opt where the products look for it by default.
set(dest "$ENV{HOME}/.vst3")
file(MAKE_DIRECTORY "${dest}")
foreach(bundle IN LISTS BUNDLES)
  get_filename_component(name "${bundle}" NAME)
  file(REMOVE_RECURSE "${dest}/${name}")
  file(COPY "${bundle}" DESTINATION "${dest}")
  message(STATUS "installed ${dest}/${name}")
endforeach()
set(dest2 "$ENV{HOME}/.vst")
file(MAKE_DIRECTORY "${dest2}")
foreach(module IN LISTS VST_MODULES)
  get_filename_component(name "${module}" NAME)
  file(COPY_FILE "${module}" "${dest2}/${name}")
  message(STATUS "installed ${dest2}/${name}")
endforeach()
if(NOT BUNDLES AND NOT VST_MODULES)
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
