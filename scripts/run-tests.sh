#!/usr/bin/env bash
# Every test: packages (when missing), build, then the whole CTest suite; then the whole suite
# again in a clang build with AddressSanitizer and UndefinedBehaviorSanitizer (any report ends
# the test that made it), together with the fuzz targets, each a fixed number of runs from a
# fixed seed over its committed corpus.
#
#   KV_SKIP_FUZZ=1   no sanitizer stage (fuzz targets included): a quick local run, as before
#
# ThreadSanitizer is a preset of its own (cmake --preset tsan), run by hand when threads change.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build $(kv_ccache_args)
(cd "$KV_BUILD" && ctest -j "$KV_JOBS" --output-on-failure --timeout 600)

if [ "${KV_SKIP_FUZZ:-0}" != "1" ]; then
    # JUCE's own library is built without instrumentation (CMakeLists.txt): the stage pays for
    # our code, which is what grows with the products. It builds only what the tests run
    # (kv_tests: no tools, real-time-factor programs or generators) and the fuzz targets. The
    # design-data generators' checks (label "generator"), the checks of the build itself
    # (label "build": layering, install) and the long measurements of DSP paths other tests
    # cover (label "measure": the limiter's true-peak table) ran above; instrumented they take
    # many minutes and find nothing the other tests would not.
    cmake --preset fuzz $(kv_ccache_args)
    cmake --build "$KV_ROOT/build-fuzz" -j "$KV_JOBS" --target kv_tests kv_fuzzers
    # Leak checks treat the dynamic loader's own allocations (its module lists, the modules'
    # thread-local storage) as reachable, by the address of the allocating caller: no symbols
    # are needed, and a leak a module's own code makes while it loads is still reported. That
    # rule needs thread-local storage scanned (use_tls, LeakSanitizer's default);
    # intercept_tls_get_addr=0 keeps clang 14's runtime from walking the dynamic thread-local
    # storage of modules a host loaded, where it crashes: that storage is the loader's
    # allocation, reachable by the rule.
    (cd "$KV_ROOT/build-fuzz" &&
        ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
        ctest -j "$KV_JOBS" --output-on-failure --timeout 900 -LE "generator|build|measure")
fi
