/*
 * Builds the channel strip's factory presets as flat lists of parameter values. Each record starts
 * from a copy of one default list, changes values in place through chained Strip calls, and is
 * then cut out either whole or as one section's slice. EQ, gate and compressor records are built
 * first; the whole-strip records look them up by name and copy their values in, and the conversion
 * record starts from the first whole-strip record. Everything is built once, during static
 * initialisation, so the order of definitions matters. A lookup by name and a table of tables
 * serve the result.
 */
#include "Ov7FactoryPresets.h"

#include "Ov7ParamTable.h"

#include <array>
#include <cstdlib>
#include <utility>

// Records are written as the changes they make to a starting record ("Default", the EQ
// table's "4-band Default", or a section preset), so each one reads as what it does.
// Values are plain parameter values; choices are their index.

namespace
{
// Band Enable.
constexpr float off = 0.0f, byp = 1.0f, on = 2.0f;
// Band Type of EQ1..EQ10.
constexpr float par = 0.0f, ls = 1.0f, hs = 2.0f, vls = 3.0f, vhs = 4.0f, notch = 5.0f, bandpass = 6.0f;
// One over the square root of two in float precision. The default EQ1 and EQ4 shelves carry it
// too, so a preset that restates a shelf with q707 changes only its frequency and gain.
constexpr float q707 = 0.70710677f; // shelf Q
// Filter Slope: 0 "12 dB/o" .. 8 "60 dB/o" in 6 dB steps.
constexpr float s12 = 0.0f, s24 = 2.0f, s36 = 4.0f, s48 = 6.0f;

// Band numbers as the editor shows them: EQ1..EQ10, then the filters.
constexpr int hpf = 11, lpf = 12;
// Offsets of a band's six values, in the order of the band rows in defaultValues and of the array
// in Strip::band, which casts a plain counter to this type. For the two filters fWidth holds the
// slope index, not a width.
enum BandField { fEnable, fType, fMode, fFreq, fWidth, fGain };

// Index 1 in defaultValues. The limiter has no section table, so strip presets that use it set
// this directly.
constexpr int limiterEnable = Ov7Params::limiterEnable;
// Both switches sit one place before their section's Knee, outside the fourteen values of a
// section record. Copying a record therefore never turns its section on; Strip::gate and
// Strip::comp do that as a second step.
constexpr int gateEnable = Ov7Params::gateEnable, compEnable = Ov7Params::compEnable;
// Fixed positions that must follow the layout of defaultValues: 6 leading values + 12 bands of 6 +
// 15 gate + 15 compressor = 108. Adding a parameter ahead of them means changing these numbers as
// well.
constexpr int transEnable = 108, transAtt = 109, transSus = 110, transMix = 111;
// Follows the four transient values, 108 + 4 = 112. The fourth tube value, Upsamp at 115, has no
// name here because no preset changes it from its default.
constexpr int tubeEnable = 112, tubeDrive = 113, tubeType = 114;
// Offsets from the start of a gate or compressor section. Counting starts at 1 because offset 0 is
// the section's Enable; dScWidth comes out as 14, which matches numDynValues. The order must stay
// that of the DynRow columns.
enum DynField { dKnee = 1, dThresh, dRatio, dGain, dMix, dAttack, dRelease, dMode, dLook, dScMode, dScMon, dScType, dScFreq, dScWidth };

// Turns the editor's band number, counted from 1, into a list index; eqBandParam counts from 0. By
// the layout of defaultValues, EQ1 starts at 6, so the HPF frequency is 6 + (11 - 1) * 6 + 3 = 69,
// where the default 40 stands.
constexpr int bandIndex (int band, BandField f) { return Ov7Params::eqBandParam (band - 1, f); }
// The gate section begins at 78 in defaultValues, so gateIndex (dThresh) is 78 + 2 = 80, the
// default -30.
constexpr int gateIndex (DynField f) { return Ov7Params::firstGate + f; }
// Same offsets as the gate, 15 places further on: the compressor threshold is 93 + 2 = 95.
constexpr int compIndex (DynField f) { return Ov7Params::firstComp + f; }

// Length of a complete strip record. defaultValues must hold at least this many values, because
// Strip::make copies that many by default; the list as written has 123.
constexpr int numParams = Ov7Params::numParams;
// The EQ slice covers the ten bands and both filters: 12 * 6 = 72 values, from index 6 to 77.
constexpr int firstEq = Ov7Params::firstEqBand, numEqValues = Ov7Params::numEqBands * Ov7Params::paramsPerBand;
// The slices begin at Knee rather than at Enable, which leaves 15 - 1 = 14 values for each
// section.
constexpr int firstGateValue = gateIndex (dKnee), firstCompValue = compIndex (dKnee), numDynValues = 14;

/** Knee, Thresh, Ratio, Gain, Mix, Attack, Release, Mode, Look, SC Mode, SC Mon, SC EQ Type,
    SC EQ Freq, SC EQ Width; a section record as the gate and compressor lists hold it. */
using DynRow = std::array<float, numDynValues>;

// clang-format off
const std::vector<float> defaultValues {
    0, 0, 0, 1, 0.5f, 0.5f,                                   // Bypass, Limiter, Output Gain, EQ enable, Pan, Width
    on,  ls,  0, 80,          q707, 0,                        // EQ1
    on,  par, 0, 200.00002f,  1,    0,                        // EQ2
    on,  par, 0, 1600.0002f,  1,    0,                        // EQ3
    on,  hs,  0, 5000.001f,   q707, 0,                        // EQ4
    off, par, 0, 20, 0.01f, 0,                                // EQ5
    off, par, 0, 20, 0.01f, 0,                                // EQ6
    off, par, 0, 20, 0.01f, 0,                                // EQ7
    off, par, 0, 20, 0.01f, 0,                                // EQ8
    off, par, 0, 20, 0.01f, 0,                                // EQ9
    off, par, 0, 20, 0.01f, 0,                                // EQ10
    off, 1, 0, 40,    s36, 0,                                 // HPF
    off, 0, 0, 10000, s36, 0,                                 // LPF
    0, 1, -30, 10, 0, 1, 0.1f, 100, 0, 1, 0, 0, 2, 500, 1,    // Gate
    0, 1, -30, 4,  0, 1, 2,    100, 2, 0, 0, 0, 2, 500, 1,    // Comp
    0, 0, 0, 1,                                               // Trans Enable, Att, Sus, Mix
    0, 0.7f, 0, 0,                                            // Tube Enable, Drive, Type, Upsamp
    0, 1, 2, 3, 4,                                            // Slot 1..5: gate, tube, EQ, trans, comp
    0,                                                        // Polarity
    -0.10000038f,                                             // Limiter Ceiling
};
// clang-format on

/** A whole-strip value list under construction; section records are cut out of it. */
class Strip
{
public:
    // Takes the list by value, so passing defaultValues works on a fresh copy and the shared
    // defaults stay as they are for the next preset.
    explicit Strip (std::vector<float> v) : values (std::move (v)) {}

    // Overwrites one value and returns the strip for chaining. The index must lie inside the list,
    // since the vector access does not check it. In a chain the last write to an index wins, so
    // single changes belong after the section they modify.
    Strip& set (int index, float value)
    {
        values[(size_t) index] = value;
        return *this;
    }

    // Rewrites all six values of one of the bands EQ1..EQ10, so nothing of the band's earlier
    // setting survives. The filters have their own call because their type must not change.
    Strip& band (int n, float enable, float type, float freq, float width, float gain)
    {
        // Listed in BandField order, with Mode always written as 0 between type and frequency. For
        // example band (2, on, par, 300, 1.5f, -1) writes 2, 0, 0, 300, 1.5, -1 to indices 12 to
        // 17.
        const float v[] = { enable, type, 0.0f, freq, width, gain };
        for (int f = 0; f < 6; ++f)
            set (bandIndex (n, (BandField) f), v[f]);
        return *this;
    }

    /** A band's Enable alone: keeps its settings while switching it. */
    Strip& enable (int n, float enable) { return set (bandIndex (n, fEnable), enable); }

    /** HPF or LPF: the type is fixed, the gain a placeholder. */
    Strip& filter (int n, float enable, float freq, float slope)
    {
        // Type is left out on purpose: it keeps the starting list's value, 1 for the HPF and 0 for
        // the LPF.
        set (bandIndex (n, fEnable), enable);
        set (bandIndex (n, fMode), 0.0f);
        set (bandIndex (n, fFreq), freq);
        // A filter's slope shares the slot that other bands use for width. It is a choice index,
        // so s24 stores 2, which stands for 24 dB/o.
        set (bandIndex (n, fWidth), slope);
        return set (bandIndex (n, fGain), 0.0f);
    }

    // Copies all 72 EQ values over the strip's bands and filters, discarding any band set earlier
    // in the chain. No enable follows, unlike gate and comp: the strip's EQ switch is already 1 in
    // defaultValues, and each band's own Enable is part of the record.
    Strip& eq (const KvPresetData& section) { return put (section.params, firstEq); }

    /** Section values, and the section switched on. */
    Strip& gate (const DynRow& row) { return put (row, firstGateValue).set (gateEnable, 1.0f); }
    // For rows written out inside a strip preset. As with the gate, the values go in first and the
    // switch is set separately, since the row starts after it.
    Strip& comp (const DynRow& row) { return put (row, firstCompValue).set (compEnable, 1.0f); }
    // For named records from the section table. Such a record must hold the fourteen values from
    // Knee onwards; a longer one would run on into the parameters behind the section.
    Strip& gate (const KvPresetData& section) { return put (section.params, firstGateValue).set (gateEnable, 1.0f); }
    Strip& comp (const KvPresetData& section) { return put (section.params, firstCompValue).set (compEnable, 1.0f); }

    // Copies a slice of the list into a new record, the whole strip by default. The strip itself
    // is not changed. first + count must not exceed the list's length.
    KvPresetData make (const char* name, const char* info = "", int first = 0, int count = numParams) const
    {
        KvPresetData d;
        d.name = name;
        // An EQ record takes 72 values from index 6, so its params[0] is EQ1 Enable. A record cut
        // this way has lost its position and must be put back at the same first index.
        d.params.assign (values.begin() + first, values.begin() + first + count);
        d.info = info;
        return d;
    }

    // One value per strip parameter, found at its parameter index. The length is fixed by the
    // constructor; the other methods only overwrite values in place.
    std::vector<float> values;

private:
    // A template so that one loop serves both a record's params and the fixed-size DynRow.
    template <typename Values>
    Strip& put (const Values& v, int first)
    {
        // The source decides how much is written, so first + v.size() must stay within the list.
        // An empty source changes nothing.
        for (size_t i = 0; i < v.size(); ++i)
            values[(size_t) first + i] = v[i];
        return *this;
    }
};

// Looks up a record that has to exist. The reference points into the table and is good only while
// the table is left alone; buildMain uses it at once to copy values.
const KvPresetData& named (const std::vector<KvPresetData>& table, const char* name)
{
    // The tables refer to each other by name; a misspelt reference is a build fault that
    // must show on the first load, not turn into a silently different preset.
    if (const KvPresetData* d = Ov7FactoryPresets::find (table, name))
        return *d;
    std::abort();
}

//==============================================================================
// EQ: twelve bands from "EQ1 Enable".

Strip eqDefault()
{
    // Replaces 200.00002, 1600.0002 and 5000.001 with round numbers, so EQ records differ slightly
    // from the EQ part of the strip's "Default" and an exact comparison of the two fails. EQ1 to
    // EQ4 are on with gain 0, and everything else is off. It reads defaultValues, which therefore
    // has to be initialised before any table is built.
    return Strip (defaultValues).set (bandIndex (2, fFreq), 200).set (bandIndex (3, fFreq), 1600).set (bandIndex (4, fFreq), 5000);
}

// Reduces a full strip to its EQ part. Changes made outside the bands and filters would be lost
// here without notice.
KvPresetData eqRecord (const Strip& s, const char* name)
{
    return s.make (name, "", firstEq, numEqValues);
}

/** Notches on the mains frequency and its first nine harmonics. */
Strip humNotches (float mains)
{
    // Only the starting list is needed from here: the loop replaces all ten bands, and the last
    // line both filters.
    Strip s = eqDefault();
    // The band number doubles as the harmonic number. With mains = 50, EQ1 sits at 50, EQ2 at 100
    // and EQ10 at 500; with 60 the last one is at 600.
    for (int k = 1; k <= 10; ++k)
        s.band (k, on, notch, (float) k * mains, 0.1f, 0);
    // Both filters stay off, but their stored settings change: the HPF rests at 100 instead of the
    // default 40. Returning the chained reference copies s into the result, so nothing refers to
    // the local strip afterwards.
    return s.filter (hpf, off, 100, s36).filter (lpf, off, 10000, s36);
}

/** A notch on a video line frequency; the mains notches are laid out but switched off. */
Strip lineWhine (float lineFreq)
{
    // The mains frequency is fixed at 60 whichever line frequency is asked for, so both video
    // presets carry the same notches in their spare bands.
    Strip s = humNotches (60);
    // Starts at 2 because EQ1 is rewritten below. Only Enable changes, so EQ2 to EQ10 keep 120 to
    // 600 Hz and can be switched on by hand.
    for (int k = 2; k <= 10; ++k)
        s.enable (k, off);
    // Replaces the 60 Hz notch in EQ1, with a width ten times smaller than the mains notches use:
    // 0.01 against 0.1.
    return s.band (1, on, notch, lineFreq, 0.01f, 0.685716f);
}

/** Low shelf down and high shelf up by the same amount around 1 kHz. */
Strip tilt (float db)
{
    // A positive amount brightens. tilt (1.5f) gives the low shelf -1.5 and the high shelf +1.5,
    // so the two ends lie 3 dB apart. EQ2 and EQ3 are switched off but keep their default
    // settings.
    return eqDefault().band (1, on, ls, 1000, 0.5f, -db).enable (2, off).enable (3, off).band (4, on, hs, 1000, 0.5f, db);
}

/** Alternating narrow peaks and dips every 500 Hz. */
Strip comb()
{
    // EQ9, EQ10 and both filters are not touched below and stay off.
    Strip s = eqDefault();
    // Odd bands boost and even ones cut: EQ1 is +6 at 500, EQ2 is -6 at 1000, and so on up to EQ8
    // with -6 at 4000. The default shelves in EQ1 and EQ4 become parametric bands, since band
    // rewrites the type too.
    for (int k = 1; k <= 8; ++k)
        s.band (k, on, par, 500.0f * (float) k, 0.15f, (k % 2) != 0 ? 6.0f : -6.0f);
    return s;
}

// Builds the EQ table. The names are also the keys by which buildMain picks its EQ settings, so
// renaming a record that is used there needs the same change there, or start-up aborts.
std::vector<KvPresetData> buildEq()
{
    // Puts the name first so that each entry reads as a name followed by its changes. The strip
    // argument is often a temporary; it lives until the record has been cut from it.
    auto e = [] (const char* name, const Strip& s) { return eqRecord (s, name); };

    // Each entry starts from its own fresh strip, so entries do not affect one another. Bands that
    // are not mentioned keep the defaults: "Brighter" changes EQ3 and EQ4 only, which leaves EQ1
    // and EQ2 on with gain 0 and the filters off.
    return {
        eqRecord (eqDefault(), "4-band Default"),
        e ("Tilt_0p75", tilt (0.75f)),
        e ("Tilt_1p5", tilt (1.5f)),
        e ("Tilt_2p25", tilt (2.25f)),
        e ("Tilt_3", tilt (3.0f)),
        e ("Brighter", eqDefault().band (3, on, par, 3000, 1.5f, 1.5f).band (4, on, hs, 8000, q707, 4)),
        e ("Warmth", eqDefault().band (1, on, ls, 150, q707, 3).band (2, on, par, 300, 1.5f, 1.5f).band (4, on, hs, 9000, q707, -2)),
        e ("Biting Mid-range", eqDefault().band (2, on, par, 400, 1, -2).band (3, on, par, 2500, 0.8f, 5)),
        e ("Fat-Bottomed", eqDefault().band (1, on, ls, 100, q707, 5).band (2, on, par, 250, 1, -2).filter (hpf, on, 25, s24)),
        e ("Pipeline", eqDefault().enable (1, off).band (2, on, par, 700, 0.3f, 9).band (3, on, par, 1800, 0.4f, 6).enable (4, off)
                           .filter (hpf, on, 300, s24).filter (lpf, on, 4000, s24)),
        e ("Xylophonated", eqDefault().band (1, on, ls, 200, q707, -6).band (2, on, par, 1200, 0.2f, 8).band (3, on, par, 3600, 0.25f, 6)),
        e ("Comb the Area!!", comb()),
        e ("Telephone", eqDefault()
                            .band (1, on, par, 224.97f, 1.9573f, 17.6914f)
                            .band (2, on, par, 3018.99f, 1.599f, 15.2229f)
                            .band (3, off, hs, 236.604f, 0.01f, 0)
                            .band (4, off, ls, 4874.06f, 0.01f, 0)
                            .band (5, on, bandpass, 900.15f, 1, 0)
                            .filter (hpf, on, 236.604f, s12)
                            .filter (lpf, on, 4874.06f, s12)),
        e ("Transmission", eqDefault().enable (1, off).enable (2, off).band (3, on, par, 1500, 1, 6).enable (4, off)
                               .filter (hpf, on, 500, s36).filter (lpf, on, 2800, s36)),
        e ("Old Time Radio Show", eqDefault().enable (1, off).band (2, on, par, 800, 1.5f, 4).band (3, on, par, 2500, 1, 3).enable (4, off)
                                      .filter (hpf, on, 200, s24).filter (lpf, on, 5000, s24)),
        e ("50Hz Hum", humNotches (50)),
        e ("60Hz Hum", humNotches (60)),
        e ("NTSC", lineWhine (15734)),
        e ("PAL-SECAM", lineWhine (15625)),
        e ("Simple Kick Solution", eqDefault().band (1, on, ls, 60, q707, 4).band (2, on, par, 350, 1.2f, -5).band (3, on, par, 3500, 1, 4)
                                       .band (4, on, hs, 10000, q707, -3)),
        e ("Another Kick Drum Saved", eqDefault().band (1, on, par, 55, 1, 3).band (2, on, par, 250, 1.5f, -6).band (3, on, par, 2800, 1, 5)
                                          .filter (hpf, on, 30, s24)),
        e ("D112 Kick", eqDefault().band (1, on, par, 70, 1, 3).band (2, on, par, 400, 1, -6).band (3, on, par, 4000, 1, 3)
                            .band (4, on, hs, 9000, q707, -4)),
        e ("Industry Kick", eqDefault().band (1, on, ls, 80, q707, 6).band (2, on, par, 300, 0.8f, -8).band (3, on, par, 5000, 0.8f, 7)
                                .filter (hpf, on, 35, s24)),
        e ("Snare 1", eqDefault().band (1, on, ls, 100, q707, -4).band (2, on, par, 200, 1, 3).band (3, on, par, 900, 1, -3)
                          .band (4, on, hs, 6000, q707, 4)),
        e ("Old Snares Never Die", eqDefault().band (2, on, par, 250, 1, 4).band (3, on, par, 1200, 1.5f, -4).band (4, on, hs, 8000, q707, 5)
                                       .filter (hpf, on, 80, s24)),
        e ("Typical Snare", eqDefault().band (1, on, ls, 80, q707, -6).band (2, on, par, 200, 1, 2).band (3, on, par, 5000, 1, 3)
                                .band (4, on, hs, 10000, q707, 2)),
        e ("Better Snare", eqDefault().band (2, on, par, 180, 0.8f, 3).band (3, on, par, 700, 1.2f, -4).band (4, on, hs, 7000, q707, 4)
                               .filter (hpf, on, 70, s24)),
        e ("Classic Snare", eqDefault().band (1, on, ls, 100, q707, -3).band (2, on, par, 240, 1, 3).band (3, on, par, 3000, 1, 2)
                                .band (4, on, hs, 12000, q707, 3)),
        e ("Snare De-ringer", eqDefault().band (2, on, par, 220, 1, 1).band (3, on, par, 900, 0.08f, -12).band (5, on, par, 1800, 0.08f, -8)),
        e ("Alien Snare Drum", eqDefault().enable (1, off).band (2, on, par, 500, 0.15f, 12).band (3, on, par, 2200, 0.2f, 9).enable (4, off)
                                   .filter (hpf, on, 250, s24).filter (lpf, on, 7000, s24)),
        e ("Narrow Drum Band", eqDefault().enable (1, off).enable (2, off).band (3, on, par, 1000, 1, 3).enable (4, off)
                                   .filter (hpf, on, 300, s36).filter (lpf, on, 3000, s36)),
        e ("Tingly Sidestick", eqDefault().enable (1, off).band (2, on, par, 400, 1, -4).band (3, on, par, 2500, 1, 4)
                                   .band (4, on, hs, 9000, q707, 5).filter (hpf, on, 150, s24)),
        e ("Synthetic Sidestick", eqDefault().enable (1, off).band (2, on, par, 800, 0.2f, 9).band (3, on, par, 3200, 0.3f, 6).enable (4, off)
                                      .filter (hpf, on, 400, s24).filter (lpf, on, 9000, s24)),
        e ("Tom Control", eqDefault().band (1, on, ls, 80, q707, 2).band (2, on, par, 400, 1.2f, -5).band (3, on, par, 3000, 1, 3)
                              .filter (hpf, on, 50, s24)),
        e ("Vintage Toms", eqDefault().band (1, on, vls, 100, q707, 3).band (2, on, par, 600, 1, -3).band (3, on, par, 2500, 1, 1)
                               .band (4, on, vhs, 8000, q707, -3)),
        e ("Make Room for Tom", eqDefault().band (2, on, par, 300, 1.5f, -4).band (3, on, par, 1000, 1, -3).band (4, on, hs, 5000, q707, 3)
                                    .filter (hpf, on, 60, s24)),
        e ("When Toms Ruled the Earth", eqDefault().band (1, on, ls, 90, q707, 6).band (2, on, par, 180, 1, 3).band (3, on, par, 700, 1.5f, -6)
                                            .band (4, on, hs, 6000, q707, 3)),
        e ("Punchy Tom", eqDefault().band (1, on, par, 120, 1, 4).band (2, on, par, 450, 1, -5).band (3, on, par, 4000, 1, 4)),
        e ("Cymbal Sizzle", eqDefault().band (1, on, ls, 300, q707, -8).band (3, on, par, 8000, 1.5f, 3).band (4, on, hs, 12000, q707, 5)
                                .filter (hpf, on, 200, s24)),
        e ("Subtle Cymbal Shine", eqDefault().band (1, on, ls, 250, q707, -3).enable (2, byp).band (3, on, par, 6000, 2, 1)
                                      .band (4, on, hs, 10000, q707, 2.5f).filter (hpf, on, 150, s24)),
        e ("Jazzy Ride Cymbal", eqDefault().band (1, on, ls, 200, q707, -4).band (2, on, par, 500, 1, -2).band (3, on, par, 3500, 1.5f, 2)
                                    .band (4, on, hs, 9000, q707, 2)),
        e ("Ride Cymbal Recipe", eqDefault().enable (1, off).band (2, on, par, 400, 1, -3).band (3, on, par, 2500, 1, 2)
                                     .band (4, on, hs, 11000, q707, 3).filter (hpf, on, 250, s24)),
        e ("Hi Hats", eqDefault().band (1, on, ls, 400, q707, -10).band (3, on, par, 3000, 1.5f, -2).band (4, on, hs, 10000, q707, 4)
                          .filter (hpf, on, 250, s24)),
        e ("Acoustic Gtr 1", eqDefault().band (1, on, ls, 100, q707, -3).band (2, on, par, 250, 1.5f, -2).band (3, on, par, 3000, 1.5f, 2)
                                 .band (4, on, hs, 10000, q707, 3).filter (hpf, on, 60, s24)),
        e ("Acoustic Gtr 2", eqDefault().band (1, on, ls, 120, q707, -4).band (2, on, par, 400, 1, -2.5f).band (3, on, par, 5000, 1, 2.5f)
                                 .band (4, on, hs, 12000, q707, 2).filter (hpf, on, 80, s24)),
        e ("Nu-Metal Guitar", eqDefault().band (1, on, ls, 100, q707, 3).band (2, on, par, 700, 1.2f, -6).band (3, on, par, 3500, 1, 3)
                                  .band (4, on, hs, 8000, q707, -2).filter (hpf, on, 70, s24).filter (lpf, on, 12000, s24)),
        e ("Typical Death Metal", eqDefault().band (1, on, ls, 90, q707, 2).band (2, on, par, 500, 1.5f, -8).band (3, on, par, 2500, 0.8f, 4)
                                      .enable (4, off).filter (hpf, on, 80, s24).filter (lpf, on, 10000, s24)),
        e ("Filtered Funk Guitar", eqDefault().enable (1, off).enable (2, off).band (3, on, par, 1200, 1, 4).enable (4, off)
                                       .filter (hpf, on, 250, s24).filter (lpf, on, 5000, s24)),
        e ("Ukelelephone", eqDefault().enable (1, off).enable (2, off).band (3, on, par, 1500, 1, 4).band (4, on, hs, 6000, q707, 3)
                               .filter (hpf, on, 400, s36).filter (lpf, on, 9000, s24)),
        e ("Modern Rock Bass", eqDefault().band (1, on, ls, 80, q707, 3).band (2, on, par, 250, 1, -3).band (3, on, par, 800, 1, 3)
                                   .band (4, on, hs, 2500, q707, 3).filter (hpf, on, 35, s24)),
        e ("Gave my Bass Wood", eqDefault().enable (1, off).band (2, on, par, 200, 1, 2).band (3, on, par, 700, 1, 4)
                                    .band (4, on, hs, 4000, q707, -4).filter (lpf, on, 6000, s24)),
        e ("Deep Bass", eqDefault().band (1, on, ls, 60, q707, 5).band (2, on, par, 300, 1, -3).enable (3, off).band (4, on, hs, 3000, q707, -4)
                            .filter (hpf, on, 30, s24)),
        e ("Bass DI Helper", eqDefault().band (1, on, ls, 70, q707, 2).band (2, on, par, 250, 1.5f, -3).band (3, on, par, 1000, 1, 3)
                                 .band (4, on, hs, 5000, q707, 2).filter (hpf, on, 35, s24)),
        e ("Snappy Upright Bass", eqDefault().band (1, on, ls, 90, q707, 2).band (2, on, par, 300, 1, -3).band (3, on, par, 2200, 1, 4)
                                      .filter (hpf, on, 40, s24)),
        e ("Male Vox 1", eqDefault().band (1, on, ls, 120, q707, -2).band (2, on, par, 300, 1.5f, -2).band (3, on, par, 3000, 1.5f, 2)
                             .band (4, on, hs, 10000, q707, 3).filter (hpf, on, 80, s24)),
        e ("Female Pop Vox", eqDefault().band (1, on, ls, 200, q707, -2).band (2, on, par, 400, 1.2f, -2).band (3, on, par, 4000, 1, 2)
                                 .band (4, on, hs, 12000, q707, 4).filter (hpf, on, 100, s24)),
        e ("Airy Back Vox", eqDefault().band (1, on, ls, 250, q707, -4).enable (2, off).band (3, on, par, 2500, 2, -1)
                                .band (4, on, hs, 10000, q707, 5).filter (hpf, on, 150, s24)),
        e ("Big Ballad Vox", eqDefault().band (1, on, ls, 150, q707, 1.5f).band (2, on, par, 250, 1, 1).band (3, on, par, 3000, 1.5f, 2)
                                 .band (4, on, hs, 12000, q707, 3).filter (hpf, on, 70, s24)),
        e ("Stimulated BVox", eqDefault().enable (1, off).band (2, on, par, 500, 1, -3).band (3, on, par, 2000, 1, 4)
                                  .band (4, on, hs, 8000, q707, 4).filter (hpf, on, 200, s24).filter (lpf, on, 14000, s24)),
        e ("Bright Pop Piano", eqDefault().band (1, on, ls, 100, q707, -2).enable (2, off).band (3, on, par, 2500, 1.5f, 2)
                                   .band (4, on, hs, 8000, q707, 4).filter (hpf, on, 40, s24)),
        e ("Warm Piano", eqDefault().band (1, on, ls, 150, q707, 2).band (2, on, par, 400, 1, 1).band (3, on, par, 2000, 1, -1)
                             .band (4, on, hs, 8000, q707, -3)),
        e ("Disco String Section", eqDefault().band (1, on, ls, 200, q707, -3).band (2, on, par, 500, 1, -2).band (3, on, par, 3000, 1.5f, 2)
                                       .band (4, on, hs, 10000, q707, 4).filter (hpf, on, 120, s24)),
        e ("Smoky Jazz Sax", eqDefault().band (1, on, ls, 150, q707, 1).band (2, on, par, 300, 1, 2).band (3, on, par, 2500, 1.5f, -2)
                                 .band (4, on, hs, 6000, q707, -3)),
        e ("Sax with Attitude", eqDefault().enable (1, off).band (2, on, par, 400, 1, -3).band (3, on, par, 1500, 1, 4)
                                    .band (4, on, hs, 6000, q707, 3).filter (hpf, on, 100, s24)),
    };
}

//==============================================================================
// Gate and compressor: fourteen values from the section's Knee.

struct DynPreset
{
    // Points at a string literal in the lists below, so it stays valid for the whole run.
    const char* name;
    // In DynField order from Knee on, without the section's Enable. A row with too few numbers
    // still compiles and is filled up with zeros at its end, so check the column count when
    // editing.
    DynRow values;
};

// Turns the rows of literals into records in the same order. Gate and compressor share it because
// their sections have the same fourteen columns; info is not set for either.
std::vector<KvPresetData> buildDyn (const std::vector<DynPreset>& rows)
{
    std::vector<KvPresetData> table;
    for (const DynPreset& r : rows)
    {
        KvPresetData d;
        d.name = r.name;
        // Copies the fixed-size row into the record's params, so gate and compressor records have
        // the same form as those that Strip::make cuts out.
        d.params.assign (r.values.begin(), r.values.end());
        // The record can be moved because d is made anew for every row and is not used again.
        table.push_back (std::move (d));
    }
    return table;
}

// clang-format off
std::vector<KvPresetData> buildGate()
{
    //   name                              Knee Thresh    Ratio     Gain Mix Attack Release   Mode Look ScMode ScMon ScType ScFreq   ScWidth
    return buildDyn ({
        { "Default",                     { 1, -30,       10,       0, 1, 0.1f, 100,      0, 1, 0, 0, 2, 500,      1 } },
        { "Typical Fast Gate",           { 2, -21.2855f, 50,       0, 1, 0.1f, 27.4679f, 0, 2, 0, 0, 2, 616.71f,  0.5686f } },
        { "Tight Kick",                  { 1, -31.3655f, 50,       0, 1, 0.1f, 63.3779f, 0, 1, 1, 0, 2, 76.089f,  0.5686f } },
        { "Looser Kick",                 { 1, -38.5655f, 50,       0, 1, 0.1f, 157.783f, 0, 2, 1, 0, 2, 63.7793f, 0.5686f } },
        { "Snare 1",                     { 1, -31.3655f, 50,       0, 1, 0.1f, 100,      1, 1, 1, 0, 2, 616.71f,  0.5686f } },
        { "Snare 2",                     { 1, -55.1255f, 50,       0, 1, 0.1f, 79.6103f, 1, 1, 1, 0, 2, 491.52f,  0.5686f } },
        { "Tom Quick Decay",             { 1, -21.36f,   50,       0, 1, 0.1f, 100,      1, 0, 0, 0, 2, 304.447f, 0.5212f } },
        { "Tom Long Decay",              { 1, -21.36f,   6.04681f, 0, 1, 0.1f, 268.617f, 1, 0, 0, 0, 2, 304.447f, 0.5212f } },
        { "Lo Tom Long Decay",           { 1, -21.36f,   6.04681f, 0, 1, 0.1f, 268.617f, 1, 0, 1, 0, 2, 150.294f, 0.5212f } },
        { "Room Mic-triggered by Snare", { 1, -22.08f,   42.7574f, 0, 1, 0.1f, 268.617f, 1, 0, 1, 0, 2, 699.561f, 0.3217f } },
    });
}

// Modes: 0 Clean, 1 Cln RMS, 2 Vintage, 3 Vnt RMS, 4 VntWarm. Side-chain filter types:
// 0 Lowpass, 1 Highpass, 2 Bandpass, 3 Notch. Kick settings attack slower than snare ones
// so the beater's click passes before the gain comes down.
std::vector<KvPresetData> buildComp()
{
    //   name                                Knee Thresh    Ratio     Gain   Mix Attack     Release   Mode Look ScMode ScMon ScType ScFreq  ScWidth
    return buildDyn ({
        { "Default",                       { 1, -30,       4,        0,     1, 2,         100,      2, 0, 0, 0, 2, 500,      1 } },
        { "Transparent",                   { 0, -12.1572f, 2.36469f, 0,     1, 39.8107f,  1009.11f, 1, 3, 0, 0, 2, 50.8323f, 0.6085f } },
        { "Gentle Compress",               { 1, -20,       2,        2,     1, 10,        150,      2, 0, 0, 0, 2, 500,      1 } },
        { "Gentler Attack",                { 1, -20,       2,        2,     1, 30,        200,      2, 0, 0, 0, 2, 500,      1 } },
        { "Brings Out Attacks",            { 1, -24,       4,        3,     1, 25,        80,       0, 0, 0, 0, 2, 500,      1 } },
        { "Kick Tightener",                { 1, -18,       4,        2,     1, 15,        60,       0, 0, 1, 0, 1, 60,       2 } },
        { "Much Roomier Kick",             { 0, -43.194f,  3.95077f, 24,    1, 0.1f,      4.9342f,  0, 2, 1, 0, 1, 86.3111f, 2 } },
        { "Snare After-Ring",              { 1, -28,       3,        4,     1, 5,         250,      3, 0, 0, 0, 2, 500,      1 } },
        { "Snappy Snare",                  { 1, -20,       4,        3,     1, 8,         70,       0, 0, 0, 0, 2, 500,      1 } },
        { "Softer Snare Attack",           { 2, -22,       6,        2,     1, 0.5f,      80,       0, 1, 0, 0, 2, 500,      1 } },
        { "Thunderous Tom",                { 1, -26,       5,        5,     1, 20,        300,      4, 0, 0, 0, 2, 500,      1 } },
        { "Drum Room Mics",                { 0, -30,       8,        6,     1, 3,         120,      3, 0, 0, 0, 2, 500,      1 } },
        { "A Gtr 1",                       { 0, -22,       3,        2,     1, 12,        180,      1, 0, 0, 0, 2, 500,      1 } },
        { "Funk Guitar Hard Attack",       { 2, -24,       6,        3,     1, 0.3f,      60,       0, 1, 0, 0, 2, 500,      1 } },
        { "Slight Crunch Rhythm Guitar",   { 1, -18,       3,        2,     1, 10,        120,      4, 0, 0, 0, 2, 500,      1 } },
        { "Harsh Guitar Tamer",            { 1, -26,       3,        1,     1, 2,         80,       1, 0, 1, 0, 2, 3000,     1 } },
        { "Bass Evener",                   { 0, -24,       4,        3,     1, 20,        250,      1, 0, 0, 0, 2, 500,      1 } },
        { "Bass Add Punch",                { 1, -20,       5,        3,     1, 30,        100,      2, 0, 0, 0, 2, 500,      1 } },
        { "Mid-Range Bass Attack",         { 1, -22,       4,        2,     1, 10,        120,      2, 0, 1, 0, 2, 800,      1 } },
        { "Forgot to change Bass Strings", { 1, -20,       3,        3,     1, 5,         150,      4, 0, 0, 0, 2, 500,      1 } },
        { "Clacky Bass",                   { 1, -26,       6,        4,     1, 25,        90,       0, 0, 0, 0, 2, 500,      1 } },
        { "Percussive Upright Bass",       { 1, -24,       4,        3,     1, 15,        150,      2, 0, 0, 0, 2, 500,      1 } },
        { "Out Front vocals",              { 1, -24,       4,        4,     1, 3,         120,      1, 0, 0, 0, 2, 500,      1 } },
        { "Classic Warm Vocal",            { 0, -22,       3,        3,     1, 8,         200,      4, 0, 0, 0, 2, 500,      1 } },
        { "Subtle Vocal Control",          { 0, -16,       2,        1.5f,  1, 10,        250,      1, 0, 0, 0, 2, 500,      1 } },
        { "Female Pop Vox",                { 1, -22,       3.5f,     3,     1, 5,         150,      3, 0, 0, 0, 2, 500,      1 } },
        { "Angry Rock Vocal",              { 2, -30,       8,        6,     1, 1,         80,       2, 0, 0, 0, 2, 500,      1 } },
        { "Punishes Pesky Plosives",       { 2, -30,       10,       0,     1, 0.5f,      50,       0, 2, 1, 0, 0, 150,      4 } },
        { "De-esser 1",                    { 1, -40.4963f, 10.0157f, 0,     1, 0.109648f, 16.1343f, 2, 0, 1, 0, 1, 7482.09f, 2 } },
        { "De-esser 2",                    { 1, -36,       8,        0,     1, 0.2f,      30,       0, 1, 1, 0, 2, 6000,     1 } },
        { "80's Pop Piano",                { 1, -18.8028f, 3.84438f, 3.36f, 1, 0.831764f, 12.8446f, 2, 0, 0, 0, 3, 20,       1 } },
    });
}
// clang-format on

//==============================================================================
// The whole strip.

/** The templates: "Default" with sections switched on and a few values of the version that
    saved them. */
Strip stripTemplate (bool gate, bool sat)
{
    // The stored side-chain frequency depends on the gate flag and goes into both the gate and the
    // compressor, even when the gate is off. Both numbers lie just below the 500 of the plain
    // defaults.
    const float scFreq = gate ? 499.99985f : 499.99997f;
    Strip s (defaultValues);
    // The compressor is on in all four templates; gate and tube follow the flags. The EQ needs no
    // line because its switch is already 1 in the defaults. With sat set, the tube keeps the
    // default drive of 0.7; without it, the drive is set to 0 as well.
    s.set (compEnable, 1).set (gateEnable, gate ? 1.0f : 0.0f).set (tubeEnable, sat ? 1.0f : 0.0f);
    if (! sat)
        s.set (tubeDrive, 0);
    // Applied whatever the flags say. These are tiny deviations from the defaults 10, 2 and 500,
    // so the templates do not match "Default" bit for bit even in sections that are switched off.
    return s.set (gateIndex (dRatio), 10.000001f).set (compIndex (dAttack), 2.0000002f)
        .set (gateIndex (dScFreq), scFreq).set (compIndex (dScFreq), scFreq);
}

// Builds the whole-strip presets by copying section records into the default strip. The three
// tables must be complete before the call, because a name that is not found aborts the program.
std::vector<KvPresetData> buildMain (const std::vector<KvPresetData>& eqs, const std::vector<KvPresetData>& gates,
                                     const std::vector<KvPresetData>& comps)
{
    // These helpers share their names with Strip's methods: in .eq (eq ("Warm Piano")) the outer
    // call is the method and the inner one this lookup. The written return type matters, as
    // without it every lookup would copy the record.
    auto eq = [&eqs] (const char* name) -> const KvPresetData& { return named (eqs, name); };
    auto gate = [&gates] (const char* name) -> const KvPresetData& { return named (gates, name); };
    auto comp = [&comps] (const char* name) -> const KvPresetData& { return named (comps, name); };
    // Gives every preset its own copy of the defaults, so sections a chain does not mention stay
    // at default, with gate, compressor, transient and tube switched off.
    auto strip = [] { return Strip (defaultValues); };
    // The last four records predate "Limiter Ceiling" and stop before it.
    constexpr int noCeiling = numParams - 1;

    // "Default" has to stay first, as the conversion record is built from the first entry. Within
    // a chain, order decides: "Warm Rap Control" takes EQ1 from "Male Vox 1" as a shelf at 120
    // with -2, and the later band call turns it into 150 with +2. Likewise "Rock Drum Room 2"
    // lowers the copied compressor gain from 24 to 12.
    return {
        strip().make ("Default", "The Default preset defines all the default control values, obtained by double-clicking on a control."),
        stripTemplate (false, false).make ("Comp & EQ", "Template preset with compressor and EQ."),
        stripTemplate (false, true).make ("Comp & EQ & Sat", "Template preset with compressor, EQ, and tube saturation."),
        stripTemplate (true, false).make ("Gate & Comp & EQ", "Template preset with gate, compressor, and EQ."),
        stripTemplate (true, true).make ("Gate & Comp & EQ & Sat", "Template preset with gate, compressor, EQ, and tube saturation."),
        strip().eq (eq ("Acoustic Gtr 2")).comp (comp ("A Gtr 1"))
            .make ("Acoustic Gtr 2", "EQ and compressor preset for acoustic guitar."),
        strip().gate (gate ("Typical Fast Gate")).comp (comp ("Funk Guitar Hard Attack")).eq (eq ("Filtered Funk Guitar"))
            .make ("Filter Guitar Funk", "Gate, compress, and EQ for funky guitar. Adjust the thresholds."),
        strip().gate (gate ("Typical Fast Gate")).comp (comp ("Slight Crunch Rhythm Guitar")).eq (eq ("Typical Death Metal"))
            .make ("From Pod to Metal God", "Gate, compress, and EQ for metal guitar. Adjust the thresholds."),
        strip().comp (comp ("Funk Guitar Hard Attack")).band (3, on, par, 2500, 1, 4).filter (hpf, on, 700, s48)
            .make ("Teeny Toy Guitar", "Compress and high-pass filter to create toy guitar sound."),
        strip().eq (eq ("Ukelelephone")).comp (comp ("A Gtr 1"))
            .make ("Ukulelephone", "Make a guitar sound like a ukulele."),
        strip().gate (gate ("Default")).set (gateIndex (dThresh), -45).set (gateIndex (dRelease), 150)
            .comp (comp ("Bass Evener")).eq (eq ("Modern Rock Bass"))
            .make ("Bass Channel", "Gate, compress, and EQ for bass."),
        strip().comp (comp ("Percussive Upright Bass")).eq (eq ("Snappy Upright Bass"))
            .make ("Walkin' Jazz Bass", "Compress and EQ for jazz bass."),
        strip().eq (eq ("Bright Pop Piano")).comp (comp ("80's Pop Piano"))
            .make ("Piano Pop", "Bright EQ and compress for piano."),
        strip().eq (eq ("Warm Piano")).comp (comp ("Gentle Compress"))
            .make ("Jazz Piano Ballad", "EQ and compress for jazz piano."),
        strip().gate (gate ("Default")).set (gateIndex (dThresh), -50).set (gateIndex (dRelease), 200)
            .comp (comp ("Gentle Compress")).eq (eq ("Sax with Attitude"))
            .make ("Sax Solo", "Gate, compress, and EQ for saxophone."),
        strip().comp (comp ("De-esser 1")).eq (eq ("Big Ballad Vox"))
            .make ("Vocal Showstopper", "De-ess and EQ for vocals."),
        strip().comp (comp ("De-esser 2")).eq (eq ("Male Vox 1")).band (1, on, ls, 150, q707, 2)
            .make ("Warm Rap Control", "De-ess and EQ for rap vocals."),
        strip().comp (comp ("De-esser 1")).eq (eq ("Male Vox 1")).band (3, on, par, 2500, 1, 5)
            .make ("Angry Rapper", "De-ess and EQ for rap vocals."),
        strip().comp (comp ("Punishes Pesky Plosives")).eq (eq ("Female Pop Vox"))
            .make ("Songstress in my Ear", "De-plode and EQ for vocals."),
        strip().comp (comp ("De-esser 2")).eq (eq ("Female Pop Vox")).band (4, on, hs, 12000, q707, 6)
            .make ("Sexy Pop Diva", "De-ess and EQ for vocals."),
        strip().comp (comp ("Punishes Pesky Plosives")).eq (eq ("Big Ballad Vox"))
            .make ("Female R+B Ballad", "De-plode and EQ for vocals."),
        strip().comp (comp ("Punishes Pesky Plosives")).eq (eq ("Old Time Radio Show"))
            .make ("Effected Vox 1", "De-plode and EQ for vocals."),
        strip().comp (comp ("Transparent")).band (1, on, ls, 60, q707, 1).band (2, on, par, 300, 1.5f, -1)
            .band (3, on, par, 3000, 2, 0.5f).band (4, on, hs, 12000, q707, 1.5f)
            .make ("Very Nice 2-Mix Compress", "Compressor plus 4-band EQ template."),
        strip().comp (DynRow { 1, -18, 4, 3, 1, 10, 80, 4, 0, 0, 0, 2, 500, 1 })
            .band (1, on, ls, 80, q707, 3).band (2, on, par, 400, 1, -3).band (3, on, par, 3000, 1, 2).band (4, on, hs, 10000, q707, 3)
            .make ("Aggressive Rock 2-Mix", "Compressor plus 4-band EQ template"),
        strip().gate (gate ("Tight Kick")).eq (eq ("Industry Kick"))
            .make ("Industrial Kick", "SC gate and EQ for kick drum."),
        strip().gate (gate ("Default")).set (gateIndex (dThresh), -35).set (gateIndex (dRelease), 150).eq (eq ("Another Kick Drum Saved"))
            .make ("Another Top Ten Kick Drum", "Gate and EQ for kick drum."),
        strip().gate (gate ("Tight Kick")).comp (comp ("Kick Tightener")).eq (eq ("Simple Kick Solution"))
            .make ("Punchy Kick", "SC gate, compress, and EQ for kick drum."),
        strip().gate (gate ("Snare 1")).comp (comp ("Snappy Snare")).eq (eq ("Typical Snare"))
            .make ("Tight Bright Snare", "SC gate, compress, and EQ for snare."),
        strip().gate (gate ("Default")).set (gateIndex (dThresh), -35).set (gateIndex (dRelease), 120)
            .comp (comp ("Snare After-Ring")).eq (eq ("Classic Snare"))
            .make ("Good Ol' Snare", "Gate, compress, and EQ for snare."),
        strip().gate (gate ("Snare 2")).comp (comp ("Snappy Snare")).eq (eq ("Better Snare"))
            .make ("Hit Snare", "SC gate, compress, and EQ for snare."),
        strip().gate (gate ("Snare 1")).comp (comp ("Brings Out Attacks")).eq (eq ("Old Snares Never Die"))
            .make ("Big Attack Snare", "SC gate, compress, and EQ for snare."),
        strip().gate (gate ("Snare 1")).eq (eq ("Snare 1"))
            .make ("Snare 1", "SC gate and EQ for snare."),
        strip().comp (comp ("Thunderous Tom")).eq (eq ("When Toms Ruled the Earth"))
            .make ("Great Toms!!", "Compress and EQ for toms."),
        strip().gate (gate ("Room Mic-triggered by Snare")).comp (comp ("Drum Room Mics")).eq (eq ("Narrow Drum Band"))
            .make ("Beastly Drum Loop", "SC gate, comp, and bandpass EQ for drum loop."),
        strip().comp (comp ("Kick Tightener")).band (1, on, ls, 80, q707, 4).band (2, on, par, 400, 1, -4).band (4, on, hs, 8000, q707, 3)
            .make ("Beastly Drum Loop 2", "SC compress and EQ for drum loop."),
        strip().comp (comp ("Drum Room Mics")).band (1, on, ls, 100, q707, 2).band (2, on, par, 500, 1.5f, -4).band (4, on, hs, 7000, q707, 3)
            .filter (hpf, on, 40, s24)
            .make ("Rock Drum Room 1", "Compress and EQ for drums."),
        strip().comp (comp ("Much Roomier Kick")).set (compIndex (dGain), 12).band (2, on, par, 300, 1, -3).band (3, on, par, 2000, 1, 2)
            .band (4, on, hs, 9000, q707, 4).filter (hpf, on, 50, s24)
            .make ("Rock Drum Room 2", "Compress and EQ for drums."),
        strip().comp (comp ("Angry Rock Vocal")).eq (eq ("Narrow Drum Band")).band (3, on, par, 1200, 1, 6)
            .make ("Distorted Drum Loop", "Compress and bandpass EQ for drums."),
        strip().comp (DynRow { 2, -36, 20, 9, 1, 0.5f, 60, 0, 1, 0, 0, 2, 500, 1 })
            .band (1, on, ls, 100, q707, 3).band (2, on, par, 400, 1, -5).band (4, on, hs, 8000, q707, 4)
            .make ("Nook the Drum Room", "Hard compress and EQ for drums."),
        strip()
            .set (limiterEnable, 1)
            .set (bandIndex (1, fFreq), 1124.6079f).set (bandIndex (1, fGain), -21.60027f)
            .filter (hpf, off, 100, s24).filter (lpf, off, 9999.999f, s24)
            .gate (DynRow { 1, -10.247787f, 10.000001f, 0, 1, 0.5242036f, 24.964085f, 0, 1, 0, 0, 2, 499.99997f, 1 })
            .comp (DynRow { 1, -17.256638f, 4, 0, 1, 2.0000002f, 100, 2, 0, 0, 0, 2, 499.99997f, 1 })
            .set (transEnable, 1).set (transAtt, -5.7228756f).set (transSus, 4.2412453f).set (transMix, 0.93490624f)
            .set (tubeEnable, 1).set (tubeDrive, 5.924375f)
            .make ("HiHat Cleanup", "Gate, compress, high shelf EQ, and saturation for hi-hats.", 0, noCeiling),
        strip()
            .set (limiterEnable, 1)
            .gate (gate ("Tom Quick Decay"))
            .comp (DynRow { 1, -22, 4, 2, 1, 10, 150, 2, 0, 0, 0, 2, 500, 1 })
            .band (1, on, ls, 100, q707, 4).band (2, on, par, 500, 1, -3)
            .set (tubeEnable, 1).set (tubeDrive, 3)
            .make ("Tom Cleanup", "Gate, compress, low shelf EQ, and saturation for toms.", 0, noCeiling),
        strip()
            .set (limiterEnable, 1)
            .comp (DynRow { 1, -20, 4, 2, 1, 15, 80, 2, 0, 0, 0, 2, 500, 1 })
            .band (4, on, hs, 6000, q707, 4)
            .set (tubeEnable, 1).set (tubeDrive, 2.5f)
            .make ("Kick Cleanup ", "Compress, high shelf EQ, and saturation for kicks.", 0, noCeiling),
        strip()
            .set (limiterEnable, 1)
            .comp (DynRow { 1, -24, 6, 4, 1, 20, 80, 4, 0, 0, 0, 2, 500, 1 })
            .band (1, on, ls, 70, q707, 3).band (4, on, hs, 5000, q707, 3)
            .set (tubeEnable, 1).set (tubeDrive, 8.5f).set (tubeType, 1)
            .set (Ov7Params::firstSlot + 0, 4).set (Ov7Params::firstSlot + 1, 1).set (Ov7Params::firstSlot + 2, 2)
            .set (Ov7Params::firstSlot + 3, 0).set (Ov7Params::firstSlot + 4, 3)
            .make ("Kick Overdrive", "Compress, high shelf EQ, and heavy saturation for kicks.", 0, noCeiling),
    };
}

// Derives a second default record that differs from "Default" in nine values. The argument must be
// a full-length record: the limiter ceiling is the last index and would fall outside one cut with
// noCeiling.
KvPresetData buildConversionBase (const KvPresetData& defaults)
{
    // Works on a copy of the params, so the "Default" record in the main table is left unchanged.
    Strip s (defaults.params);
    // Only the limiter is switched on. The gate, compressor, transient and tube values below are
    // changed while their sections stay off, for example transient mix from 1 to 0 and tube drive
    // from 0.7 to 0.
    s.set (limiterEnable, 1)
        .set (gateIndex (dRatio), 10.222799f)
        .set (gateIndex (dScFreq), 20)
        .set (compIndex (dRatio), 3.9977598f)
        .set (compIndex (dAttack), 2.0000002f)
        .set (compIndex (dScFreq), 491.51996f)
        .set (transMix, 0)
        .set (tubeDrive, 0)
        .set (Ov7Params::limiterCeiling, -0.1f);
    // Has the same name as the first main preset but an empty info text, and it is in none of the
    // tables, so find cannot return it from them.
    return s.make ("Default");
}
} // namespace

namespace Ov7FactoryPresets
{
// Definition order is construction order: the main table draws on the section tables.
const std::vector<KvPresetData> eqPresets = buildEq();
const std::vector<KvPresetData> gatePresets = buildGate();
const std::vector<KvPresetData> compPresets = buildComp();
// Must stay below the three section tables. Variables in one source file are initialised from top
// to bottom, so if this moved up it would search tables that are still empty and abort.
const std::vector<KvPresetData> mainPresets = buildMain (eqPresets, gatePresets, compPresets);
// Relies on front() being the strip's "Default" record, and on mainPresets being built already.
const KvPresetData conversionBase = buildConversionBase (mainPresets.front());

// Each row gives a section name, empty for the whole strip, then the table, the number of values
// in a record and the strip index of the first one. For the main table the count is the full
// length, while its last four records hold one value fewer, so a record's own size can be smaller
// than the count given here.
const Ov7FactoryTable tables[numTables] = {
    { "", &mainPresets, numParams, 0 },
    { "Gate", &gatePresets, numDynValues, firstGateValue },
    { "Comp", &compPresets, numDynValues, firstCompValue },
    { "EQ", &eqPresets, numEqValues, firstEq },
};

// Linear search for an exact name; the first match wins. Names are distinct only within their own
// table's context: "Snare 1" exists as a main, gate and EQ preset with different contents, so the
// caller has to choose the table. The pointer refers to the table's own element.
const KvPresetData* find (const std::vector<KvPresetData>& table, const char* name)
{
    for (const KvPresetData& d : table)
        if (d.name == name)
            return &d;
    // An unknown name is an ordinary result here and left to the caller; named is the variant that
    // treats it as fatal.
    return nullptr;
}
} // namespace Ov7FactoryPresets
