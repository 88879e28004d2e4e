#!/usr/bin/env python3
"""Writes the SOFA measurement fixtures of Corvelin's tests with netCDF's ncgen (Debian's
netcdf-bin), an independent writer of the netCDF-4/HDF5 files SOFA is made of:

  tests/fuzz/corpus/sofa/  seeds of the converter's fuzz target, also read by its tests: a
                           small valid measurement, and damaged ones as a broken download or
                           a hostile file brings them: declared sizes that disagree with the
                           arrays, arrays missing, values that are no number.
  tests/data/sofa/         valid measurements at the edges of what the panner reads: the
                           largest interaural delay at 48, 96 and 192 kHz, and 37 rings of 4
                           azimuths 1 degree apart (360 grid azimuths each) at 48 and 768 kHz.

(The global attributes are those of the format; with fewer of them HDF5 keeps them in another
form, which libmysofa does not read.) A SOFA reader takes each dimension from the text of the dimension's NAME attribute ("This is a
netCDF dimension but not a netCDF variable.   <size>"), so a disagreeing size is written by
changing those digits in a consistent file. Usage: tools/data/make-sofa-fixtures.py (from
anywhere; needs ncgen)."""

import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus", "sofa")
DATA = os.path.join(ROOT, "tests", "data", "sofa")
DIMENSIONS = ["I", "C", "R", "E", "N", "M"]  # in the order the CDL declares them
OPTIONAL = ["ReceiverPosition", "SourcePosition", "Data.IR", "Data.SamplingRate"]


def cdl(rate, positions, responses, n, leave_out=(), delays=None, deflate=False, receivers="0, 0.09, 0, 0, -0.09, 0",
        other_orders=()):
    """A SimpleFreeFieldHRIR measurement: positions (azimuth, elevation) in degrees, one pair of
    responses (left, right) of n samples each per position. delays, when given, is Data.Delay
    as (its dimensions, such as "I, R" or "M, R", and its values in samples, receiver by
    receiver);
    deflate stores the responses compressed as measured files have them: shuffled (libmysofa
    misreads compressed data that is not) and in a few dozen chunks (it refuses a file of one
    chunk per direction, 72 of them). receivers is ReceiverPosition (R x C x I: the left ear at
    positive y first). other_orders names arrays stored in another order of their dimensions,
    which Corvelin refuses: "Data.IR" as R x M x N, "SourcePosition" as C x M."""
    m = len(positions)
    variables = {
        "ReceiverPosition": ("double ReceiverPosition(R, C, I) ;\n"
                             '\t\tReceiverPosition:Type = "cartesian" ;\n\t\tReceiverPosition:Units = "metre" ;',
                             receivers),
        "SourcePosition": ("double SourcePosition(M, C) ;\n"
                           '\t\tSourcePosition:Type = "spherical" ;\n'
                           '\t\tSourcePosition:Units = "degree, degree, metre" ;',
                           ",\n  ".join("%s, %s, 1.2" % (number(a), number(e)) for a, e in positions)),
        "Data.IR": ("double Data.IR(M, R, N) ;"
                    + ("\n\t\tData.IR:_DeflateLevel = 9 ;\n\t\tData.IR:_Shuffle = \"true\" ;"
                       "\n\t\tData.IR:_ChunkSizes = %d, 2, %d ;" % (m, min(n, 4096)) if deflate else ""),
                    ",\n  ".join(", ".join(number(v) for v in left + right) for left, right in responses)),
        "Data.SamplingRate": ('double Data.SamplingRate(I) ;\n\t\tData.SamplingRate:Units = "hertz" ;', str(rate)),
    }
    declarations = [
        'double ListenerPosition(I, C) ;\n\t\tListenerPosition:Type = "cartesian" ;\n'
        '\t\tListenerPosition:Units = "metre" ;',
        'double EmitterPosition(E, C, I) ;\n\t\tEmitterPosition:Type = "cartesian" ;\n'
        '\t\tEmitterPosition:Units = "metre" ;',
        'double ListenerView(I, C) ;\n\t\tListenerView:Type = "cartesian" ;\n\t\tListenerView:Units = "metre" ;',
        "double ListenerUp(I, C) ;",
    ]
    data = ["ListenerPosition = 0, 0, 0 ;", "EmitterPosition = 0, 0, 0 ;", "ListenerView = 1, 0, 0 ;",
            "ListenerUp = 0, 0, 1 ;"]
    if "Data.IR" in other_orders:
        variables["Data.IR"] = ("double Data.IR(R, M, N) ;", ",\n  ".join(
            ", ".join(number(v) for v in pair[ear]) for ear in (0, 1) for pair in responses))
    if "SourcePosition" in other_orders:
        variables["SourcePosition"] = (variables["SourcePosition"][0].replace("(M, C)", "(C, M)"), ",\n  ".join(
            ", ".join(number(p[c]) if c < 2 else "1.2" for p in positions) for c in range(3)))
    for name in OPTIONAL:
        if name not in leave_out:
            declarations.append(variables[name][0])
            data.append("%s =\n  %s ;" % (name, variables[name][1]))
    if delays is not None:
        declarations.append("double Data.Delay(%s) ;" % delays[0])
        data.append("Data.Delay =\n  %s ;" % ", ".join(number(v) for v in delays[1]))
    return ("netcdf measurement {\ndimensions:\n\tI = 1 ;\n\tC = 3 ;\n\tR = 2 ;\n\tE = 1 ;\n\tN = %d ;\n\tM = %d ;\n"
            "variables:\n\t%s\n\n// global attributes:\n"
            '\t\t:Conventions = "SOFA" ;\n\t\t:Version = "1.0" ;\n\t\t:SOFAConventions = "SimpleFreeFieldHRIR" ;\n'
            '\t\t:SOFAConventionsVersion = "1.0" ;\n\t\t:APIName = "Korvane test fixtures" ;\n'
            '\t\t:APIVersion = "1.0.0" ;\n\t\t:DataType = "FIR" ;\n\t\t:RoomType = "free field" ;\n'
            '\t\t:Title = "" ;\n\t\t:License = "GPL-3.0-or-later" ;\n\t\t:Organization = "Korvane" ;\n'
            "data:\n %s\n}\n") % (n, m, "\n\t".join(declarations), "\n ".join(data))


def number(v):
    if v == 0:
        return "0"
    return "NaN" if isinstance(v, float) and math.isnan(v) else repr(v)


def write(path, text, work):
    source = os.path.join(work, "measurement.cdl")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run(["ncgen", "-k", "nc4", "-o", path, source], check=True)


def patch_dimension(path, dimension, size):
    """Changes the size a dimension's NAME attribute declares, its arrays left as they are."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    marker = b"This is a netCDF dimension but not a netCDF variable."
    at, found = 0, []
    while (at := data.find(marker, at)) >= 0:
        found.append(at + len(marker))
        at += len(marker)
    assert len(found) == len(DIMENSIONS), "dimension texts: %d" % len(found)
    start = found[DIMENSIONS.index(dimension)]
    end = start
    while end < len(data) and (data[end] == 0x20 or chr(data[end]).isdigit()):
        end += 1
    text = str(size).rjust(end - start).encode()
    assert len(text) == end - start, "no room for %d" % size
    data[start:end] = text
    with open(path, "wb") as f:
        f.write(data)


def impulse(n, at, level):
    h = [0.0] * n
    h[at] = level
    h[at + 1] = 0.5 * level
    h[at + 2] = 0.25 * level
    return h


def delayed_pair(n, azimuth, delay):
    """Left and right responses of a source at a SOFA azimuth (counter-clockwise, +90 = left):
    the far ear quieter and later by delay samples."""
    side = math.sin(math.radians(azimuth))
    lag = int(round(abs(side) * delay))
    near, far = impulse(n, 4, 1.0), impulse(n, 4 + lag, 1.0 - 0.5 * abs(side))
    return (near, far) if side >= 0 else (far, near)


def placed(pair, n, at, tail=0):
    """A short pair of responses moved to start at sample at of n samples; with a tail (a step
    in samples), both ears get the same sparse decaying reflections, at most 5 % of the peak,
    from 1000 samples on."""
    out = []
    for h in pair:
        long = [0.0] * n
        long[at:at + len(h)] = h
        if tail:
            for k in range(at + 1000, n, tail):
                long[k] = 0.05 * math.exp(-(k - at) / (0.25 * n)) * (1 if (k // tail) % 2 else -1)
        out.append(long)
    return tuple(out)


def write_delay_fixtures(work):
    """One measurement with its interaural delays (up to 32 samples at 48 kHz) in four forms that
    must give one set: inside the responses; partly inside, with a pair for all measurements in
    Data.Delay (I x R: the right ear 5 samples later); the responses aligned with a pair per
    measurement in Data.Delay (M x R); and that with the receivers' data in the other order,
    which the converter recognises by the ears' levels."""
    n, onset, extra = 160, 40, (0, 5)
    horizon = [(a, 0) for a in range(0, 360, 30)] + [(0, 90)]
    lags = []
    for a, e in horizon:
        side = math.sin(math.radians(a)) if e == 0 else 0.0
        lag = int(round(abs(side) * 32))
        # (left lag, right lag, left level, right level): the far ear later and quieter
        lags.append((lag if side < 0 else 0, lag if side > 0 else 0, 1.0 + 0.5 * min(side, 0), 1.0 - 0.5 * max(side, 0)))
    inside = [(impulse(n, onset + l + extra[0], gl), impulse(n, onset + r + extra[1], gr)) for l, r, gl, gr in lags]
    partly = [(impulse(n, onset + l, gl), impulse(n, onset + r, gr)) for l, r, gl, gr in lags]
    aligned = [(impulse(n, onset, gl), impulse(n, onset, gr)) for _, _, gl, gr in lags]
    per_measurement = [d for l, r, _, _ in lags for d in (l + extra[0], r + extra[1])]
    swapped_delays = [d for l, r, _, _ in lags for d in (r + extra[1], l + extra[0])]
    write(os.path.join(DATA, "delays-inside.sofa"), cdl(48000, horizon, inside, n), work)
    write(os.path.join(DATA, "delays-ir.sofa"), cdl(48000, horizon, partly, n, delays=("I, R", extra)), work)
    write(os.path.join(DATA, "delays-mr.sofa"),
          cdl(48000, horizon, aligned, n, delays=("M, R", per_measurement)), work)
    write(os.path.join(DATA, "delays-mr-receivers-swapped.sofa"),
          cdl(48000, horizon, [(r, l) for l, r in aligned], n, delays=("M, R", swapped_delays)), work)


def write_long_fixtures(work):
    """Responses of 131072 samples (2.7 s at 48 kHz), each direction's pair at another place,
    from the first samples to the last, with a reflection tail; and the same pairs in 256
    samples without a tail. Compressed, the long one stays small."""
    n, short = 131072, 256
    ring = [(0, 0), (90, 0), (180, 0), (270, 0), (0, 90)]
    places = [40, 20000, 65536, 100003, n - short + 40]
    pairs = [delayed_pair(64, a, 32) for a, _ in ring]
    write(os.path.join(DATA, "long-responses.sofa"),
          cdl(48000, ring, [placed(p, n, at, 997) for p, at in zip(pairs, places)], n, deflate=True), work)
    write(os.path.join(DATA, "long-responses-cut.sofa"),
          cdl(48000, ring, [placed(p, short, 40) for p in pairs], short), work)


def write_layout_seeds(ring, work):
    """Measurements laid out in ways the converter refuses, each with its own message."""
    n = 16
    responses = [delayed_pair(n, a, 6) for a, _ in ring]
    valid = cdl(48000, ring, responses, n)
    seeds = {
        "ir-receivers-first": cdl(48000, ring, responses, n, other_orders=("Data.IR",)),
        "source-positions-transposed": cdl(48000, ring, responses, n, other_orders=("SourcePosition",)),
        "delay-receivers-first": cdl(48000, ring, responses, n, delays=("R, I", (0, 3))),
        "delay-per-receiver": cdl(48000, ring, responses, n, delays=("R", (0, 3))),
        "delay-negative": cdl(48000, ring, responses, n, delays=("I, R", (0, -3))),
        "delay-nan": cdl(48000, ring, responses, n, delays=("M, R", [0.0] * 9 + [float("nan")])),
        "ears-right-first": cdl(48000, ring, responses, n, receivers="0, -0.09, 0, 0, 0.09, 0"),
        "receivers-spherical": valid.replace('ReceiverPosition:Type = "cartesian"', 'ReceiverPosition:Type = "spherical"'),
        "general-fir": valid.replace('"SimpleFreeFieldHRIR"', '"GeneralFIR"'),
        "rate-per-measurement": valid.replace("Data.SamplingRate(I)", "Data.SamplingRate(M)").replace(
            "Data.SamplingRate =\n  48000 ;", "Data.SamplingRate =\n  %s ;" % ", ".join(["48000"] * len(ring))),
    }
    for name, text in seeds.items():
        assert text != valid, name
        write(os.path.join(CORPUS, name + ".sofa"), text, work)


def write_timing_file(path):
    """72 directions on the horizon, responses of 131072 samples at 48 kHz (2.7 s) with a
    reflection tail: the measurement Corvelin's speed is judged by. Not committed (15 MB)."""
    n = 131072
    horizon = [(a, 0) for a in range(0, 360, 5)]
    responses = [placed(delayed_pair(64, a, 32), n, 40, 97) for a, _ in horizon]
    with tempfile.TemporaryDirectory() as work:
        write(path, cdl(48000, horizon, responses, n, deflate=True), work)


def main():
    if shutil.which("ncgen") is None:
        sys.exit("ncgen is needed (Debian package netcdf-bin)")
    if len(sys.argv) == 3 and sys.argv[1] == "--timing":
        write_timing_file(sys.argv[2])
        return
    os.makedirs(CORPUS, exist_ok=True)
    os.makedirs(DATA, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        # The valid seed: four azimuths on the horizon and the pole above, 16 samples at 48 kHz.
        ring = [(0, 0), (90, 0), (180, 0), (270, 0), (0, 90)]
        n = 16
        responses = [delayed_pair(n, a, 6) for a, _ in ring]
        seed = os.path.join(CORPUS, "ring.sofa")
        write(seed, cdl(48000, ring, responses, n), work)

        for name, dimension, size in [("m-larger", "M", 50), ("m-smaller", "M", 4), ("n-larger", "N", 160),
                                      ("n-smaller", "N", 8), ("three-receivers", "R", 3)]:
            path = os.path.join(CORPUS, name + ".sofa")
            shutil.copyfile(seed, path)
            patch_dimension(path, dimension, size)
        for name, left_out in [("no-data-ir", "Data.IR"), ("no-source-positions", "SourcePosition"),
                               ("no-receivers", "ReceiverPosition"), ("no-sample-rate", "Data.SamplingRate")]:
            write(os.path.join(CORPUS, name + ".sofa"), cdl(48000, ring, responses, n, (left_out,)), work)
        damaged = [list(l) + list(r) for l, r in responses]
        damaged[1][3] = float("nan")
        write(os.path.join(CORPUS, "nan-response.sofa"),
              cdl(48000, ring, [(d[:n], d[n:]) for d in damaged], n), work)
        write(os.path.join(CORPUS, "elevation-beyond-pole.sofa"),
              cdl(48000, ring[:4] + [(0, 120)], responses, n), work)

        # The largest delay the panner holds (0.8 ms) is exceeded: 0.96 ms between the ears.
        for rate in (48000, 96000, 192000):
            n = 128 * rate // 48000
            responses = [delayed_pair(n, a, 46 * rate // 48000) for a, _ in ring[:4]]
            write(os.path.join(DATA, "itd-max-%d.sofa" % rate), cdl(rate, ring[:4], responses, n), work)

        # 37 rings from pole to pole, each of 4 azimuths 1 degree apart: 360 grid azimuths a ring.
        # At 8 kHz the set fits at its own rate but not once the panner resamples it to 192 kHz.
        rings = [(a, e) for e in range(-90, 91, 5) for a in range(4)]
        for rate, n in ((48000, 64), (768000, 16), (8000, 16)):
            responses = [delayed_pair(n, a, 0) for a, _ in rings]
            write(os.path.join(DATA, "rings-37-1deg-%d.sofa" % rate), cdl(rate, rings, responses, n), work)

        write_delay_fixtures(work)
        write_long_fixtures(work)
        write_layout_seeds(ring, work)


if __name__ == "__main__":
    main()
