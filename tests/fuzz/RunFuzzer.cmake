# One fuzz target as a test: a fixed seed and a fixed number of runs over the committed seed
# corpus, from an empty scratch folder each time, so the verdict follows the code under test
# and not the fuzzer's luck or what an earlier run left behind. The time limit only bounds a
# run that is far slower than planned. Longer random fuzzing is a run by hand (README, Tests).
#   -DFUZZER=<program> -DCORPUS=<seed corpus> -DWORK=<scratch folder> -DSEED=<n> -DRUNS=<n>
#   -DSECONDS=<time limit>

cmake_minimum_required(VERSION 3.22)

set(found "${WORK}/found")
set(artifacts "${WORK}/artifacts")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${found}" "${artifacts}")

# Some paths of the code under test depend on addresses (alignment, compared pointers), so
# with the addresses randomised the same seed takes another path now and then. Where the
# system lets a program run without that, it does; and the environment, which lies on the
# stack, is the same small set at every run, whatever else the CI job defines.
set(fixed_addresses)
find_program(setarch setarch)
if(setarch)
  execute_process(COMMAND "${setarch}" -R true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(fixed_addresses "${setarch}" -R)
  endif()
endif()
set(environment PATH=/usr/bin:/bin "HOME=${WORK}")
foreach(var ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS)
  if(DEFINED ENV{${var}})
    list(APPEND environment "${var}=$ENV{${var}}")
  endif()
endforeach()

# New inputs go to the first folder (the scratch one): the committed corpus is only read, and
# not read again while the run lasts (-reload=0), which would depend on time.
execute_process(
  COMMAND env -i ${environment} ${fixed_addresses} "${FUZZER}" -seed=${SEED} -runs=${RUNS} -max_total_time=${SECONDS} -reload=0
          -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=${artifacts}/ "${found}" "${CORPUS}"
  RESULT_VARIABLE rc
  ERROR_VARIABLE log)
# libFuzzer reports on stderr; the test shows it whatever the outcome.
message("${log}")

file(GLOB failing "${artifacts}/*")
if(NOT rc EQUAL 0 OR failing)
  string(REPLACE ";" "\n  " failing "${failing}")
  message(FATAL_ERROR "fuzzer failed (exit ${rc}) with seed ${SEED}; failing input:\n  ${failing}\n"
                      "replay it with: ${FUZZER} <input>; once mended, add it to ${CORPUS}")
endif()

if(log MATCHES "stat::number_of_executed_units: ([0-9]+)")
  set(done ${CMAKE_MATCH_1})
  if(done LESS RUNS)
    # Still a pass: every input tried was sound, but fewer were tried than on a quicker machine.
    message(WARNING "the ${SECONDS} s limit stopped the fuzzer after ${done} of ${RUNS} runs")
  endif()
endif()
