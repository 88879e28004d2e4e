# Installs every product the build made: its VST3 bundle into $HOME/.vst3 and its version-2
# module into $HOME/.vst, where Linux hosts look for them, and its common data (the build's
# COMMON_DATA/Korvane/<product>, laid out as the machine's application-data folder) into
# $KV_COMMON_DATA_DIR, or /opt where the products look for it by default.
#   cmake -DPRODUCTS=<file> -DCOMMON_DATA=<folder> -P InstallPlugins.cmake
# PRODUCTS holds one line per product: name, VST3 bundle, version-2 module, tab-separated.

cmake_minimum_required(VERSION 3.22)

if(DEFINED ENV{KV_COMMON_DATA_DIR} AND NOT "$ENV{KV_COMMON_DATA_DIR}" STREQUAL "")
  set(common "$ENV{KV_COMMON_DATA_DIR}")
  # This step runs in the build folder, not where the user typed the command: a relative
  # folder would land somewhere else than the products look.
  if(NOT IS_ABSOLUTE "${common}")
    message(FATAL_ERROR "KV_COMMON_DATA_DIR is a relative folder ('${common}'): name it by its absolute path "
                        "(e.g. KV_COMMON_DATA_DIR=\"$PWD/${common}\")")
  endif()
else()
  set(common "/opt")
endif()

file(STRINGS "${PRODUCTS}" lines)
set(names)
set(bundles)
set(modules)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)$")
    message(FATAL_ERROR "${PRODUCTS}: unreadable line '${line}'")
  endif()
  foreach(path IN ITEMS "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${path} does not exist: build the modules first (the kv_install_plugins target does)")
    endif()
  endforeach()
  list(APPEND names "${CMAKE_MATCH_1}")
  list(APPEND bundles "${CMAKE_MATCH_2}")
  list(APPEND modules "${CMAKE_MATCH_3}")
endforeach()
if(NOT names)
  message(STATUS "no product modules to install yet")
  return()
endif()

set(dest "$ENV{HOME}/.vst3")
file(MAKE_DIRECTORY "${dest}")
foreach(bundle IN LISTS bundles)
  get_filename_component(name "${bundle}" NAME)
  file(REMOVE_RECURSE "${dest}/${name}")
  file(COPY "${bundle}" DESTINATION "${dest}")
  message(STATUS "installed ${dest}/${name}")
endforeach()
set(dest2 "$ENV{HOME}/.vst")
file(MAKE_DIRECTORY "${dest2}")
foreach(module IN LISTS modules)
  get_filename_component(name "${module}" NAME)
  file(COPY_FILE "${module}" "${dest2}/${name}")
  message(STATUS "installed ${dest2}/${name}")
endforeach()
list(LENGTH names count)
list(JOIN names ", " joined)
message(STATUS "installed ${count} products in both formats: ${joined}")

# Only the products' own folders: the build's data folder also holds the test product's.
set(failed)
foreach(name IN LISTS names)
  set(folder "${COMMON_DATA}/Korvane/${name}")
  if(NOT IS_DIRECTORY "${folder}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_directory "${folder}" "${common}/Korvane/${name}"
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    message(STATUS "installed ${common}/Korvane/${name}")
  else()
    list(APPEND failed "${name}")
  endif()
endforeach()
if(failed)
  # Left to scripts/setup.sh, which copies it with sudo.
  list(JOIN failed ", " joined)
  message(STATUS "could not write ${common}: the data of ${joined} is not installed")
endif()
