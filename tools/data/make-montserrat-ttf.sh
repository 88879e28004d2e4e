#!/bin/sh
# Made framework/editor/fonts/Montserrat-Medium.ttf once (the file is committed): the npm
# package @fontsource/montserrat ships the weight as web fonts split by script; fontTools
# (Debian: python3-fonttools, python3-brotli) turns the Latin and Latin Extended parts of the
# 500 weight into TrueType and merges them into one font. Run from the repository root.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack @fontsource/montserrat >/dev/null && tar xzf fontsource-montserrat-*.tgz)
python3 - "$work" <<'PY'
import sys
from fontTools.ttLib import TTFont
from fontTools import merge
work = sys.argv[1]
parts = []
for sub in ("latin", "latin-ext"):
    font = TTFont(f"{work}/package/files/montserrat-{sub}-500-normal.woff2")
    font.flavor = None
    path = f"{work}/{sub}.ttf"
    font.save(path)
    parts.append(path)
merge.Merger().merge(parts).save("framework/editor/fonts/Montserrat-Medium.ttf")
PY
cp "$work/package/LICENSE" framework/editor/fonts/Montserrat-OFL.txt
