#!/usr/bin/env bash
# Every test: packages (when missing), build, then the whole CTest suite.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
(cd "$KV_BUILD" && ctest -j "$KV_JOBS" --output-on-failure --timeout 600)

# The fuzz targets: a clang build with AddressSanitizer, each target run for a bounded time.
if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
    cmake --preset fuzz
    cmake --build "$KV_ROOT/build-fuzz" -j "$KV_JOBS" --target kv_fuzzers
    (cd "$KV_ROOT/build-fuzz" && ctest -L fuzz --output-on-failure)
fi
