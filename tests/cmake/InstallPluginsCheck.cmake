# The kv_install_plugins target run as scripts/setup.sh runs it, with a new HOME and data
# folder: every product's VST3 bundle and version-2 module land where hosts look, each equal
# to what the build made, with each product's data and nothing else.
#   -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DNAMES=<name|name|...> -DMODULE_COUNT=<n>
#   -DCOMMON_DATA=<build's data>

cmake_minimum_required(VERSION 3.22)

string(REPLACE "|" ";" names "${NAMES}")
list(LENGTH names count)
if(NOT count EQUAL MODULE_COUNT)
  message(FATAL_ERROR "${MODULE_COUNT} product modules under plugin/ but ${count} products to install (${NAMES}): "
                      "each product's kv_add_plugin call needs PRODUCT")
endif()
set(home "${WORK_DIR}/home")
set(data "${WORK_DIR}/data")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${home}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${home} KV_COMMON_DATA_DIR=${data}
          ${CMAKE_COMMAND} --build ${BUILD_DIR} --target kv_install_plugins
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kv_install_plugins failed:\n${out}${err}")
endif()

set(faults "")
foreach(name IN LISTS names)
  foreach(file IN ITEMS ".vst3/${name}.vst3/Contents/x86_64-linux/${name}.so" ".vst/lib${name}.so")
    if(NOT EXISTS "${home}/${file}")
      string(APPEND faults "missing ~/${file}\n")
    endif()
  endforeach()
  if(NOT out MATCHES "installed [^\n]*/Korvane/${name}\n" AND IS_DIRECTORY "${COMMON_DATA}/Korvane/${name}")
    string(APPEND faults "no data installed for ${name}\n")
  endif()
endforeach()

# Only the products: the test product's modules and data stay in the build.
foreach(folder IN ITEMS .vst3 .vst)
  file(GLOB installed RELATIVE "${home}/${folder}" "${home}/${folder}/*")
  list(LENGTH installed count)
  list(LENGTH names expected)
  if(NOT count EQUAL expected)
    string(APPEND faults "~/${folder} holds ${count} entries, not ${expected}: ${installed}\n")
  endif()
endforeach()
file(GLOB data_folders RELATIVE "${data}/Korvane" "${data}/Korvane/*")
foreach(folder IN LISTS data_folders)
  if(NOT folder IN_LIST names)
    string(APPEND faults "data of '${folder}', which is no product, was installed\n")
  endif()
endforeach()

# Byte for byte what the build made: modules and every data file of the products.
file(STRINGS "${BUILD_DIR}/install-products.txt" lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)$")
    set(name "${CMAKE_MATCH_1}")
    set(module "${CMAKE_MATCH_3}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${CMAKE_MATCH_2}/Contents/x86_64-linux/${name}.so"
                            "${home}/.vst3/${name}.vst3/Contents/x86_64-linux/${name}.so"
                    RESULT_VARIABLE differs3 OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${module}" "${home}/.vst/lib${name}.so"
                    RESULT_VARIABLE differs2 OUTPUT_QUIET ERROR_QUIET)
    if(differs3 OR differs2)
      string(APPEND faults "${name}: an installed module differs from the built one\n")
    endif()
  endif()
endforeach()
file(GLOB_RECURSE built RELATIVE "${COMMON_DATA}" "${COMMON_DATA}/Korvane/*")
foreach(file IN LISTS built)
  string(REGEX REPLACE "^Korvane/([^/]+)/.*" "\\1" owner "${file}")
  if(NOT owner IN_LIST names)
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMON_DATA}/${file}" "${data}/${file}"
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs)
    string(APPEND faults "data file ${file} missing or different\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}install output:\n${out}")
endif()
list(LENGTH names count)
message(STATUS "${count} products installed in both formats with their data")
file(REMOVE_RECURSE "${WORK_DIR}")
