#!/usr/bin/env bash
# Fresh machine to working plug-ins: packages, build, the modules into ~/.vst3 and ~/.vst and
# their data into the machine's data folder, then the main job: a demonstration render through
# a plug-in with the command-line host.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
cmake --build "$KV_BUILD" --target kv_install_plugins
# The machine-wide data (tube tables, artwork, Selvane 7's SOFA converter Corvelin) needs root
# unless KV_COMMON_DATA_DIR names another folder.
common="${KV_COMMON_DATA_DIR:-/opt}"
tables="Korvane/Ostavel 7/TS2Data"
converter="Korvane/Corvelin/corvelin"
if ! cmp -s "$KV_BUILD/common-data/$tables/KVTS2_48.dat" "$common/$tables/KVTS2_48.dat" \
    || ! cmp -s "$KV_BUILD/common-data/$converter" "$common/$converter"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "== installing the product data into $common"
    $sudo mkdir -p "$common"
    $sudo cp -r "$KV_BUILD/common-data/." "$common/"
fi

demo_plugin="$(cat "$KV_BUILD/demo-plugin.txt")"
out="$KV_BUILD/demo-output.wav"
echo "== rendering a 2 s tone through $(basename "$demo_plugin") -> $out"
"$KV_BUILD/tools/kvrender" --plugin "$demo_plugin" --tone 1000,2,-12 --out "$out" --block 512
