/*
 * Builds the built-in preset list once, while the module's static objects are initialised. Each
 * record starts as a copy of the default value list; chained Preset calls overwrite entries by
 * host parameter index, and make() turns the result into a record with a name and description.
 * Later calls win, so the order in a chain matters: layout() decides which bands are active, key()
 * and dynAll() act on those bands, and dyn() or set() then makes exceptions. The objects also
 * depend on their order in the file, since the lists at the end are built from the values defined
 * first.
 */
#include "QxFactoryPresets.h"

#include "QxParamTable.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

// Records are written as the changes they make to "Default", so each reads as what it does.
// Values are plain parameter values; choices are their index. Presets 0 to 3 and the layout
// of 4 to 28 (bands, edges, look-ahead, slope, engine, output gain, limiter, key source) are
// the product's own and kept exactly; the band dynamics of 4 to 28 were set for what each
// preset's description promises, and the preset tests measure that they do it.

namespace
{
using namespace QxParams;

// Choices.
constexpr float bandOff = 0.0f, bandOn = 2.0f;
constexpr float soft = 0.0f, medium = 1.0f, hard = 2.0f;
// These are positions in the choice list, not milliseconds: look5 is 3, which the display shows as
// "5 msec".
constexpr float lookOff = 0.0f, look1 = 1.0f, look2 = 2.0f, look5 = 3.0f;
constexpr float slope6 = 0.0f, slope18 = 1.0f, slope30 = 2.0f;
constexpr float clean = 0.0f, vintage = 1.0f;
// The key source has six choices; 3 is "Ext", the first of the three external ones.
constexpr float keyInt = 0.0f, keyExt = 3.0f;
constexpr float top = 20000.0f; // the upper edge of the last active band

// clang-format off
/** One band block: Enable, Hi, DynEnable, Thresh, LoGain, HiGain, Ratio, Knee, Att, Rel, SC. */
using BandBlock = std::array<float, paramsPerBand>;

// The position of a value is its host index, so the list must hold exactly 78 values in table
// order: six rows of eleven, then twelve global ones. Band 2's Thresh, for example, is at 11 * 1 +
// 3 = 14. Three bands are on here, which is why layout() also has to switch bands off.
const std::vector<float> defaultValues {
    bandOn,  200,   1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 1
    bandOn,  2000,  1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 2
    bandOn,  top,   1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 3
    bandOff, top,   1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 4
    bandOff, top,   1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 5
    bandOff, top,   1, -18, 0, 0, 2, medium, 0.5f, 80, keyInt,   // Band 6
    0, 0, 0, lookOff, slope18, vintage, 0, 3, 1000, 1, 0, -0.1f, // Bypass .. Limiter Ceiling
};

// The bands of the templates.
const BandBlock templateActive   { bandOn,  top, 1, 0,   0,          0,      4, medium, 0.316979f, 18.7834f, keyInt };
// For the band just above the last active one. It is off, but its values are still part of the
// preset.
const BandBlock templateSpare    { bandOff, top, 1, 0,   0.0239983f, 0,      1, medium, 2,         100,      keyInt };
// For the remaining bands above the spare one.
const BandBlock templateInactive { bandOff, top, 1, -12, 3.984f,     -4.038f, 2, medium, 2,         100,      keyInt };
// clang-format on

/** Band dynamics: Thresh, LoGain, HiGain, Ratio, Knee, Att, Rel. */
struct Dyn
{
    // The presets fill these by position, so reordering them would silently change every brace
    // list. { -20, 0, -12, 3, medium, 5, 100 } is a threshold of -20 dB, no gain change below it,
    // up to 12 dB less above it, ratio 3, then knee, attack and release. The order is that of
    // offsets 3 to 9 in a band block.
    float thresh, loGain, hiGain, ratio, knee, attack, release;
};

/** A value list under construction, from "Default". */
class Preset
{
public:
    // Works on its own copy, so no preset can alter the defaults the next one starts from.
    Preset() : values (defaultValues) {}

    // The other setters all end up here. The index is used unchecked and must be 0 to 77.
    // Returning the object lets calls chain even on a temporary Preset(), which lives until the
    // whole statement, make() included, is done.
    Preset& set (int index, float value)
    {
        values[(size_t) index] = value;
        return *this;
    }

    // Replaces all eleven values of a band, edge and Enable included. Bands count from 1 here but
    // from 0 in bandParam, so block (2, b) writes indices 11 to 21.
    Preset& block (int band, const BandBlock& b)
    {
        for (int k = 0; k < paramsPerBand; ++k)
            set (bandParam (band - 1, k), b[(size_t) k]);
        return *this;
    }

    /** Bands 1..n on with these upper edges (the last is 20000 Hz), the others off. */
    Preset& layout (std::initializer_list<float> edges)
    {
        // With { 200, 2500, top } bands 1 to 3 get these edges, the counter stops at 4, and bands
        // 4 to 6 are switched off below. At most six edges fit: a seventh would start at index 66,
        // which is Bypass.
        int band = 1;
        for (float edge : edges)
        {
            set (bandParam (band - 1, enable), bandOn);
            set (bandParam (band - 1, hi), edge);
            ++band;
        }
        // Needed for short layouts: a one-band preset would otherwise keep bands 2 and 3 on from
        // the defaults. The Hi value of a band switched off is left as it was.
        for (; band <= numBands; ++band)
            set (bandParam (band - 1, enable), bandOff);
        return *this;
    }

    /** Look-ahead, slope, engine, output gain and limiter. */
    Preset& global (float look, float slope, float mode, float outGainDb, bool limiterOn)
    {
        // The limiter's ceiling is not touched, so presets that enable it run at the default of
        // -0.1 dB.
        return set (lookahead, look).set (xoverSlope, slope).set (dynMode, mode).set (outputGain, outGainDb).set (
            limiterEnable, limiterOn ? 1.0f : 0.0f);
    }

    /** The key source of every active band. */
    Preset& key (float source)
    {
        // Looks at Enable as it stands now, so layout() must come first; called earlier, this
        // would change the three bands that are on by default. The exact float comparison works
        // because Enable is written from the same constants.
        for (int b = 0; b < numBands; ++b)
            if (values[(size_t) bandParam (b, enable)] != bandOff)
                set (bandParam (b, sideChain), source);
        return *this;
    }

    Preset& dyn (int band, const Dyn& d)
    {
        // Also turns the band's dynamics on, so a preset that wants them off must clear DynEnable
        // after this call. Enable, Hi and the key source stay as they are.
        const int b = band - 1;
        return set (bandParam (b, dynEnable), 1.0f)
            .set (bandParam (b, thresh), d.thresh)
            .set (bandParam (b, loGain), d.loGain)
            .set (bandParam (b, hiGain), d.hiGain)
            .set (bandParam (b, ratio), d.ratio)
            .set (bandParam (b, knee), d.knee)
            .set (bandParam (b, attack), d.attack)
            .set (bandParam (b, release), d.release);
    }

    /** The same dynamics on every active band. */
    Preset& dynAll (const Dyn& d)
    {
        // Depends on layout() in the same way as key(). It overwrites earlier dyn() calls on
        // active bands, so exceptions for single bands have to follow it. The loop counts from 0
        // and dyn() from 1, hence b + 1.
        for (int b = 0; b < numBands; ++b)
            if (values[(size_t) bandParam (b, enable)] != bandOff)
                dyn (b + 1, d);
        return *this;
    }

    KvPresetData make (const char* name, const char* info) const
    {
        KvPresetData p;
        p.name = name;
        p.params = values;
        p.info = info;
        return p;
    }

    std::vector<float> values;
};

// Band dynamics used by several presets.
const Dyn gate { -50, -24, 0, 10, hard, 0.5f, 80 };         // closes 24 dB under -50 dB
const Dyn gentleFlat { -20, 0, -2, 1.5f, medium, 5, 100 };  // a touch of control, little else
const Dyn deEss { -32, 0, -12, 6, hard, 0.5f, 50 };         // sibilance down by up to 12 dB
const Dyn plosive { -30, 0, -18, 10, hard, 0.5f, 60 };      // low thumps down by up to 18 dB

// The order of the calls is the preset's index in the list. "Default" must stay first, because
// qxDefaultPreset is taken from the front. The header's numPresets is a separate constant and has
// to follow when an entry is added or removed.
std::vector<KvPresetData> build()
{
    std::vector<KvPresetData> list;
    list.push_back (Preset().make ("Default",
        "This is the default preset which corresponds to the double-click defaults for all controls."));

    // Returns the builder rather than a finished record, so the caller can still set band edges.
    // templ (3) gives bands 1 to 3 the active block, band 4 the spare one and bands 5 and 6 the
    // inactive one; templ (6) has no spare band.
    auto templ = [] (int bands) {
        Preset p;
        p.set (dynMode, clean);
        for (int b = 1; b <= numBands; ++b)
            p.block (b, b <= bands ? templateActive : (b == bands + 1 ? templateSpare : templateInactive));
        return p;
    };
    list.push_back (templ (1).make ("Default 1-band", "Single band template with gains set to 0"));
    // bandParam counts bands from 0, so these are the upper edges of bands 1 and 2, at indices 1
    // and 12. Band 3 keeps the 20000 Hz of its block, as the last active band needs.
    list.push_back (templ (3).set (bandParam (0, hi), 632.456f).set (bandParam (1, hi), 3556.56f)
        .make ("Default 3-band", "Three band template with gains set to 0"));
    list.push_back (templ (6).set (bandParam (0, hi), 49.6866f).set (bandParam (1, hi), 154.971f)
        .set (bandParam (2, hi), 454.273f).set (bandParam (3, hi), 1604.06f).set (bandParam (4, hi), 6026.59f)
        .make ("Default 6-band", "Six band template with gains set to 0"));

    list.push_back (Preset().layout ({ top }).global (look1, slope18, vintage, 3, false)
        .dyn (1, { -20, 0, -12, 3, medium, 5, 100 })
        .make ("Basic Compressor", "Single band compressor"));
    // The mirror image of the compressor above: the low gain carries the change, so levels under
    // -40 dB drop by up to 20 dB and louder ones keep their level.
    list.push_back (Preset().layout ({ top }).global (lookOff, slope18, clean, 0, false)
        .dyn (1, { -40, -20, 0, 2, medium, 2, 150 })
        .make ("Basic Expander", "Single band expander"));
    list.push_back (Preset().layout ({ 152, 1018, 4921, top }).global (look2, slope30, clean, 0, false)
        .dynAll (gate)
        .make ("4-band Noise Gate",
               "4-band noise gating, without the burbling effects of frequency domain de-noisers. Learn the thresholds "
               "during a quiet portion and then use the Thresh wheel to increase thresholds so that noise is gated."));
    list.push_back (Preset().layout ({ 49.7f, 155, 454, 1604, 6027, top }).global (look2, slope30, clean, 0, false)
        .dynAll (gate)
        .make ("6-band Noise Gate",
               "6-band noise gating. Learn the thresholds, adjust them higher using the Thresh wheel, and behold."));
    list.push_back (Preset().layout ({ 80.6f, 305, 1000, 3011, 8006, top }).global (lookOff, slope18, clean, 0, false)
        .dynAll ({ -55, -12, 0, 3, medium, 1, 150 })
        .make ("Dialog NR",
               "Dialog noise reduction used by the pros. Learn the thresholds during a quiet section and then use the "
               "Thresh wheel to increase thresholds so that noise is gated. Use the Lo Gain wheel to set the amount of "
               "reduction."));
    // key() follows layout(), so it switches band 1 alone to the external source.
    list.push_back (Preset().layout ({ top }).global (look2, slope18, vintage, 0, false).key (keyExt)
        .dyn (1, { -30, 0, -12, 4, medium, 5, 250 })
        .make ("1-band External Ducker",
               "Use this preset to duck one track using another track as sidechain. Set the threshold and adjust Hi "
               "Gain to set the amount of ducking"));
    list.push_back (Preset().layout ({ 125, 2080, top }).global (look2, slope18, vintage, 0, false).key (keyExt)
        .dyn (1, { -35, 0, -6, 4, medium, 5, 250 })
        .dyn (2, { -35, 0, -12, 4, medium, 5, 250 }) // the dialog's own range gives way most
        .dyn (3, { -35, 0, -6, 4, medium, 5, 250 })
        .make ("3-band External Ducker",
               "Three-band ducker good for ducking music behind dialog on sidechain. Learn thresholds during quiet "
               "portion of dialog and use Hi Gain wheel to set the amount of ducking"));
    // dynAll() first gives all six bands a high gain of -6 dB; the two calls after it deepen bands
    // 3 and 4, 307 to 3027 Hz, to -12 dB. In the reverse order the exceptions would be lost.
    list.push_back (Preset().layout ({ 79.8f, 307, 1017, 3027, 8012, top }).global (look2, slope18, vintage, 0, false)
        .key (keyExt)
        .dynAll ({ -35, 0, -6, 4, medium, 5, 250 })
        .dyn (3, { -35, 0, -12, 4, medium, 5, 250 })
        .dyn (4, { -35, 0, -12, 4, medium, 5, 250 })
        .make ("6-band External Ducker",
               "6-band ducker good for ducking music behind dialog on sidechain. Learn thresholds during quiet "
               "portion of dialog and use Hi Gain wheel to set the amount of ducking"));
    // Quiet parts rise by up to 6 dB and loud ones fall by up to 3, which narrows the range by up
    // to 9 dB. The limiter is on to catch peaks after the boost.
    list.push_back (Preset().layout ({ 200, 2500, top }).global (lookOff, slope18, vintage, 0, true)
        .dynAll ({ -24, 6, -3, 3, medium, 10, 150 })
        .make ("3-band Loudness",
               "3-bands of compression with gain and limiting increases the loudness of a mix. Adjust Lo Gain wheel to "
               "set boost."));
    list.push_back (Preset().layout ({ 79.8f, 307, 1017, 3027, 8012, top }).global (look1, slope18, vintage, 0, true)
        .dynAll ({ -20, 6, -4, 3, medium, 10, 150 })
        .make ("6-band Loudness",
               "Increase loudness. Learn thresholds and adjust down to activate band compression. Lo Gain wheel sets "
               "gain boost, Hi Gain wheel sets amount of compression."));
    // The output gain offsets the boost: a low gain of 9 dB nets -1.44 dB, while loud passages at
    // a high gain of 0 end at -10.44 dB.
    list.push_back (Preset().layout ({ 62.8f, 197, 1006, 5024, top }).global (look5, slope18, vintage, -10.44f, false)
        .dynAll ({ -30, 9, 0, 2.5f, medium, 10, 150 })
        .dyn (4, { -30, 10, 1, 2.5f, medium, 5, 100 }) // the vocal's presence up a little more
        .dyn (5, { -30, 11, 2, 2.5f, medium, 5, 100 }) // and its air: clarity
        .make ("Bright PopRock Mix",
               "5-band compressor that pulls the music up around the lead vocal without sacrificing its clarity"));
    list.push_back (Preset().layout ({ 72.1f, 249, 5235, top }).global (look2, slope18, vintage, 1.44f, false)
        .dynAll ({ -24, 0, -8, 3, medium, 20, 120 }) // a slow attack lets the hits through: punch
        .dyn (1, { -24, 2, -4, 3, medium, 20, 120 }) // the bottom held up: beef
        .make ("Wide Punchy Mix", "A 4-band compressor with a punchy mid-range and beefy bottom end"));
    // With the output gain counted in, hits net 10 - 10.44 = -0.44 dB and the noise between them
    // -14 - 10.44 = -24.44 dB.
    list.push_back (Preset().layout ({ top }).global (look5, slope18, vintage, -10.44f, false)
        .dyn (1, { -30, -14, 10, 3, hard, 1, 80 }) // noise down, hits up (net of the output gain)
        .make ("Taming the Snare",
               "This single band expander gates out the noise while boosting the snare hits, and adding attack. "
               "Increase attack time to make your drum sound last longer."));
    // The final set() addresses band 4, counted from 0 as 3, at index 35. It must come after dyn
    // (4, ...), which turns the dynamics on; the values given there stay stored in the preset
    // although they are switched off.
    list.push_back (Preset().layout ({ 189, 594, 1388, top }).global (lookOff, slope30, clean, 0, false)
        .dyn (1, { -35, -12, 0, 2, medium, 20, 300 }) // low-mids expand and open 20 ms late
        .dyn (2, { -35, -12, 0, 2, medium, 20, 300 })
        .dyn (3, { -30, 0, -10, 4, medium, 1, 200 })  // 600 Hz - 1.4 kHz compresses
        .dyn (4, { -35, -12, 0, 2, medium, 20, 300 })
        .set (bandParam (3, dynEnable), 0.0f)          // the bright part untouched
        .make ("Snare Ringer",
               "Sometimes a ringy snare sound is just what you need. This preset makes some sonic room for the bright "
               "part of the snare drum attack, and then lets the low-mids fill in the sound 20ms later. Note that the "
               "frequency band from 600-1.4 kHz is compressing, while other bands are expanding."));
    list.push_back (Preset().layout ({ 175, top }).global (look5, slope30, vintage, -10.44f, false)
        .dyn (1, { -25, -14, 10, 6, hard, 0.5f, 60 }) // a leaky kick gated out
        .dyn (2, { -35, 10, -8, 8, medium, 1, 120 })  // the snare compressed hard
        .make ("Snare Repair with Flair",
               "The low band expands to gate out a leaky kick drum, while the high band does a profound compression on "
               "the snare. 5ms of lookahead helps to assure that we don't lose a nice tight attack."));
    list.push_back (Preset().layout ({ 105, 277, 1446, top }).global (look5, slope30, clean, 2.52f, false)
        .dyn (1, { -20, 0, -4, 2, medium, 5, 100 })
        .dyn (2, { -28, -9, 6, 4, hard, 1, 100 }) // lo-mids: up on the kick, down between
        .dyn (3, gentleFlat)
        .dyn (4, gentleFlat)
        .make ("Angry Rock Kick Drum", "Boosts lo-mids during kick, cuts otherwise, very sensitive to mid threshold"));
    list.push_back (Preset().layout ({ 504, 4606, top }).global (lookOff, slope30, clean, 0, false)
        .dynAll ({ -30, -24, 6, 20, hard, 0.5f, 60 })
        .make ("Drum Craze",
               "This preset can make an acoustic drum performance sound very processed with resonant artifacts. It's a "
               "3-band hard gate with boost which emphasizes lo/mid/hi during drum hit based on thresholds."));
    // Neighbouring bands share a threshold of -30 dB but move in opposite directions: when a hit
    // crosses it, bands 1 and 3 go from -15 to 3 dB while bands 2 and 4 go from 3 to -9 dB.
    list.push_back (Preset().layout ({ 81.3f, 582, 7724, top }).global (lookOff, slope30, clean, -4.68f, false)
        .dyn (1, { -30, -15, 3, 3, hard, 1, 100 }) // expanding
        .dyn (2, { -30, 3, -9, 4, hard, 1, 100 })  // compressing
        .dyn (3, { -30, -15, 3, 3, hard, 1, 100 })
        .dyn (4, { -30, 3, -9, 4, hard, 1, 100 })
        .make ("Drums Acoust->Elec",
               "Acoustic drums are again led down the path to Tweakville, again by contrasting bands of expansion and "
               "compression."));
    list.push_back (Preset().layout ({ 183, 1388, 3824, 10128, top }).global (look1, slope18, vintage, 2.88f, false)
        .dynAll ({ -35, 9, 0, 3, medium, 1, 200 }) // quiet room tails come up
        .make ("Excited Live Drums",
               "With this preset, the room ambience of acoustic drums can be enhanced and exaggerated to achieve \"big "
               "rock.\""));
    list.push_back (Preset().layout ({ 105, 277, 2804, top }).global (look5, slope30, clean, 0, false)
        .dyn (1, plosive)
        .dyn (2, gentleFlat)
        .dyn (3, gentleFlat)
        .dyn (4, gentleFlat)
        .make ("Poppa Stoppa", "Obnoxious vocal \"p\" sounds check in, but they don't check out."));
    list.push_back (Preset().layout ({ 1508, top }).global (look5, slope18, clean, 0, false)
        .dyn (1, gentleFlat)
        .dyn (2, deEss)
        .make ("Broadband De-ess", "A simple de-esser which should reel in most over-zealous performances."));
    // Two bands share the sibilance: 1742 to 4702 Hz gives way by up to 6 dB, and everything above
    // by up to 12.
    list.push_back (Preset().layout ({ 646, 1742, 4702, top }).global (look5, slope18, clean, 0, false)
        .dyn (1, gentleFlat)
        .dyn (2, gentleFlat)
        .dyn (3, { -28, 0, -6, 4, hard, 0.5f, 50 }) // the lower sibilance range, milder
        .dyn (4, deEss)
        .make ("Multi-Band De-ess",
               "When simple-de-essing doesn't solve the problem, or causes unwanted artifacts, try this preset. Solo "
               "each band as you search for your trouble spots."));
    list.push_back (Preset().layout ({ 100, 211, 1539, 4606, top }).global (look5, slope18, clean, 0, false)
        .dyn (1, plosive)
        .dyn (2, gentleFlat)
        .dyn (3, { -24, 0, -6, 3, medium, 5, 120 }) // overall dynamics
        .dyn (4, { -24, 0, -6, 3, medium, 5, 120 })
        .dyn (5, deEss)
        .make ("Vocal Control", "Combination plosive remover, de-esser and overall dynamics."));
    list.push_back (Preset().layout ({ 292, 1567, 4921, 10128, top }).global (look1, slope18, clean, 1.44f, false)
        .dyn (1, gentleFlat)
        .dyn (2, { -30, -2, -8, 3, medium, 5, 120 }) // mud down
        .dyn (3, gentleFlat)
        .dyn (4, { -30, 3, 1, 2, medium, 5, 120 })
        .dyn (5, { -30, 6, 3, 2, medium, 5, 120 })   // air up
        .make ("Acoustic Guitar Shimmer", "Tones down mid-range mud and adds air."));
    // In each band the high gain lies 3 or 4 dB under the low gain, so this is light compression
    // around a boost.
    list.push_back (Preset().layout ({ 292, 1567, 4921, top }).global (look1, slope18, clean, 1.44f, false)
        .dyn (1, { -30, 3, 0, 2, medium, 5, 150 })  // warmth kept up
        .dyn (2, { -30, 2, -2, 2, medium, 5, 150 })
        .dyn (3, { -30, 4, 0, 2, medium, 5, 150 })  // presence brought forward
        .dyn (4, { -30, 2, -2, 2, medium, 5, 150 })
        .make ("Warm Acoustic Guitar", "Brings the sound out of the speakers, without losing depth or warmth."));
    return list;
}
} // namespace

namespace QxFactoryPresets
{
// Must stay below defaultValues and the other constants: objects in one file are initialised from
// top to bottom, and build() reads them. The extern declaration in the header gives this const
// object external linkage.
const std::vector<KvPresetData> presets = build();

// Runs right after the list is built, so it must stay below it. Name and values are those of
// "Default"; the description alone is emptied.
const KvPresetData qxDefaultPreset = [] {
    KvPresetData d = presets.front();
    d.info.clear();
    return d;
}();

// The match is exact. The result points into the list, which does not change after loading, so
// callers may keep it.
const KvPresetData* find (const char* name)
{
    // The null test comes first, so a null name is not compared and the search ends with null.
    for (const KvPresetData& p : presets)
        if (name != nullptr && p.name == name)
            return &p;
    return nullptr;
}
} // namespace QxFactoryPresets
