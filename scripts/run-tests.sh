#!/usr/bin/env bash
# Every test: packages (when missing), build, then the whole CTest suite.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
cd "$KV_BUILD"
ctest -j "$KV_JOBS" --output-on-failure --timeout 600
