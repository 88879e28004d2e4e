#!/usr/bin/env bash
# Fresh machine to working plug-ins: packages, build, the modules into ~/.vst3 and ~/.vst and
# their data into the machine's data folder, then the main job: a demonstration render through
# a plug-in with the command-line host.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
# The install step runs in the build folder: a relative data folder means the caller's.
if [ -n "${KV_COMMON_DATA_DIR:-}" ]; then
    KV_COMMON_DATA_DIR="$(realpath -m "$KV_COMMON_DATA_DIR")"
    export KV_COMMON_DATA_DIR
fi
cmake --build "$KV_BUILD" --target kv_install_plugins
# Each product's machine-wide data (tube tables, artwork) needs root unless KV_COMMON_DATA_DIR
# names another folder: what the install step could not write is copied with sudo.
common="${KV_COMMON_DATA_DIR:-/opt}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
while IFS=$'\t' read -r name _; do
    data="$KV_BUILD/common-data/Korvane/$name"
    [ -d "$data" ] || continue
    if ! diff -rq "$data" "$common/Korvane/$name" >/dev/null 2>&1; then
        echo "== installing the data of $name into $common/Korvane/$name"
        $sudo mkdir -p "$common/Korvane/$name"
        $sudo cp -r "$data/." "$common/Korvane/$name/"
    fi
done < "$KV_BUILD/install-products.txt"

demo_plugin="$(cat "$KV_BUILD/demo-plugin.txt")"
out="$KV_BUILD/demo-output.wav"
echo "== rendering a 2 s tone through $(basename "$demo_plugin") -> $out"
"$KV_BUILD/tools/kvrender" --plugin "$demo_plugin" --tone 1000,2,-12 --out "$out" --block 512
