/*
 * Builds the list of factory presets once, during static initialisation, and keeps it in
 * Hk7FactoryPresets::presets. build() adds Default first and gets each further preset from make(),
 * which copies defaultValues and then overwrites it in layers: the eight Character values, the
 * modulation depth rule, the extra values and last the tone. A later layer wins where two name the
 * same parameter. The tones bright and dampedHighs are shared by several presets, so a change to
 * one of them changes each preset that uses it.
 */
#include "Hk7FactoryPresets.h"

#include "HkParamTable.h"

#include <initializer_list>
#include <utility>
#include <vector>

// Each preset is "Default" with the values that give it its character; every value a preset
// does not name is Default's. Mod Depth follows one rule: 0.2727273 on every plate, 0.4 on
// the two vocal presets that ask for extra modulation, 0.636363 on the halls larger than
// size 1, and Default's 0.2 on the other halls.
//
// Tone: where a preset's name or description promises a tone (bright, dark or damped highs,
// a boomy or longer low end, high mids, carved or longer mids, some low cut), its last list
// moves Default's damping that way and leaves the rest as Default has it. The early damping
// is a level curve on everything the reverb hears (EDamp LoGain below LoFreq, MidGain
// between, HiGain above HiFreq): a promised band is set 5 to 10 dB above or below its
// neighbours, a corner moved to where the band starts. The late damping scales each band's
// decay (LDamp LoScale, MidScale, HiScale): a longer band gets 1.2 to 2 times, a shorter one
// 0.35 to 0.7 times. Halls whose decay lies below the table's first entry at their size
// recirculate at the floor gain, where the late damping has nothing left to shape, so their
// tone lies in the early damping alone. The test measures each promise against the preset
// with Default's damping.

namespace
{
using namespace HkParams;
using Values = std::initializer_list<std::pair<int, float>>;
using Tone = std::vector<std::pair<int, float>>;

constexpr float plateDepth = 0.2727273f;
constexpr float largeHallDepth = 0.636363f;
constexpr float vocalDepth = 0.4f;

// Ordered by parameter index, so a new parameter needs its value at the matching place. One value
// too many does not compile, but one too few silently leaves the last parameters at 0.
const float defaultValues[numParams] {
    0.0f,     2.0f,   1.0f,     200.0f,  0.0f,    -2.28571f, 9811.87f, -12.1905f, 0.0f,     2.5f, 1.0f,
    195.308f, 1.51906f, 1.0f,   2924.01f, 0.602838f, 0.0f,   -12.0f,   1.0f,      1.0f,     250.0f, 1.0f,
    50.0f,    1.0f,   0.0f,     0.0f,    -30.0f,  2.0f,      8.0f,     180.0f,    0.0f,     0.0f, 1.0f,
    0.0f,     0.0f,   1.0f,     0.5f,    0.397f,  0.0f,      0.5f,     1.0f,      0.2f,     0.5f,
};

// The values that every preset made by make() must state, in contrast to the optional extra and
// tone lists.
struct Character
{
    // The presets fill these by position, so reordering them would reinterpret every row without a
    // compile error. Small Hall, for example, reads as hall1, reflection size 0.99, hallAlg, decay
    // 1.78, late size 1.18, wet delay 115 ms, wet mix 0.5, late mix 0.377.
    float pattern, reflSize, lateAlg, decay, lateSize, wetDelayMs, wetMix, lateMix;
};

// The extra list refers to an array that lives only until the call's full expression ends, so it
// has to be applied here and must not be stored.
KvPresetData make (const char* name, const char* description, const Character& c, Values extra = {}, const Tone& tone = {})
{
    KvPresetData p;
    p.name = name;
    p.info = description;
    // Filling all numParams places first is what makes the unchecked index writes below valid.
    p.params.assign (defaultValues, defaultValues + numParams);
    p.params[reflType] = c.pattern;
    p.params[reflSize] = c.reflSize;
    p.params[lateAlg] = c.lateAlg;
    p.params[lateDecay] = c.decay;
    p.params[lateSize] = c.lateSize;
    p.params[wetDelay] = c.wetDelayMs;
    p.params[wetMix] = c.wetMix;
    p.params[lateMix] = c.lateMix;
    // The exact float comparison works because lateAlg comes from the constants hallAlg and
    // plateAlg. The algorithm is tested before the size, so Vocal Plate with late size 1.13 gets
    // plateDepth, while Opera Hall with 1.19 gets largeHallDepth. A hall of exactly size 1 keeps
    // Default's depth.
    if (c.lateAlg == 1.0f)
        p.params[modDepth] = plateDepth;
    else if (c.lateSize > 1.0f)
        p.params[modDepth] = largeHallDepth;
    // Comes after the depth rule so that a preset can replace its result, as Lead Vocal Room does
    // with vocalDepth.
    for (const auto& [index, value] : extra)
        p.params[(size_t) index] = value;
    for (const auto& [index, value] : tone)
        p.params[(size_t) index] = value;
    return p;
}

/** Both tones' changes; the second wins where both name a value. */
Tone operator+ (Tone a, const Tone& b)
{
    // a is a copy, so a shared tone such as bright stays unchanged. Nothing is merged: b's entries
    // go behind a's, and the later write in make() decides. This needs a list that owns its
    // entries, which is why Tone is a vector and not an initializer_list like Values.
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Bright: above 5 kHz the early path is 4 dB over the mids (Default cuts 10 dB from about
// 10 kHz) and the late highs decay as long as the mids.
const Tone bright { { edLoGain, -4.0f }, { edMidGain, -5.0f }, { edHiFreq, 5000.0f }, { edHiGain, -1.0f },
                    { ldHiFreq, 5000.0f }, { ldHiScale, 1.0f } };
// Damped highs: 13 dB less above 2.5 kHz in the early path, and late highs from 1.5 kHz
// decaying in 0.35 of the time.
const Tone dampedHighs { { edHiFreq, 2500.0f }, { edHiGain, -15.0f }, { ldHiFreq, 1500.0f }, { ldHiScale, 0.35f } };

// Pattern indices.
constexpr float anechoic = 0, hall1 = 1, hall2 = 2, cathedral = 3, nightclub = 4, room1 = 5, room2 = 6,
                chamber2 = 8, plate1 = 9, plate2 = 10, echo = 11, pingPong = 12;
// Pattern and algorithm are chosen independently: Vocal Stage runs the plate2 pattern into the
// hall algorithm, and Bright Slapback the hall1 pattern into the plate algorithm.
constexpr float hallAlg = 0, plateAlg = 1;

std::vector<KvPresetData> build()
{
    // Presets keep the order in which they are added, so inserting one shifts the position of
    // those after it.
    std::vector<KvPresetData> v;
    KvPresetData def;
    def.name = "Default";
    def.info = "The Default preset defines all the default control values, obtained by double-clicking on a control.";
    def.params.assign (defaultValues, defaultValues + numParams);
    v.push_back (def);

    v.push_back (make ("Concert Hall", "Concert Hall preset.", { hall2, 1, hallAlg, 2.5f, 1, 0, 0.5f, 0.397f },
                       { { envRelease, 5.0f }, { edHiFreq, 9811.863f } }));
    v.push_back (make ("Small Hall", "Small Hall preset, like concert hall but smaller.",
                       { hall1, 0.99f, hallAlg, 1.78f, 1.18f, 115, 0.5f, 0.377f }));
    v.push_back (make ("Bloom Hall", "Bloom Hall is bright.", { anechoic, 1.5f, hallAlg, 2.5f, 1.5f, 25, 0.4f, 1.0f }, {},
                       bright));
    // Lows keep Default's early gain while the mids drop to -7 dB and the highs to -16 dB. Below
    // 300 Hz the late decay doubles, from 3.613 to about 7.2.
    v.push_back (make ("Opera Hall", "Opera Hall is large and has boomy low end.",
                       { hall2, 1.12f, hallAlg, 3.613f, 1.19f, 35, 0.5f, 0.697f }, {},
                       { { edLoFreq, 250.0f }, { edMidGain, -7.0f }, { edHiGain, -16.0f }, { ldLoFreq, 300.0f },
                         { ldLoScale, 2.0f } }));
    v.push_back (make ("Wet Hall", "100% wet concert hall for placing on effect bus.",
                       { hall2, 1, hallAlg, 2.5f, 1, 0, 1.0f, 1.0f }));
    // Repeats Wet Hall's eight values and only switches the ducker on, so a change to one of the
    // two belongs in the other as well.
    v.push_back (make ("Ducked Wet Hall",
                       "Ducked Wet Hall is 100% wet concert hall plus ducker, place on effect bus and adjust ducker threshold and ratio.",
                       { hall2, 1, hallAlg, 2.5f, 1, 0, 1.0f, 1.0f }, { { duckEnable, 1.0f } }));
    // With dampedHighs the late decay of 1.78 shrinks to about 0.62 above 1.5 kHz.
    v.push_back (make ("Dark Church", "Church with audible pre-delay echo, adjust the wet delay.",
                       { cathedral, 1.23f, hallAlg, 1.78f, 1.11f, 50, 0.5f, 0.74f }, {},
                       dampedHighs));
    v.push_back (make ("Chamber", "Basic chamber preset.", { chamber2, 1.5f, hallAlg, 1.955f, 1, 0, 0.3485f, 0.5f }));
    // Makes the band from 640 Hz to 6 kHz stand out in the early path, 9 dB over the lows and 6 dB
    // over the highs, and gives the late mids the longest scale.
    v.push_back (make ("Bright Guitar Chamber", "Chamber preset with lots of high mids for guitar.",
                       { room2, 1.061f, hallAlg, 1.238f, 0.7487f, 0, 0.4f, 0.5f }, {},
                       { { edLoFreq, 640.0f }, { edLoGain, -9.0f }, { edMidGain, 0.0f }, { edHiFreq, 6000.0f },
                         { edHiGain, -6.0f }, { ldLoFreq, 400.0f }, { ldLoScale, 0.7f }, { ldMidScale, 1.2f },
                         { ldHiFreq, 6000.0f }, { ldHiScale, 0.8f } }));
    v.push_back (make ("Big Drum Chamber", "Chamber preset good for drums.",
                       { chamber2, 1.22f, hallAlg, 1.485f, 1.01f, 0, 0.3885f, 0.5f }));
    v.push_back (make ("Room", "Basic room preset.", { room2, 0.8692f, hallAlg, 0.9987f, 0.8692f, 0, 0.5f, 0.397f }));
    // At late size 0.57 the depth rule would leave Default's 0.2, so the extra modulation has to
    // be named here.
    v.push_back (make ("Lead Vocal Room", "Small room preset for vocals with extra modulation.",
                       { room1, 0.5f, hallAlg, 0.7544f, 0.57f, 15, 0.5f, 0.5f }, { { modDepth, vocalDepth } }));
    v.push_back (make ("Small Bright Room", "Small bright room preset.", { room1, 1, hallAlg, 0.5f, 0.81f, 10, 0.4f, 0.5f }, {},
                       bright));
    // The added list names nothing that bright sets, so both apply in full: late highs stay at
    // scale 1 and the mids decay 1.6 times as long, 0.9545 becoming about 1.53.
    v.push_back (make ("Brassy Bright Room", "Small bright room with longer mid decay.",
                       { nightclub, 0.95f, hallAlg, 0.9545f, 0.64f, 10, 0.34f, 0.22f }, {},
                       bright + Tone { { ldLoScale, 1.0f }, { ldMidScale, 1.6f } }));
    v.push_back (make ("Warm Booth", "Small booth with damped HF response.",
                       { room1, 1, hallAlg, 0.5859f, 0.5877f, 0, 0.5f, 0.25f }, {},
                       dampedHighs));
    v.push_back (make ("Drum plate", "Basic plate reverb good for drums.", { plate1, 1, plateAlg, 2.953f, 1, 0, 0.5f, 0.5f }));
    v.push_back (make ("Wet Plate", "100% wet plate reverb for placing on effect bus.",
                       { plate1, 0.5f, plateAlg, 2.377f, 0.61f, 0, 1.0f, 1.0f }));
    // The same eight values as Wet Plate plus the ducker; keep the two in step.
    v.push_back (make ("Ducked Wet Plate",
                       "100% wet plate reverb with ducking, for placing on effect bus. Adjust the ducker threshold and ratio.",
                       { plate1, 0.5f, plateAlg, 2.377f, 0.61f, 0, 1.0f, 1.0f }, { { duckEnable, 1.0f } }));
    // The early mids lie 6 dB under the highs, and the late mids decay in 0.7 of the time while
    // lows and highs are both set to 1, so the dip continues into the tail.
    v.push_back (make ("Tame Plate", "Short decay plate with de-emphasized mids.",
                       { plate1, 1, plateAlg, 1.077f, 0.85f, 0, 0.36f, 0.24f }, {},
                       { { edLoFreq, 300.0f }, { edMidGain, -8.0f }, { edHiFreq, 3000.0f }, { edHiGain, -2.0f },
                         { ldLoScale, 1.0f }, { ldMidScale, 0.7f }, { ldHiScale, 1.0f } }));
    // Only the late damping changes, so the early level curve stays Default's. Below 300 Hz the
    // decay goes from 1.462 to about 2.92.
    v.push_back (make ("Vocal Plate", "Plate reverb for vocals with longer bass response.",
                       { plate1, 1, plateAlg, 1.462f, 1.13f, 0, 0.196f, 0.67f }, {},
                       { { ldLoFreq, 300.0f }, { ldLoScale, 2.0f } }));
    // Raising ldHiFreq to 6 kHz lets the mid scale of 1.3 reach into the high mids; above that
    // corner the decay is scaled by 0.8.
    v.push_back (make ("Bright Vocal Plate", "Plate reverb for vocals with longer decay in high mids.",
                       { plate1, 1, plateAlg, 1.569f, 1.13f, 0, 0.36f, 0.67f }, {},
                       { { ldMidScale, 1.3f }, { ldHiFreq, 6000.0f }, { ldHiScale, 0.8f } }));
    // Wet Plate's pattern, sizes and decay with less wet signal. The short attack and the hold of
    // 250 shape the gate, so the hold sets how long it stays open.
    v.push_back (make ("Gated Plate", "Gated plate reverb. Adjust the envelope threshold and hold time.",
                       { plate1, 0.5f, plateAlg, 2.377f, 0.61f, 0, 0.4f, 1.0f },
                       { { envEnable, 1.0f }, { envAttack, 1.0f }, { envHold, 250.0f }, { envRelease, 5.0f } }));
    // The synced form of Gated Plate: the hold takes the whole scale of 1, and the attack scale of
    // 0 leaves only the shortest possible rise.
    v.push_back (make ("Beat Gated Plate",
                       "Gated plate reverb with beat synchronization. Adjust the envelope threshold and hold time.",
                       { plate1, 0.5f, plateAlg, 2.377f, 0.61f, 0, 0.4f, 1.0f },
                       { { envEnable, 1.0f }, { envSync, 3.0f }, { envAttScale, 0.0f }, { envHoldScale, 1.0f },
                         { envRelScale, 0.0496f } }));
    // envAttack and dryDelay must stay equal: the reverb swells for 200 ms and the delayed dry
    // sound arrives as the swell ends. Changing one alone separates the two.
    v.push_back (make ("Reverse Plate",
                       "Reverse plate effect with envelope attack time equal to dry delay time. Adjust times and the envelope threshold.",
                       { anechoic, 1.5f, plateAlg, 2.5f, 0.5f, 0, 0.66f, 0.5f },
                       { { envEnable, 1.0f }, { envAttack, 200.0f }, { envHold, 1.0f }, { envRelease, 2.895297f },
                         { dryDelay, 200.0f } }));
    // Keeps the same equality in synced form: envSync matches dryDelaySync (4) and envAttScale
    // matches dryDelayScale (1), so attack and dry delay follow the tempo together.
    v.push_back (make ("Beat Reverse Plate", "Reverse plate effect with beat synchronization. Adjust the envelope threshold.",
                       { anechoic, 1.5f, plateAlg, 2.5f, 0.5f, 0, 0.744f, 0.5f },
                       { { envEnable, 1.0f }, { envSync, 4.0f }, { envAttScale, 1.0f }, { envHoldScale, 0.0f },
                         { envRelScale, 0.048f }, { dryDelaySync, 4.0f }, { dryDelayScale, 1.0f } }));
    v.push_back (make ("Bright Slapback", "Small bright plate with pre-delay slapback. Adjust the wet delay.",
                       { hall1, 1.23f, plateAlg, 0.8305f, 0.7627f, 40.2f, 0.35f, 0.4004f }, {},
                       bright));
    // The late mix of 0 is what leaves the early echoes alone; decay and late size are still
    // stored and matter again once the late mix is raised.
    v.push_back (make ("Vocal Ambience", "Early echos only for a vocal ambience. ",
                       { room2, 1.5f, hallAlg, 0.61f, 1.249f, 5, 0.35f, 0.0f }));
    // Late size 0.64 would give Default's depth, so vocalDepth is set here, together with its own
    // modulation rate.
    v.push_back (make ("Vocal Stage", "Large room with pre-delay effect for vocals. ",
                       { plate2, 1.12f, hallAlg, 0.6716f, 0.64f, 45, 0.5f, 0.396f },
                       { { modRate, 2.0f }, { modDepth, vocalDepth } }));
    v.push_back (make ("Choir Loft", "Long pre-delay echo evokes cathedral sound.",
                       { hall1, 0.6f, hallAlg, 1.865f, 0.65f, 105, 0.61f, 0.64f }));
    v.push_back (make ("Space for Metal Guitar", "Medium room with lots of pre-delay echo for guitar.",
                       { hall1, 1.073f, hallAlg, 1.575f, 0.8627f, 105, 0.61f, 0.64f }));
    // Early mids between 300 Hz and 2.5 kHz lie 8 dB under the highs, and the late mids decay in
    // 0.6 of the time. Attack and hold each use a scale of 1.
    v.push_back (make ("80's Big Hair Gated Snare",
                       "Beat sync gated drum effect with lows and highs, carved mids. Adjust the envelope.",
                       { nightclub, 1.323f, hallAlg, 4.632f, 0.53f, 20, 0.5f, 0.5f },
                       { { envEnable, 1.0f }, { envSync, 4.0f }, { envAttScale, 1.0f }, { envHoldScale, 1.0f },
                         { envRelScale, 0.304f } },
                       { { edLoFreq, 300.0f }, { edMidGain, -9.0f }, { edHiFreq, 2500.0f }, { edHiGain, -1.0f },
                         { ldMidScale, 0.6f }, { ldHiFreq, 2500.0f }, { ldHiScale, 1.0f } }));
    // The early mids, 640 Hz to 6 kHz, stand 8 dB over the lows and 6 dB over the highs. The late
    // mid scale stays Default's, with the lows at 0.7 and the highs at 0.9 below it.
    v.push_back (make ("Tight Gated Toms", "Beat sync gated drum effect with high mids. Adjust the envelope.",
                       { chamber2, 0.78f, plateAlg, 2.153f, 0.86f, 10, 0.5f, 0.41f },
                       { { envEnable, 1.0f }, { envSync, 4.0f }, { envAttScale, 0.192f }, { envHoldScale, 1.0f },
                         { envRelScale, 0.44f } },
                       { { edLoFreq, 640.0f }, { edLoGain, -8.0f }, { edMidGain, 0.0f }, { edHiFreq, 6000.0f },
                         { edHiGain, -6.0f }, { ldLoScale, 0.7f }, { ldHiFreq, 6000.0f }, { ldHiScale, 0.9f } }));
    // Above 3 kHz the early level is 8 dB over the mids and 6 dB over the lows, and the late highs
    // decay 1.2 times as long, 1.253 becoming about 1.5.
    v.push_back (make ("Shotgun Gated Snare", "Beat sync gated drum effect with accentuated highs. Adjust the envelope.",
                       { anechoic, 0.5f, plateAlg, 1.253f, 0.5f, 0, 0.5f, 0.5f },
                       { { envEnable, 1.0f }, { envSync, 5.0f }, { envAttScale, 0.0488f }, { envHoldScale, 1.0f },
                         { envRelScale, 0.1024f } },
                       { { edLoGain, -6.0f }, { edMidGain, -8.0f }, { edHiFreq, 3000.0f }, { edHiGain, 0.0f },
                         { ldHiFreq, 3000.0f }, { ldHiScale, 1.2f } }));
    v.push_back (make ("In the Cave", "Echoey reverberant space.", { hall1, 1.14f, hallAlg, 2.377f, 1.5f, 145, 0.5f, 0.66f }));
    // The early mids stand 10 dB over the lows and 12 dB over the highs. In the tail the lows keep
    // 0.6 and the highs 0.5 of the 6.034 decay, so the mids outlast both.
    v.push_back (make ("Ghostly Ending", "Long tail reverb with mids.", { hall1, 0.5f, hallAlg, 6.034f, 1.5f, 105, 0.69f, 0.64f },
                       {},
                       { { edLoFreq, 250.0f }, { edLoGain, -10.0f }, { edMidGain, 0.0f }, { edHiFreq, 4000.0f },
                         { edHiGain, -12.0f }, { ldLoFreq, 250.0f }, { ldLoScale, 0.6f }, { ldHiFreq, 2500.0f },
                         { ldHiScale, 0.5f } }));
    // The early mids drop to -7 dB with the highs 4 dB above them. The late lows last longest, 1.8
    // times 4.266 or about 7.7, and the highs decay at the full time.
    v.push_back (make ("Gigantic", "Long tail reverb with lows and highs.", { hall2, 1, hallAlg, 4.266f, 1.2f, 80, 0.5f, 0.74f },
                       {},
                       { { edLoFreq, 250.0f }, { edMidGain, -7.0f }, { edHiFreq, 5000.0f }, { edHiGain, -3.0f },
                         { ldLoScale, 1.8f }, { ldHiFreq, 4000.0f }, { ldHiScale, 1.0f } }));
    // The late scales spread the bands: from a decay of 2.377 the mids reach about 4.3, the lows
    // about 1.2 and the highs about 0.95, so the end of the tail is mostly mids.
    v.push_back (make ("Trailing into the Mist", "Mid frequency tail.",
                       { pingPong, 1.5f, hallAlg, 2.377f, 1.5f, 145, 0.5f, 0.66f }, {},
                       { { edLoFreq, 250.0f }, { edLoGain, -6.0f }, { edHiFreq, 5000.0f }, { edHiGain, -15.0f },
                         { ldLoFreq, 200.0f }, { ldLoScale, 0.5f }, { ldMidScale, 1.8f }, { ldHiFreq, 3000.0f },
                         { ldHiScale, 0.4f } }));
    // Above 4 kHz the early level is 6 dB over the rest, and a late high scale of 1 keeps the
    // highs through the long decay of 41.4.
    v.push_back (make ("Pad Generation", "Semi-infinite reverb with lots of highs.",
                       { echo, 1.5f, hallAlg, 41.4f, 1.5f, 115, 1.0f, 0.66f }, {},
                       { { edLoGain, -6.0f }, { edMidGain, -6.0f }, { edHiFreq, 4000.0f }, { edHiGain, 0.0f },
                         { ldHiFreq, 5000.0f }, { ldHiScale, 1.0f } }));
    // The late mix of 0 removes the tail, leaving the synced wet delay as the echo. Beat Echo Verb
    // below brings some tail back with a late mix of 0.0972.
    v.push_back (make ("Beat Echo", "Simple beat synchronized echo. Adjust wet delay.",
                       { anechoic, 1, plateAlg, 0.9976f, 0.5f, 0, 0.5f, 0.0f }, { { wetDelaySync, 3.0f } }));
    v.push_back (make ("Beat Echo Verb", "Simple beat synchronized echo with some reverb tail. Adjust wet delay.",
                       { plate1, 1, plateAlg, 0.9976f, 0.5f, 0, 0.5f, 0.0972f }, { { wetDelaySync, 3.0f } }));
    // Below 150 Hz the early level is -8 dB and the decay of 60 is scaled to 42, so the lows fade
    // before the rest of the tail.
    v.push_back (make ("Infinite", "Near infinite reverb with some LF attenuation.",
                       { anechoic, 1.5f, hallAlg, 60.0f, 1.5f, 0, 0.5f, 1.0f }, {},
                       { { edLoFreq, 150.0f }, { edLoGain, -8.0f }, { ldLoFreq, 150.0f }, { ldLoScale, 0.7f } }));
    // The carving lies in the early damping alone: from 300 Hz to 2 kHz the level is 10 dB under
    // the highs. The late damping stays Default's.
    v.push_back (make ("Filtered SlapDelay", "Pre-delay echo effect with carved out mids. Adjust the wet delay.",
                       { plate2, 1.38f, hallAlg, 0.6067f, 0.96f, 130, 0.5f, 0.5f }, {},
                       { { edLoFreq, 300.0f }, { edMidGain, -12.0f }, { edHiFreq, 2000.0f }, { edHiGain, -2.0f } }));
    return v;
}
} // namespace

// Has to stay below defaultValues, bright and dampedHighs: within a file, objects like these are
// initialised in order of definition, and build() reads them. Static initialisers in other source
// files may run earlier and would then find the list empty.
const std::vector<KvPresetData> Hk7FactoryPresets::presets = build();
