#!/usr/bin/env bash
# Writes the sound-file reader fixtures in tests/data/soundfiles/ with sox, an independent
# writer, from a signal the tests compute again themselves (SoundFileTestSupport.h):
#
#   for interleaved sample n = frame * channels + channel, with x(-1) = 12345 and
#   x(n) = x(n-1) * 48271 mod 2147483647 (MINSTD), the integer at depth b bits is
#     frames 0..4: [-2^(b-1), 2^(b-1) - 1, 0, -1, 1][(frame + channel) % 5]
#     later frames: floor(x(n) * 2^(b - 31)) - 2^(b-1), plus n % 2 when b = 32
#   Integer formats store it at their own depth; float formats store the 24-bit value / 2^23.
#
# The values go to sox as text (".dat", value / 2^(b-1)), which sox converts exactly; -D keeps
# dither out. Usage: tools/data/make-soundfile-fixtures.sh  (from anywhere; needs sox, awk)

set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/tests/data/soundfiles"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
mkdir -p "$out"

# signal <bits> <channels> <rate> <frames>: the signal above as sox text at full scale 1.0
signal() {
    awk -v bits="$1" -v channels="$2" -v rate="$3" -v frames="$4" 'BEGIN {
        printf "; Sample Rate %d\n; Channels %d\n", rate, channels
        half = 2 ^ (bits - 1)
        x = 12345
        n = 0
        for (f = 0; f < frames; f++) {
            line = sprintf ("%.10f", f / rate)
            for (c = 0; c < channels; c++) {
                x = (x * 48271) % 2147483647
                k = (f + c) % 5
                if (f < 5)
                    v = (k == 0) ? -half : (k == 1) ? half - 1 : (k == 2) ? 0 : (k == 3) ? -1 : 1
                else
                    v = int (x * 2 ^ (bits - 31)) - half + (bits == 32 ? n % 2 : 0)
                line = line sprintf (" %.17g", v / half)
                n++
            }
            print line
        }
    }' > "$work/signal.dat"
}

# make <file> <sox output options> <signal bits> <channels> <rate> <frames>
make() {
    signal "$3" "$4" "$5" "$6"
    # shellcheck disable=SC2086
    sox -D "$work/signal.dat" $2 "$out/$1"
    echo "$1"
}

make aiff-8-mono-8000.aiff         "-t aiff -e signed -b 8"   8  1   8000  200
make aiff-16-stereo-44100.aiff     "-t aiff -e signed -b 16"  16 2  44100 1000
make aiff-24-6ch-22050.aiff        "-t aiff -e signed -b 24"  24 6  22050 100
make aiff-32-stereo-96000.aiff     "-t aiff -e signed -b 32"  32 2  96000 100
make aiff-16-8ch-192000.aiff       "-t aiff -e signed -b 16"  16 8 192000 40

make wav-8-mono-11025.wav          "-t wav -e unsigned -b 8"  8  1  11025 201
make wav-16-stereo-44100.wav       "-t wav -e signed -b 16"   16 2  44100 1000
make wav-24-stereo-48000-ext.wav   "-t wav -e signed -b 24"   24 2  48000 100
make wav-24-mono-32000.wav         "-t wavpcm -e signed -b 24" 24 1 32000 100
make wav-32-mono-96000-ext.wav     "-t wav -e signed -b 32"   32 1  96000 100
make wav-32-stereo-44100.wav       "-t wavpcm -e signed -b 32" 32 2 44100 100
make wav-16-6ch-48000-ext.wav      "-t wav -e signed -b 16"   16 6  48000 100
make wav-8-8ch-16000-ext.wav       "-t wav -e unsigned -b 8"  8  8  16000 50
make wav-f32-stereo-44100.wav      "-t wav -e float -b 32"    24 2  44100 100
make wav-f32-8ch-48000.wav         "-t wav -e float -b 32"    24 8  48000 40

# Valid files of formats the readers refuse.
make wav-f64-mono-44100.wav        "-t wav -e float -b 64"    24 1  44100 20
make aifc-f32-mono-44100.aifc      "-t aifc -e float -b 32"   24 1  44100 20
make wav-16-9ch-8000-ext.wav       "-t wav -e signed -b 16"   16 9   8000 10
make aiff-16-9ch-8000.aiff         "-t aiff -e signed -b 16"  16 9   8000 10
