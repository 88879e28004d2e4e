#!/usr/bin/env bash
# Fresh machine to working plug-ins: packages, build, VST3 modules into ~/.vst3, then the
# main job: a demonstration render through a plug-in with the command-line host.
source "$(dirname "$0")/common.sh"

kv_install_packages
kv_build
cmake --build "$KV_BUILD" --target kv_install_vst3

demo_plugin="$(cat "$KV_BUILD/demo-plugin.txt")"
out="$KV_BUILD/demo-output.wav"
echo "== rendering a 2 s tone through $(basename "$demo_plugin") -> $out"
"$KV_BUILD/tools/kvrender" --plugin "$demo_plugin" --tone 1000,2,-12 --out "$out" --block 512
