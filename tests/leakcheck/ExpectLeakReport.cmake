# Runs PROGRAM on MODULE with the environment's sanitizer options and passes when
# LeakSanitizer reports the 24 bytes the module leaks while it loads.
execute_process(COMMAND ${PROGRAM} ${MODULE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "LeakSanitizer: detected memory leaks"
   OR NOT err MATCHES "Direct leak of 24 byte\\(s\\) in 1 object\\(s\\)")
  message(FATAL_ERROR "the leak the module makes while it loads was not reported (exit ${status}):\n${out}${err}")
endif()
message(STATUS "reported:\n${err}")
