#!/usr/bin/env bash
# Every test: packages (when missing), build, then the whole CTest suite.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
(cd "$KV_BUILD" && ctest -j "$KV_JOBS" --output-on-failure --timeout 600)

# A clang build with AddressSanitizer: the fuzz targets, each run for a bounded time, and the
# tests of everything that reads outside files (label "files") once more under the sanitizer.
if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
    cmake --preset fuzz
    cmake --build "$KV_ROOT/build-fuzz" -j "$KV_JOBS" --target kv_fuzzers kv_dsp_files_tests kv_dsp_eqmatch_tests kv_preset_tests ov7_tube_tests sv7_file_tests
    (cd "$KV_ROOT/build-fuzz" && ctest -L "fuzz|files" -j "$KV_JOBS" --output-on-failure --timeout 600)
fi
