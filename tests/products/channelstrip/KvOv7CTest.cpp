// The channel strip's host parameter table (order, names, bindings, flags, displays), its
// product displays and lookups, and the container that binds the table to a graph.

#include "Ov7Displays.h"
#include "Ov7ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using M = Ov7Module;
using D = Ov7Disp;
using C = Ov7Callback;

// Builds the name through formatName, so the checks see the assembled text a host would see and
// not a stored fragment. The return type is std::string, so the characters are copied out of the
// stack buffer before it goes away.
std::string hostName (int index)
{
    char buffer[128];
    Ov7Params::formatName (Ov7Params::row (index), buffer, sizeof (buffer));
    return buffer;
}

// One expected table row. The arg of a graph row is not compared, so the number written there
// carries no meaning; for the other modules it must match exactly.
struct RowCase
{
    int index;
    const char* name;
    Ov7Module module;
    int arg;
    const char* dspName;
    Ov7Disp display;
    int32_t flags;
    Ov7Callback callback;
};

TEST (Ov7ParamTable, RowsAtTheirIndices)
{
    // A sample of rows at the edges of each group. The band rows follow index = 6 + 6 * band +
    // position: "EQ4 Width" is 6 + 6 * 3 + 4 = 28 and "HPF Enable" is 6 + 6 * 10 = 66. Inserting a
    // row in the middle shifts everything behind it and fails here.
    const std::vector<RowCase> cases = {
        { 0, "Bypass", M::graph, 0, "bypass", D::onOff, 0x04, C::none },
        { 1, "Limiter Enable", M::graph, 0, "limitEnable", D::onOff, 0x14, C::bypassLatency },
        { 2, "Output Gain", M::graph, 0, "outGain", D::decibels, 0, C::none },
        { 3, "EQ enable", M::graph, 0, "eqEnable", D::onOff, 0x04, C::none },
        { 4, "Pan", M::graph, 0, "pan", D::pan, 0, C::none },
        { 5, "Width", M::graph, 0, "width", D::width, 0, C::none },
        { 6, "EQ1 Enable", M::eqBand, 0, "enable", D::offBypOn, 0x0C, C::none },
        { 7, "EQ1 Type", M::eqBand, 0, "type", D::eqType, 0x0C, C::eqType },
        { 8, "EQ1 Mode", M::eqBand, 0, "mode", D::eqMode, 0x0C, C::none },
        { 9, "EQ1 Freq", M::eqBand, 0, "freq", D::hertz, 0x09, C::none },
        { 10, "EQ1 Width", M::eqBand, 0, "width", D::octaves, 0x08, C::none },
        { 11, "EQ1 Gain", M::eqBand, 0, "height", D::decibels, 0x08, C::none },
        { 28, "EQ4 Width", M::eqBand, 3, "width", D::octaves, 0x08, C::none },
        { 61, "EQ10 Type", M::eqBand, 9, "type", D::eqType, 0x0C, C::eqType },
        { 65, "EQ10 Gain", M::eqBand, 9, "height", D::decibels, 0x08, C::none },
        { 66, "HPF Enable", M::eqBand, 10, "enable", D::offBypOn, 0x0C, C::none },
        { 67, "HPF Type", M::eqBand, 10, "type", D::eqScType, 0x4C, C::none },
        { 69, "HPF Freq", M::eqBand, 10, "freq", D::hertz, 0x09, C::none },
        { 70, "HPF Slope", M::eqBand, 10, "slope", D::slope, 0x08, C::none },
        { 71, "HPF Gain", M::eqBand, 10, "height", D::decibels, 0x88, C::none },
        { 73, "LPF Type", M::eqBand, 11, "type", D::eqScType, 0x4C, C::none },
        { 76, "LPF Slope", M::eqBand, 11, "slope", D::slope, 0x08, C::none },
        { 77, "LPF Gain", M::eqBand, 11, "height", D::decibels, 0x88, C::none },
        { 78, "Gate Enable", M::graph, 0, "gateEnable", D::onOff, 0x1C, C::bypassLatency },
        { 79, "Gate Knee", M::gate, 0, "knee", D::knee, 0x0C, C::none },
        { 80, "Gate Thresh", M::gate, 0, "thresh", D::threshold, 0x08, C::none },
        { 81, "Gate Ratio", M::gate, 0, "ratio", D::invRatio, 0x09, C::none },
        { 84, "Gate Attack", M::gate, 0, "attack", D::attack, 0x09, C::none },
        { 85, "Gate Release", M::gate, 0, "release", D::release, 0x09, C::none },
        { 86, "Gate Mode", M::gate, 0, "mode", D::dynMode, 0x0C, C::none },
        { 87, "Gate Look", M::gate, 0, "look", D::look, 0x1C, C::bypassLatency },
        { 88, "Gate SC Mode", M::gate, 0, "scMode", D::scMode, 0x0C, C::none },
        { 92, "Gate SC EQ Width", M::gate, 0, "eqWidth", D::octaves, 0x08, C::none },
        { 93, "Comp Enable", M::graph, 1, "compEnable", D::onOff, 0x1C, C::bypassLatency },
        { 96, "Comp Ratio", M::comp, 1, "ratio", D::ratio, 0x09, C::none },
        { 98, "Comp Mix", M::comp, 1, "mix", D::percent, 0x08, C::none },
        { 102, "Comp Look", M::comp, 1, "look", D::look, 0x1C, C::bypassLatency },
        { 104, "Comp SC Mon", M::comp, 1, "scMon", D::onOff, 0x0C, C::none },
        { 105, "Comp SC EQ Type", M::comp, 1, "eqType", D::eqScType, 0x0C, C::none },
        { 106, "Comp SC EQ Freq", M::comp, 1, "eqFreq", D::hertz, 0x09, C::none },
        { 107, "Comp SC EQ Width", M::comp, 1, "eqWidth", D::octaves, 0x08, C::none },
        { 108, "Trans Enable", M::graph, 0, "transEnable", D::onOff, 0x04, C::none },
        { 109, "Trans Att", M::transient, 0, "attGain", D::decibels, 0, C::none },
        { 110, "Trans Sus", M::transient, 0, "susGain", D::decibels, 0, C::none },
        { 111, "Trans Mix", M::transientMix, 0, "mix", D::percent, 0, C::none },
        // the upsampled tube's latency: the tube's two switches carry the latency flag
        { 112, "Tube Enable", M::graph, 0, "tubeEnable", D::onOff, 0x14, C::bypassLatency },
        { 113, "Tube Drive", M::tube, 0, "drive", D::drive, 0, C::none },
        { 114, "Tube Type", M::tube, 0, "tube", D::tubeType, 0x04, C::none },
        { 115, "Tube Upsamp", M::tube, 0, "upsample", D::upsamp, 0x14, C::bypassLatency },
        { 116, "Slot 1", M::route, 0, "routeN", D::route, 0x0C, C::none },
        { 120, "Slot 5", M::route, 4, "routeN", D::route, 0x0C, C::none },
        { 121, "Polarity", M::polarity, 0, "polarity", D::integer, 0x04, C::none },
        { 122, "Limiter Ceiling", M::graph, 0, "limitCeiling", D::decibels, 0, C::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const Ov7ParamRow& r = Ov7Params::row (c.index);
        EXPECT_EQ (hostName (c.index), c.name);
        EXPECT_EQ (r.module, c.module);
        if (c.module != M::graph)
        {
            EXPECT_EQ (r.arg, c.arg);
        }
        // Compares the characters and not the pointers, since equal literals in two source files
        // need not share an address.
        EXPECT_STREQ (r.dspName, c.dspName);
        EXPECT_EQ (r.display, c.display);
        EXPECT_EQ (r.flags, c.flags);
        EXPECT_EQ (r.callback, c.callback);
    }
}

// Every host name must be unique: hosts and presets address parameters by index, but
// automation lanes and the editor show names.
TEST (Ov7ParamTable, NamesAreUniqueAndFollowTheBandAndSectionLayout)
{
    // The set holds every name seen so far, and insert reports false in its second member when a
    // name is already there, so each repetition is reported with its text.
    std::set<std::string> names;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_TRUE (names.insert (hostName (i)).second) << "duplicate " << hostName (i);

    const char* const bandNames[] = { "EQ1", "EQ2", "EQ3", "EQ4",  "EQ5", "EQ6",
                                      "EQ7", "EQ8", "EQ9", "EQ10", "HPF", "LPF" };
    const char* const bandSuffix[] = { " Enable", " Type", " Mode", " Freq", " Width", " Gain" };
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        for (int k = 0; k < Ov7Params::paramsPerBand; ++k)
        {
            // Bands 10 and 11 are the two filters, and position 4 is a slope there instead of a
            // width. So band 10 at position 4 gives "HPF Slope", while band 9 at the same position
            // gives "EQ10 Width".
            std::string expected = std::string (bandNames[b]) + (k == 4 && b >= 10 ? " Slope" : bandSuffix[k]);
            EXPECT_EQ (hostName (Ov7Params::eqBandParam (b, k)), expected);
            // The arg of a band row is its zero-based band number, so "EQ1" carries 0 and "LPF"
            // carries 11.
            EXPECT_EQ (Ov7Params::row (Ov7Params::eqBandParam (b, k)).arg, b);
        }

    const char* const dynSuffix[] = { " Enable",  " Knee",   " Thresh",     " Ratio",      " Gain",
                                      " Mix",     " Attack", " Release",    " Mode",       " Look",
                                      " SC Mode", " SC Mon", " SC EQ Type", " SC EQ Freq", " SC EQ Width" };
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < Ov7Params::paramsPerDyn; ++k)
        {
            // Both dynamics sections have the same fifteen positions and lie back to back. For the
            // second section at position 9 this is 78 + 15 + 9 = 102, which is "Comp Look".
            const int index = Ov7Params::firstGate + Ov7Params::paramsPerDyn * s + k;
            EXPECT_EQ (hostName (index), std::string (s == 0 ? "Gate" : "Comp") + dynSuffix[k]);
            // the two sections differ only in the module and the ratio display
            const Ov7ParamRow& g = Ov7Params::row (Ov7Params::firstGate + k);
            // In the first pass both references name the same row, so the comparisons below only
            // have something to prove in the second pass, where each compressor row is held
            // against the gate row at the same position.
            const Ov7ParamRow& c = Ov7Params::row (index);
            EXPECT_EQ (g.flags, c.flags) << index;
            EXPECT_EQ (g.callback, c.callback) << index;
            if (k > 0)
            {
                // Position 0 is left out because the enable switches belong to the graph module
                // and not to the section they switch.
                EXPECT_EQ (c.module, s == 0 ? M::gate : M::comp) << index;
            }
        }

    for (int slot = 0; slot < Ov7Params::numSlots; ++slot)
    {
        EXPECT_EQ (hostName (Ov7Params::firstSlot + slot), "Slot " + std::to_string (slot + 1));
        // The name counts slots from one while the arg counts from zero, so "Slot 1" carries 0.
        EXPECT_EQ (Ov7Params::row (Ov7Params::firstSlot + slot).arg, slot);
    }
}

// The flags that change host behaviour belong to exactly these rows.
TEST (Ov7ParamTable, SpecialRowsAreExactlyTheseIndices)
{
    // Each set collects the indices that really have a property and is compared as a whole with
    // the expected set further down. That way a row that lost a flag fails just as a row that
    // gained one by mistake.
    std::set<int> latency, readOnly, hidden, owned, typeCallbacks, logarithmic, hint2;
    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        const Ov7ParamRow& r = Ov7Params::row (i);
        if ((r.flags & 0x10) != 0)
        {
            latency.insert (i);
            EXPECT_EQ (r.callback, C::bypassLatency) << i;
        }
        if (r.callback == C::bypassLatency)
        {
            // Together with the check above this ties the flag and the callback in both
            // directions: a row has the latency flag exactly when it has the bypassLatency
            // callback. Changing one of them alone in the table fails here.
            EXPECT_NE (r.flags & 0x10, 0) << i;
        }
        if ((r.flags & 0x40) != 0)
            readOnly.insert (i);
        if ((r.flags & 0x80) != 0)
            hidden.insert (i);
        if ((r.flags & 0x08) != 0)
            owned.insert (i);
        if ((r.flags & 0x01) != 0)
            logarithmic.insert (i);
        if (r.callback == C::eqType)
            typeCallbacks.insert (i);
        // Collects every row whose version hint differs from 1, whatever the value; the value
        // itself is checked separately for the one row expected here.
        if (r.versionHint != 1)
            hint2.insert (i);
        EXPECT_EQ (r.flags & 0x22, 0) << i; // never pickup, never owns a display
        EXPECT_NE (r.display, D::none) << i;
    }
    EXPECT_EQ (latency, (std::set<int> { 1, 78, 87, 93, 102, 112, 115 }));
    EXPECT_EQ (readOnly, (std::set<int> { 67, 73 }));
    EXPECT_EQ (hidden, (std::set<int> { 71, 77 }));
    EXPECT_EQ (hint2, (std::set<int> { 122 }));
    EXPECT_EQ (Ov7Params::row (122).versionHint, 2);

    std::set<int> expectedOwned, expectedTypes, expectedLog;
    // The first run covers all twelve bands and both dynamics sections, enable switches included:
    // 6 + 12 * 6 + 2 * 15 = 108, so 107 is its last index. The five slots form the second run.
    for (int i = 6; i <= 107; ++i)
        expectedOwned.insert (i);
    for (int i = 116; i <= 120; ++i)
        expectedOwned.insert (i);
    // Only the ten parametric bands have the type callback. The types of the two filters are
    // read-only, and their rows carry no callback.
    for (int b = 0; b < 10; ++b)
        expectedTypes.insert (Ov7Params::eqBandParam (b, 1));
    for (int b = 0; b < 12; ++b)
        expectedLog.insert (Ov7Params::eqBandParam (b, 3));
    // The positions are ratio, attack, release and side-chain frequency. For the second section
    // they give 93 + 3, 6, 7 and 13, which is 96, 99, 100 and 106.
    for (int s = 0; s < 2; ++s)
        for (int k : { 3, 6, 7, 13 })
            expectedLog.insert (Ov7Params::firstGate + 15 * s + k);
    EXPECT_EQ (owned, expectedOwned);
    EXPECT_EQ (typeCallbacks, expectedTypes);
    EXPECT_EQ (logarithmic, expectedLog);
}

TEST (Ov7ParamTable, OutOfRangeIndexGivesRowZeroAndNamesTruncate)
{
    // The addresses are compared, so an index outside the table must yield the first row itself
    // and not a copy or an empty row. Both sides are tried: one below zero and the first index
    // past the end.
    EXPECT_EQ (&Ov7Params::row (-1), &Ov7Params::row (0));
    EXPECT_EQ (&Ov7Params::row (Ov7Params::numParams), &Ov7Params::row (0));

    // The full name at this index is "Comp SC EQ Width". Six bytes hold five characters and the
    // terminator, so the cut falls right after the space and the result is still a proper string.
    char small[6];
    Ov7Params::formatName (Ov7Params::row (Ov7Params::firstComp + 14), small, sizeof (small));
    EXPECT_STREQ (small, "Comp ");
}

//==============================================================================
std::string text (ParamDisp& d, float v, bool withUnit = true)
{
    // The buffer has the size the display itself names as its work size. The result is returned as
    // a string, so several texts can be compared without sharing a buffer.
    char buffer[ParamDisp::workSize];
    if (withUnit)
        d.valueToTextWithUnit (v, buffer, sizeof (buffer));
    else
        d.valueToText (v, buffer, sizeof (buffer));
    return buffer;
}

TEST (Ov7Displays, EnumeratedNamesClampToTheList)
{
    PD_knee knee;
    PD_look look;
    PD_dynMode dynMode;
    PD_scMode scMode;
    PD_offBypOn offBypOn;
    PD_eqType eqType;
    PD_eqScType eqScType;
    PD_eqMode eqMode;
    PD_slope slope;
    PD_tubeType tubeType;
    PD_upsamp upsamp;
    PD_route route;

    struct Case
    {
        ParamDisp* display;
        float value;
        const char* expected;
    };
    // Besides plain entries the list has values outside a display's range: 7 on the three-entry
    // knee gives the last name and -2 on the look-ahead gives the first. The route value 1.4 gives
    // entry 1, so a value that is not whole still finds a name.
    const std::vector<Case> cases = {
        { &knee, 0, "Soft" },       { &knee, 1, "Medium" },       { &knee, 2, "Hard" },
        { &knee, 7, "Hard" },       { &look, 0, "Off" },          { &look, 3, "5 msec" },
        { &look, 6, "50 msec" },    { &look, -2, "Off" },         { &dynMode, 1, "Cln RMS" },
        { &dynMode, 4, "VntWarm" }, { &scMode, 3, "Ext EQ" },     { &offBypOn, 1, "Byp" },
        { &offBypOn, 2, "On" },     { &eqType, 0, "Parametric" }, { &eqType, 4, "Vint HS" },
        { &eqType, 6, "Bandpass" }, { &eqScType, 0, "Lowpass" },  { &eqScType, 1, "Highpass" },
        { &eqScType, 3, "Notch" },  { &eqMode, 2, "Side" },       { &eqMode, 4, "Right" },
        { &slope, 0, "12 dB/o" },   { &slope, 4, "36 dB/o" },     { &slope, 8, "60 dB/o" },
        { &tubeType, 1, "12AX7" },  { &upsamp, 1, "2x" },         { &route, 0, "Gate" },
        { &route, 3, "Trans" },     { &route, 4, "Comp" },        { &route, 1.4f, "Tube" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*c.display, c.value), c.expected) << c.expected;

    EXPECT_TRUE (eqType.getOwnsNames());
    EXPECT_EQ (eqType.getCount(), 7);
    // The way back from text to value ignores case, since "comp" finds the entry "Comp" at 4. The
    // result is the position in the list and not the number in the text: "24 dB/o" gives 2.
    EXPECT_FLOAT_EQ (route.textToValue ("comp"), 4.0f);
    EXPECT_FLOAT_EQ (slope.textToValue ("24 dB/o"), 2.0f);
}

TEST (Ov7Displays, DriveShowsTenTimesTheValue)
{
    // The drive parameter runs from 0 to 10 but is shown as a percentage, so the display
    // multiplies by ten on the way out and divides on the way in. Text is accepted with or without
    // the unit: "50" gives 5 and "25 %" gives 2.5.
    PD_drive drive;
    EXPECT_EQ (text (drive, 0.7f, false), "7");
    EXPECT_EQ (text (drive, 0.7f), "7 %");
    EXPECT_EQ (text (drive, 10.0f), "100 %");
    EXPECT_FLOAT_EQ (drive.textToValue ("50"), 5.0f);
    EXPECT_FLOAT_EQ (drive.textToValue ("25 %"), 2.5f);
}

TEST (Ov7Tables, LookupsClampTheIndex)
{
    struct Case
    {
        int index;
        int design;
        const char* name;
    };
    // The design numbers do not follow the order of the list (index 0 gives 3, index 1 gives 10,
    // index 5 gives 4), so an index must go through the lookup and cannot stand for a design.
    // Index -1 acts like 0, and 9 acts like the last entry, 6.
    const std::vector<Case> eq = { { -1, 3, "Parametric" }, { 0, 3, "Parametric" }, { 1, 10, "Low Shelf" },
                                   { 2, 11, "High Shelf" }, { 3, 8, "Vint LS" },    { 4, 9, "Vint HS" },
                                   { 5, 4, "Notch" },       { 6, 5, "Bandpass" },   { 9, 5, "Bandpass" } };
    for (const auto& c : eq)
    {
        EXPECT_EQ (Ov7Tables::eqTypeFromIndex (c.index), c.design) << c.index;
        EXPECT_STREQ (Ov7Tables::eqTypeName (c.index), c.name) << c.index;
    }

    // The steps are uneven, so the index is not a time: index 3 means 5 ms and index 6 means 50
    // ms. The latency cases further down rely on these values.
    const int look[] = { 0, 1, 2, 5, 10, 20, 50 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (Ov7Tables::lookaheadMsFromIndex (i), look[i]);
    EXPECT_EQ (Ov7Tables::lookaheadMsFromIndex (-3), 0);
    EXPECT_EQ (Ov7Tables::lookaheadMsFromIndex (7), 50);

    // The knee gets narrower as the index rises: 12, 6 and 0 dB, in the same order as the names
    // Soft, Medium and Hard. An index outside the list takes the nearer end.
    EXPECT_FLOAT_EQ (Ov7Tables::kneeDbFromIndex (0), 12.0f);
    EXPECT_FLOAT_EQ (Ov7Tables::kneeDbFromIndex (1), 6.0f);
    EXPECT_FLOAT_EQ (Ov7Tables::kneeDbFromIndex (2), 0.0f);
    EXPECT_FLOAT_EQ (Ov7Tables::kneeDbFromIndex (-1), 12.0f);
    EXPECT_FLOAT_EQ (Ov7Tables::kneeDbFromIndex (5), 0.0f);

    EXPECT_STREQ (Ov7Tables::eqScTypeName (-1), "Lowpass");
    EXPECT_STREQ (Ov7Tables::eqScTypeName (2), "Bandpass");
    EXPECT_STREQ (Ov7Tables::eqScTypeName (4), "Notch");
}
} // namespace

//==============================================================================
// The container over a real graph.

#include "KvOv7C.h"
#include "Ov7Fx.h"
#include "TransientFx.h"
#include "TubeSatFx.h"

namespace
{
// The context is allocated with new and handed out as a bare pointer. It must go to a container
// that accepts it, which then owns it, or be deleted by the caller.
KvfxContext* makeContext (float rate, int numIn, int numOut, int numSc)
{
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    ctx->numIn = numIn;
    ctx->numOut = numOut;
    ctx->numSc = numSc;
    return ctx;
}

/** A container with its graph built; the container owns the context from then on. */
struct BuiltContainer
{
    KvOv7C c;

    // Input and output get the same channel count and there is no side-chain, which is a
    // combination the container accepts at the supported rates. The outcome is kept in built, so
    // that a test can stop before it touches a graph that does not exist.
    explicit BuiltContainer (float rate = 48000.0f, int channels = 2)
    {
        built = c.createEffect (makeContext (rate, channels, channels, 0));
    }

    // The pointer is dereferenced directly, so the index must name an existing parameter and the
    // graph must have been built.
    FxUIParam& p (int index) { return *c.getParam (index); }

    // Goes through the descriptor's setValue, so the limits and the read-only rule apply as they
    // do elsewhere: 2.0 on a width with the maximum 1.4142135 ends up as 1.4142135.
    void set (int index, float v) { p (index).setValue (v); }

    // Formats the default and not the value in force. For the high-pass type the two differ: this
    // gives "Lowpass", while currentText gives "Highpass".
    std::string defaultText (int index)
    {
        char buffer[FxUIParam::textSize];
        p (index).getValueTextWithUnit (p (index).getDefault(), buffer);
        return buffer;
    }

    std::string currentText (int index)
    {
        char buffer[FxUIParam::textSize];
        p (index).getCurrentTextWithUnit (buffer);
        return buffer;
    }

    // Declared with an initializer, which runs before the constructor's body. The body can
    // therefore store the result of createEffect without it being overwritten afterwards.
    bool built = false;
};

TEST (KvOv7C, AcceptsOnlyMatchingMonoOrStereoContextsUpTo192k)
{
    struct Case
    {
        float rate;
        int in, out, sc;
        bool accepted;
    };
    // Each rejected case breaks a single rule, so a failure points to that rule: a rate just above
    // 192 kHz, input and output counts that differ in either direction, three side-chain channels,
    // three main channels, or none at all.
    const std::vector<Case> cases = {
        { 44100.0f, 2, 2, 2, true },   { 192000.0f, 2, 2, 0, true }, { 48000.0f, 1, 1, 1, true },
        { 192001.0f, 2, 2, 0, false }, { 48000.0f, 1, 2, 0, false }, { 48000.0f, 2, 1, 0, false },
        { 48000.0f, 2, 2, 3, false },  { 48000.0f, 3, 3, 0, false }, { 48000.0f, 0, 0, 0, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.rate << " " << k.in << "/" << k.out << "/" << k.sc);
        KvOv7C c;
        KvfxContext* ctx = makeContext (k.rate, k.in, k.out, k.sc);
        // The question is asked before the build and must get the same answer as the build itself,
        // so a caller can rely on it without trying.
        EXPECT_EQ (c.isContextSupported (ctx), k.accepted);
        const bool built = c.createEffect (ctx);
        EXPECT_EQ (built, k.accepted);
        EXPECT_EQ (c.getEffect() != nullptr, k.accepted);
        if (built)
        {
            EXPECT_EQ (c.getContext(), ctx);
            EXPECT_EQ (c.getEffect()->getNumSc(), k.sc);
        }
        else
        {
            // A refused context stays with the caller and has to be freed here. After a successful
            // build the container frees it, and deleting it here as well would free it twice.
            delete ctx;
        }
    }
    // A container that was never given a context can already answer this, so the answer does not
    // depend on a graph.
    KvOv7C c;
    EXPECT_FALSE (c.hasFixedLatency());
}

/** The host parameter table as the channel strip documents it: name, range and default of
    the bound record, flags. Written out row by row, independent of Ov7ParamTable. The tube's
    two switches carry the latency flag (0x10): they change the latency by the upsampler's 63
    samples. Polarity's maximum is 2^channels - 1 (3 in stereo); "Tube Upsamp" has the range
    0..0 at the rates without upsampling. */
struct DocumentedRow
{
    const char* name;
    float min, max, def;
    int32_t flags;
};
// The position in this array is the parameter index. The size is fixed, so one row too many does
// not compile, while a forgotten row moves the later ones up and leaves the last entry zeroed. The
// values are those of a stereo graph below 176.4 kHz; the test adjusts the two maxima that depend
// on the channels or the rate.
const DocumentedRow documentedRows[Ov7Params::numParams] = {
    { "Bypass", 0, 1, 0, 0x04 },                  // 0
    { "Limiter Enable", 0, 1, 1, 0x14 },          // 1
    { "Output Gain", -24, 24, 0, 0x00 },          // 2
    { "EQ enable", 0, 1, 1, 0x04 },               // 3
    { "Pan", 0, 1, 0.5f, 0x00 },                  // 4
    { "Width", 0, 1, 0.5f, 0x00 },                // 5
    { "EQ1 Enable", 0, 2, 0, 0x0C },              // 6
    { "EQ1 Type", 0, 6, 0, 0x0C },                // 7
    { "EQ1 Mode", 0, 4, 0, 0x0C },                // 8
    { "EQ1 Freq", 20, 20000, 1000, 0x09 },        // 9
    { "EQ1 Width", 0.01f, 5, 1, 0x08 },           // 10
    { "EQ1 Gain", -24, 24, 0, 0x08 },             // 11
    { "EQ2 Enable", 0, 2, 0, 0x0C },              // 12
    { "EQ2 Type", 0, 6, 0, 0x0C },                // 13
    { "EQ2 Mode", 0, 4, 0, 0x0C },                // 14
    { "EQ2 Freq", 20, 20000, 1000, 0x09 },        // 15
    { "EQ2 Width", 0.01f, 5, 1, 0x08 },           // 16
    { "EQ2 Gain", -24, 24, 0, 0x08 },             // 17
    { "EQ3 Enable", 0, 2, 0, 0x0C },              // 18
    { "EQ3 Type", 0, 6, 0, 0x0C },                // 19
    { "EQ3 Mode", 0, 4, 0, 0x0C },                // 20
    { "EQ3 Freq", 20, 20000, 1000, 0x09 },        // 21
    { "EQ3 Width", 0.01f, 5, 1, 0x08 },           // 22
    { "EQ3 Gain", -24, 24, 0, 0x08 },             // 23
    { "EQ4 Enable", 0, 2, 0, 0x0C },              // 24
    { "EQ4 Type", 0, 6, 0, 0x0C },                // 25
    { "EQ4 Mode", 0, 4, 0, 0x0C },                // 26
    { "EQ4 Freq", 20, 20000, 1000, 0x09 },        // 27
    { "EQ4 Width", 0.01f, 5, 1, 0x08 },           // 28
    { "EQ4 Gain", -24, 24, 0, 0x08 },             // 29
    { "EQ5 Enable", 0, 2, 0, 0x0C },              // 30
    { "EQ5 Type", 0, 6, 0, 0x0C },                // 31
    { "EQ5 Mode", 0, 4, 0, 0x0C },                // 32
    { "EQ5 Freq", 20, 20000, 1000, 0x09 },        // 33
    { "EQ5 Width", 0.01f, 5, 1, 0x08 },           // 34
    { "EQ5 Gain", -24, 24, 0, 0x08 },             // 35
    { "EQ6 Enable", 0, 2, 0, 0x0C },              // 36
    { "EQ6 Type", 0, 6, 0, 0x0C },                // 37
    { "EQ6 Mode", 0, 4, 0, 0x0C },                // 38
    { "EQ6 Freq", 20, 20000, 1000, 0x09 },        // 39
    { "EQ6 Width", 0.01f, 5, 1, 0x08 },           // 40
    { "EQ6 Gain", -24, 24, 0, 0x08 },             // 41
    { "EQ7 Enable", 0, 2, 0, 0x0C },              // 42
    { "EQ7 Type", 0, 6, 0, 0x0C },                // 43
    { "EQ7 Mode", 0, 4, 0, 0x0C },                // 44
    { "EQ7 Freq", 20, 20000, 1000, 0x09 },        // 45
    { "EQ7 Width", 0.01f, 5, 1, 0x08 },           // 46
    { "EQ7 Gain", -24, 24, 0, 0x08 },             // 47
    { "EQ8 Enable", 0, 2, 0, 0x0C },              // 48
    { "EQ8 Type", 0, 6, 0, 0x0C },                // 49
    { "EQ8 Mode", 0, 4, 0, 0x0C },                // 50
    { "EQ8 Freq", 20, 20000, 1000, 0x09 },        // 51
    { "EQ8 Width", 0.01f, 5, 1, 0x08 },           // 52
    { "EQ8 Gain", -24, 24, 0, 0x08 },             // 53
    { "EQ9 Enable", 0, 2, 0, 0x0C },              // 54
    { "EQ9 Type", 0, 6, 0, 0x0C },                // 55
    { "EQ9 Mode", 0, 4, 0, 0x0C },                // 56
    { "EQ9 Freq", 20, 20000, 1000, 0x09 },        // 57
    { "EQ9 Width", 0.01f, 5, 1, 0x08 },           // 58
    { "EQ9 Gain", -24, 24, 0, 0x08 },             // 59
    { "EQ10 Enable", 0, 2, 0, 0x0C },             // 60
    { "EQ10 Type", 0, 6, 0, 0x0C },               // 61
    { "EQ10 Mode", 0, 4, 0, 0x0C },               // 62
    { "EQ10 Freq", 20, 20000, 1000, 0x09 },       // 63
    { "EQ10 Width", 0.01f, 5, 1, 0x08 },          // 64
    { "EQ10 Gain", -24, 24, 0, 0x08 },            // 65
    { "HPF Enable", 0, 2, 0, 0x0C },              // 66
    { "HPF Type", 0, 3, 0, 0x4C },                // 67
    { "HPF Mode", 0, 4, 0, 0x0C },                // 68
    { "HPF Freq", 20, 20000, 1000, 0x09 },        // 69
    { "HPF Slope", 0, 8, 4, 0x08 },               // 70
    { "HPF Gain", -24, 24, 0, 0x88 },             // 71
    { "LPF Enable", 0, 2, 0, 0x0C },              // 72
    { "LPF Type", 0, 3, 0, 0x4C },                // 73
    { "LPF Mode", 0, 4, 0, 0x0C },                // 74
    { "LPF Freq", 20, 20000, 1000, 0x09 },        // 75
    { "LPF Slope", 0, 8, 4, 0x08 },               // 76
    { "LPF Gain", -24, 24, 0, 0x88 },             // 77
    { "Gate Enable", 0, 1, 1, 0x1C },             // 78
    { "Gate Knee", 0, 2, 0, 0x0C },               // 79
    { "Gate Thresh", -72, 0, -30, 0x08 },         // 80
    { "Gate Ratio", 1, 50, 2.5f, 0x09 },          // 81
    { "Gate Gain", -24, 24, 0, 0x08 },            // 82
    { "Gate Mix", 0, 1, 1, 0x08 },                // 83
    { "Gate Attack", 0.1f, 1000, 2, 0x09 },       // 84
    { "Gate Release", 1, 2000, 5, 0x09 },         // 85
    { "Gate Mode", 0, 1, 0, 0x0C },               // 86
    { "Gate Look", 0, 6, 0, 0x1C },               // 87
    { "Gate SC Mode", 0, 3, 0, 0x0C },            // 88
    { "Gate SC Mon", 0, 1, 0, 0x0C },             // 89
    { "Gate SC EQ Type", 0, 3, 2, 0x0C },         // 90
    { "Gate SC EQ Freq", 20, 20000, 1000, 0x09 }, // 91
    { "Gate SC EQ Width", 0, 5, 1, 0x08 },        // 92
    { "Comp Enable", 0, 1, 1, 0x1C },             // 93
    { "Comp Knee", 0, 2, 0, 0x0C },               // 94
    { "Comp Thresh", -72, 0, -30, 0x08 },         // 95
    { "Comp Ratio", 1, 50, 2.5f, 0x09 },          // 96
    { "Comp Gain", -24, 24, 0, 0x08 },            // 97
    { "Comp Mix", 0, 1, 1, 0x08 },                // 98
    { "Comp Attack", 0.1f, 1000, 2, 0x09 },       // 99
    { "Comp Release", 1, 2000, 5, 0x09 },         // 100
    { "Comp Mode", 0, 4, 0, 0x0C },               // 101
    { "Comp Look", 0, 6, 0, 0x1C },               // 102
    { "Comp SC Mode", 0, 3, 0, 0x0C },            // 103
    { "Comp SC Mon", 0, 1, 0, 0x0C },             // 104
    { "Comp SC EQ Type", 0, 3, 2, 0x0C },         // 105
    { "Comp SC EQ Freq", 20, 20000, 1000, 0x09 }, // 106
    { "Comp SC EQ Width", 0, 5, 1, 0x08 },        // 107
    { "Trans Enable", 0, 1, 1, 0x04 },            // 108
    { "Trans Att", -36, 36, 0, 0x00 },            // 109
    { "Trans Sus", -36, 36, 0, 0x00 },            // 110
    { "Trans Mix", 0, 1, 1, 0x00 },               // 111
    { "Tube Enable", 0, 1, 1, 0x14 },             // 112
    { "Tube Drive", 0, 10, 5, 0x00 },             // 113
    { "Tube Type", 0, 1, 0, 0x04 },               // 114
    { "Tube Upsamp", 0, 1, 0, 0x14 },             // 115
    { "Slot 1", 0, 4, 0, 0x0C },                  // 116
    { "Slot 2", 0, 4, 1, 0x0C },                  // 117
    { "Slot 3", 0, 4, 2, 0x0C },                  // 118
    { "Slot 4", 0, 4, 3, 0x0C },                  // 119
    { "Slot 5", 0, 4, 4, 0x0C },                  // 120
    { "Polarity", 0, 3, 0, 0x04 },                // 121
    { "Limiter Ceiling", -12, 0, -0.1f, 0x00 },   // 122
};

TEST (KvOv7C, BindsEveryDescriptorAtEveryRate)
{
    // Four rates times two channel counts give eight separate graphs. The names, flags and
    // defaults must be the same in all of them, so presets and automation keep their meaning when
    // the host changes its setup.
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " ch");
            BuiltContainer b (rate, channels);
            ASSERT_TRUE (b.built);
            ASSERT_EQ (b.c.getNumParams(), Ov7Params::numParams);
            for (int i = 0; i < Ov7Params::numParams; ++i)
            {
                SCOPED_TRACE (i);
                const Ov7ParamRow& row = Ov7Params::row (i);
                FxUIParam& d = b.p (i);
                const DocumentedRow& doc = documentedRows[i];
                EXPECT_EQ (std::string (d.getName()), doc.name);
                EXPECT_EQ (d.flags, doc.flags);
                EXPECT_FLOAT_EQ (d.getMin(), doc.min);
                float max = doc.max;
                // Each channel has one bit, so the largest value has all bits set: (1 << 1) - 1 =
                // 1 in mono and (1 << 2) - 1 = 3 in stereo.
                if (i == Ov7Params::polarity)
                    max = (float) ((1 << channels) - 1);
                // Of the rates tried only 192 kHz is above the limit. The row stays in the table
                // with the range 0..0, because removing it would shift the indices of the
                // parameters behind it.
                if (i == Ov7Params::tubeUpsamp && rate >= 176400.0f)
                    max = 0.0f;
                EXPECT_FLOAT_EQ (d.getMax(), max);
                EXPECT_FLOAT_EQ (d.getDefault(), doc.def);
                // every value starts at its default, except the high-pass's fixed type
                EXPECT_FLOAT_EQ (d.getValue(), i == Ov7Params::eqBandParam (Ov7Params::hpfBand, 1) ? 1.0f : doc.def);
                EXPECT_EQ (std::string (d.getName()), hostName (i));
                // Compares pointers: rows with the same display kind share the one instance the
                // container holds, instead of each having its own.
                EXPECT_EQ (d.getDisplay(), b.c.getDisplay (row.display));
                EXPECT_EQ (d.flags, row.flags);
                EXPECT_EQ (d.getVersionHint(), i == Ov7Params::limiterCeiling ? 2 : 1);
                // Stops the test when a row found no record in the graph, since the lines below
                // read through this pointer.
                ASSERT_NE (d.fxParam, nullptr);
                // These comparisons are exact, unlike the tolerant ones above, because the
                // descriptor must report the record's own numbers and not a converted or rounded
                // copy.
                EXPECT_EQ (d.getMin(), d.fxParam->getMin());
                EXPECT_EQ (d.getMax(), d.fxParam->getMax());
                EXPECT_EQ (d.getDefault(), d.fxParam->getDefault());
                EXPECT_EQ (d.getValue(), d.fxParam->getValue());
                // a shared display, so its text is the display's own for the default
                char viaDescriptor[FxUIParam::textSize], viaDisplay[ParamDisp::workSize];
                d.getValueTextWithUnit (d.getDefault(), viaDescriptor);
                d.getDisplay()->valueToTextWithUnit (d.getDefault(), viaDisplay, sizeof (viaDisplay));
                EXPECT_STREQ (viaDescriptor, viaDisplay);
            }
            // the five slots share one name in the graph: each must reach its own record
            std::set<const FxParam*> slots;
            for (int s = 0; s < Ov7Params::numSlots; ++s)
            {
                slots.insert (b.p (Ov7Params::firstSlot + s).fxParam);
                // The default of each slot is its own number, so the default order of the
                // processors is that of the route names: Gate, Tube, EQ, Trans, Comp.
                EXPECT_EQ (b.p (Ov7Params::firstSlot + s).getDefault(), (float) s);
            }
            EXPECT_EQ (slots.size(), 5u);
            EXPECT_EQ (b.p (Ov7Params::polarity).getMax(), (float) ((1 << channels) - 1));
            // The tube's rows reach the tube itself; upsampling exists only below 176.4 kHz.
            EXPECT_EQ (b.p (113).fxParam, b.c.getGraph()->getTube()->findParam ("drive"));
            EXPECT_EQ (b.p (114).fxParam, b.c.getGraph()->getTube()->findParam ("tube"));
            EXPECT_EQ (b.p (115).fxParam, b.c.getGraph()->getTube()->findParam ("upsample"));
            // Both a wrong binding and a wrong range would show here: the pointer above proves
            // that the row reaches the tube, and this proves that the tube was built for the rate
            // in use.
            EXPECT_EQ (b.p (115).getMax(), rate < 176400.0f ? 1.0f : 0.0f);
        }
}

TEST (KvOv7C, RangesAndDefaultTextsOfTheGraph)
{
    BuiltContainer b;
    ASSERT_TRUE (b.built);
    struct Case
    {
        int index;
        float min, max, def;
        const char* defaultText;
    };
    // The same number can read differently depending on the display: a ratio of 2.5 is "1:2.5" on
    // the gate and "2.5:1" on the compressor. Attack keeps one decimal while release shows whole
    // milliseconds, and a mix of 1 is shown as 100 percent.
    const std::vector<Case> cases = {
        { 0, 0, 1, 0, "Off" },
        { 1, 0, 1, 1, "On" },
        { 2, -24, 24, 0, "0.0 dB" },
        { 4, 0, 1, 0.5f, "mid" },
        { 5, 0, 1, 0.5f, "stereo" },
        { 6, 0, 2, 0, "Off" },
        { 7, 0, 6, 0, "Parametric" },
        { 8, 0, 4, 0, "Linked" },
        { 9, 20, 20000, 1000, "1.00 kHz" },
        { 10, 0.01f, 5, 1, "1.00 oct" },
        { 11, -24, 24, 0, "0.0 dB" },
        { 67, 0, 3, 0, "Lowpass" },
        { 70, 0, 8, 4, "36 dB/o" },
        { 76, 0, 8, 4, "36 dB/o" },
        { 79, 0, 2, 0, "Soft" },
        { 80, -72, 0, -30, "-30.0 dB" },
        { 81, 1, 50, 2.5f, "1:2.5" },
        { 96, 1, 50, 2.5f, "2.5:1" },
        { 83, 0, 1, 1, "100 %" },
        { 84, 0.1f, 1000, 2, "2.0 ms" },
        { 85, 1, 2000, 5, "5 ms" },
        { 86, 0, 1, 0, "Clean" },
        { 101, 0, 4, 0, "Clean" },
        { 87, 0, 6, 0, "Off" },
        { 90, 0, 3, 2, "Bandpass" },
        { 91, 20, 20000, 1000, "1.00 kHz" },
        { 109, -36, 36, 0, "0.0 dB" },
        { 111, 0, 1, 1, "100 %" },
        { 118, 0, 4, 2, "EQ" },
        { 122, -12, 0, -0.1f, "-0.1 dB" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.index);
        EXPECT_FLOAT_EQ (b.p (k.index).getMin(), k.min);
        EXPECT_FLOAT_EQ (b.p (k.index).getMax(), k.max);
        EXPECT_FLOAT_EQ (b.p (k.index).getDefault(), k.def);
        EXPECT_EQ (b.defaultText (k.index), k.defaultText);
    }
    EXPECT_EQ (b.currentText (67), "Highpass"); // the HPF's type starts at 1
}

TEST (KvOv7C, LatencyFollowsTheDescriptors)
{
    struct Case
    {
        float rate;
        float gateOn, gateLook, compOn, compLook, limiterOn, tubeOn, upsamp;
        int expected;
    };
    // The parts add up in samples. For the sixth case both look-aheads have index 3, so 5 ms or
    // 240 samples each, the limiter adds 144 and the upsampler 63: 240 + 240 + 144 + 63 = 687. A
    // look-ahead counts only while its section is on, so the first case gives 0 despite two
    // settings of 50 ms.
    const std::vector<Case> cases = {
        { 48000.0f, 0, 6, 0, 6, 0, 1, 0, 0 },
        { 44100.0f, 0, 0, 0, 0, 1, 0, 0, 132 },
        { 88200.0f, 0, 0, 0, 0, 1, 0, 0, 264 }, // the limiter's two whole 1.5 ms blocks, not 3 ms rounded
        { 48000.0f, 1, 6, 0, 0, 0, 0, 0, 2400 },
        { 48000.0f, 0, 6, 1, 1, 0, 0, 0, 48 },
        { 48000.0f, 1, 3, 1, 3, 1, 1, 1, 687 },
        { 48000.0f, 0, 0, 0, 0, 0, 0, 1, 0 }, // upsampling counts only with the tube on
        { 48000.0f, 0, 0, 0, 0, 0, 1, 1, 63 },
        { 192000.0f, 0, 0, 0, 0, 0, 1, 1, 0 },      // no upsampling to switch on at 192 kHz
        { 44100.0f, 1, 1, 1, 2, 0, 0, 0, 44 + 88 }, // 44.1 and 88.2 round separately
        { 96000.0f, 1, 5, 1, 4, 1, 0, 0, 1920 + 960 + 288 },
        { 192000.0f, 1, 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.rate << " expected " << k.expected);
        BuiltContainer b (k.rate);
        ASSERT_TRUE (b.built);
        // All seven parameters are set in every case. The gate, the compressor, the limiter and
        // the tube are on by default, so a switch left alone could add latency that the case does
        // not expect; the limiter alone adds 144 samples at 48 kHz.
        b.set (Ov7Params::gateEnable, k.gateOn);
        b.set (Ov7Params::gateLook, k.gateLook);
        b.set (Ov7Params::compEnable, k.compOn);
        b.set (Ov7Params::compLook, k.compLook);
        b.set (Ov7Params::limiterEnable, k.limiterOn);
        b.set (Ov7Params::tubeEnable, k.tubeOn);
        b.set (Ov7Params::tubeUpsamp, k.upsamp);
        // No block is processed before this, so the latency must follow the parameter values at
        // once and cannot wait for the audio to run.
        EXPECT_EQ (b.c.getLatency(), k.expected);
    }
}

TEST (KvOv7C, BandTypeRetunesItsWidth)
{
    BuiltContainer b;
    ASSERT_TRUE (b.built);
    // The type is at 6 + 6 * 3 + 1 = 25 and the width at 28. The type's callback has to reach the
    // width of its own band, three rows further on.
    const int type = Ov7Params::eqBandParam (3, 1);
    const int width = Ov7Params::eqWidthOf (3);
    ParamDisp* q = b.c.getDisplay (Ov7Disp::q);
    ParamDisp* octaves = b.c.getDisplay (Ov7Disp::octaves);

    // A shelf type turns the width into a Q: the row keeps its index and name but gets another
    // display, range and default. For the vintage shelf the range goes from 1 / sqrt 2 to sqrt 2,
    // with the lower end as the default.
    b.set (type, 4); // "Vint HS"
    EXPECT_EQ (b.p (width).getDisplay(), q);
    EXPECT_FLOAT_EQ (b.p (width).getMin(), 0.70710677f);
    EXPECT_FLOAT_EQ (b.p (width).getMax(), 1.4142135f);
    EXPECT_FLOAT_EQ (b.p (width).getDefault(), 0.70710677f);
    b.set (width, 0.70710677f);
    EXPECT_EQ (b.currentText (width), "0.707 Q");
    // Above the new maximum, so it shows that the narrowed range is really enforced and not just
    // reported.
    b.set (width, 2.0f);
    EXPECT_FLOAT_EQ (b.p (width).getValue(), 1.4142135f);

    b.set (type, 2); // "High Shelf"
    EXPECT_EQ (b.p (width).getDisplay(), q);
    EXPECT_FLOAT_EQ (b.p (width).getMin(), 0.5f);
    EXPECT_FLOAT_EQ (b.p (width).getMax(), 5.0f);

    // Going back restores the octave display, range and default, but not the value. The number
    // 1.4142135 set under the shelf lies within 0.01 to 5 and is kept as it is, so it now reads
    // "1.41 oct"; there is no conversion between Q and octaves.
    b.set (type, 0); // "Parametric"
    EXPECT_EQ (b.p (width).getDisplay(), octaves);
    EXPECT_FLOAT_EQ (b.p (width).getMin(), 0.01f);
    EXPECT_FLOAT_EQ (b.p (width).getDefault(), 1.0f);
    EXPECT_EQ (b.currentText (width), "1.41 oct");

    // only this band's width moved
    EXPECT_EQ (b.p (Ov7Params::eqWidthOf (2)).getDisplay(), octaves);
    EXPECT_EQ (b.p (Ov7Params::eqWidthOf (4)).getDisplay(), octaves);

    for (int band : { Ov7Params::hpfBand, Ov7Params::lpfBand })
    {
        FxUIParam& t = b.p (Ov7Params::eqBandParam (band, 1));
        const float before = t.getValue();
        // The new value must differ from the present one, or a refusal could not be told from a
        // success. The high-pass stands at 1 and is offered 0, the low-pass stands at 0 and is
        // offered 3.
        t.setValue (before == 0.0f ? 3.0f : 0.0f);
        EXPECT_EQ (t.getValue(), before) << band;
        // A refused value must not be left waiting either, or it could still take effect later
        // although getValue looked right at this moment.
        EXPECT_FALSE (t.fxParam->isPending()) << band;
    }
}

TEST (KvOv7C, EventSourcesAndDelays)
{
    // At 44.1 kHz the delays are not whole: 6 ms is 264.6 samples and 5 ms is 220.5, and the cast
    // cuts them to 264 and 220. At 48 kHz they are exactly 288 and 240, so only the first rate
    // shows how the fraction is treated.
    for (float rate : { 44100.0f, 48000.0f })
    {
        BuiltContainer b (rate);
        ASSERT_TRUE (b.built);
        DynEvent events[8];
        // The sources are numbered 0 to 2. A number on either side of that range yields no events
        // and no delay, so a caller can probe for sources without a separate count.
        EXPECT_EQ (b.c.readEvents (3, events, 8), 0);
        EXPECT_EQ (b.c.readEvents (-1, events, 8), 0);
        EXPECT_EQ (b.c.getEventDelay (3), 0);
        // the clean engine runs by default
        EXPECT_EQ (b.c.getEventDelay (0), (int) (6.0f * rate / 1000.0f));
        EXPECT_EQ (b.c.getEventDelay (1), (int) (6.0f * rate / 1000.0f));
        EXPECT_EQ (b.c.getEventDelay (2), (int) (5.0f * rate / 1000.0f));
        KvfxEventI& events2 = b.c;
        // A maximum of 0 is a valid request and returns 0. The call goes through the interface,
        // the way a caller sees it that does not know the container's class.
        EXPECT_EQ (events2.readEvents (2, events, 0), 0);
    }
}

TEST (KvOv7C, RebuildsForANewContextAndProcesses)
{
    BuiltContainer b (44100.0f, 2);
    ASSERT_TRUE (b.built);
    // Rate, channel count and side-chain all change at once. The container takes over the new
    // context, and every descriptor must be bound again to the records of the new graph, which the
    // checks below read through the same indices.
    ASSERT_TRUE (b.c.recreateEffect (makeContext (96000.0f, 1, 1, 1)));
    EXPECT_EQ (b.c.getEffect()->getSampleRate(), 96000.0f);
    EXPECT_EQ (hostName (116), b.p (116).getName());
    EXPECT_EQ (b.p (Ov7Params::limiterEnable).getValue(), 1.0f);
    // After the rebuild the defaults apply again: both look-aheads and the upsampling are off, so
    // the limiter alone remains. At 96 kHz its two blocks of 1.5 ms are 144 samples each, 288
    // together.
    EXPECT_EQ (b.c.getLatency(), 288);

    // One main input and one side-chain input: the input list holds both.
    std::vector<float> in (512, 0.25f), key (512, 0.0f), out (512, 0.0f);
    // The order matters: main inputs come first and the side-chain follows. With one of each, the
    // key signal is at position 1.
    float* inPtr[2] = { in.data(), key.data() };
    float* outPtr[1] = { out.data() };
    b.c.process (inPtr, outPtr, 512);
    // An empty block must be accepted as well. It comes after a real one, so it also must not take
    // away the meter values that are read below.
    b.c.process (inPtr, outPtr, 0);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));

    float peak = 1, left = 1, right = 1, gain = 1;
    EXPECT_TRUE (b.c.readLimiterMeters (peak, left, right, gain));
    // There is just one channel in this context, and its level is reported on both sides.
    EXPECT_EQ (left, right);
    EXPECT_FALSE (b.c.readLimiterMeters (peak, left, right, gain)); // nothing new since
}

/** Feeds the container a stereo block run in pieces of `block` samples. */
void feed (KvOv7C& c, const std::vector<float>& left, const std::vector<float>& right, int block = 480)
{
    std::vector<float> outL (left.size()), outR (right.size());
    for (size_t at = 0; at < left.size(); at += (size_t) block)
    {
        // The last piece may be shorter: 500 samples in blocks of 480 run as 480 and then 20. This
        // keeps the reads and writes inside the vectors.
        const auto n = (uint64_t) std::min ((size_t) block, left.size() - at);
        // process takes pointers to non-const samples, so the const is removed here. Callers may
        // pass one vector for both sides, in which case the two input pointers are equal.
        float* in[2] = { const_cast<float*> (left.data() + at), const_cast<float*> (right.data() + at) };
        float* out[2] = { outL.data() + at, outR.data() + at };
        c.process (in, out, n);
    }
}

// The offset moves the start of the tone, so a later call can continue an earlier one without a
// jump in phase: a piece with offset 24000 begins where a piece of 24000 samples ended.
std::vector<float> sine (int n, float peak, float hz = 1000.0f, float rate = 48000.0f, int offset = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = peak * (float) std::sin (2.0 * M_PI * hz * (i + offset) / rate);
    return x;
}

TEST (KvOv7C, EachMeterReadWritesOnlyWhatIsNew)
{
    BuiltContainer b;
    ASSERT_TRUE (b.built);
    // A 1 kHz sine of peak -20 dB: RMS 20 log10 (0.1 / sqrt 2) = -23.01 dB; 30 ms segments
    // hold whole periods, so the windowed RMS is exact.
    feed (b.c, sine (24000, 0.1f), sine (24000, 0.1f));

    using Read = bool (KvOv7C::*) (float&, float&);
    struct Case
    {
        const char* name;
        Read read;
        bool isPeak;
        float expectedDb; // NAN: output side, only checked to be a level
    };
    // Pointers to member functions let one loop put the four readers through the same sequence.
    // The input levels are known in advance, while the output has passed the processors at their
    // default settings and is only checked for plausibility.
    const std::vector<Case> reads = {
        { "in peak", &KvOv7C::readInPeak, true, -20.0f },
        { "in rms", &KvOv7C::readInRms, false, -23.0103f },
        { "out peak", &KvOv7C::readOutPeak, true, NAN },
        { "out rms", &KvOv7C::readOutRms, false, NAN },
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE (r.name);
        // 99 dB cannot come from these signals, so it marks an output that was not written.
        float left = 99.0f, right = 99.0f;
        ASSERT_TRUE ((b.c.*r.read) (left, right));
        // NAN needs isnan, because a comparison with NAN by == is false even for NAN itself.
        if (! std::isnan (r.expectedDb))
        {
            EXPECT_NEAR (left, r.expectedDb, 0.01f);
            EXPECT_NEAR (right, r.expectedDb, 0.01f);
        }
        // Rules out both the marker of 99 and a floor value for silence, so the reader must have
        // delivered a real level.
        EXPECT_LT (left, 0.0f);
        EXPECT_GT (left, -100.0f);
        // Nothing new since: false, and the outputs keep what the caller had.
        left = right = 99.0f;
        EXPECT_FALSE ((b.c.*r.read) (left, right));
        EXPECT_EQ (left, 99.0f);
        EXPECT_EQ (right, 99.0f);
    }

    // 64 samples later the peaks have something new, the RMS windows not (a 30 ms segment
    // has not closed): the combined reads leave the RMS outputs alone.
    feed (b.c, sine (64, 0.1f, 1000.0f, 48000.0f, 24000), sine (64, 0.1f, 1000.0f, 48000.0f, 24000));
    // At 48 kHz a 30 ms segment has 1440 samples. The first 24000 samples fill 16 of them and
    // leave 960 over; with the 64 new ones that makes 1024, so the next segment is still open on
    // both sides of the chain.
    for (bool input : { true, false })
    {
        SCOPED_TRACE (input ? "input" : "output");
        float pl = 99.0f, pr = 99.0f, rl = 99.0f, rr = 99.0f;
        // A combined read returns true as soon as one of its parts is new. The result therefore
        // does not say that all four outputs were written, and a caller has to keep its old RMS
        // values.
        EXPECT_TRUE (input ? b.c.readInMeters (pl, pr, rl, rr) : b.c.readOutMeters (pl, pr, rl, rr));
        EXPECT_LT (pl, 0.0f);
        EXPECT_LT (pr, 0.0f);
        EXPECT_EQ (rl, 99.0f);
        EXPECT_EQ (rr, 99.0f);
        EXPECT_FALSE (input ? b.c.readInMeters (pl, pr, rl, rr) : b.c.readOutMeters (pl, pr, rl, rr));
    }
}

TEST (KvOv7C, MonoMetersGiveTheOneChannelOnBothSides)
{
    BuiltContainer b (48000.0f, 1);
    ASSERT_TRUE (b.built);
    const auto x = sine (24000, 0.5f);
    std::vector<float> out (x.size());
    float* in[1] = { const_cast<float*> (x.data()) };
    float* outs[1] = { out.data() };
    b.c.process (in, outs, x.size());
    float left = 0.0f, right = 0.0f;
    ASSERT_TRUE (b.c.readInPeak (left, right));
    EXPECT_NEAR (left, 20.0f * std::log10 (0.5f), 0.01f);
    // An exact comparison, since the right side must be the same reading and not a second
    // measurement. The level of a peak of 0.5 is about -6.02 dB.
    EXPECT_EQ (right, left);
}

TEST (KvOv7C, TransientGainsAndEventsKeepEveryValue)
{
    BuiltContainer b;
    ASSERT_TRUE (b.built);
    b.set (109, 12.0f); // "Trans Att"
    b.set (110, -6.0f); // "Trans Sus"

    float attack = 99.0f, sustain = 99.0f;
    EXPECT_FALSE (b.c.readTransientGains (attack, sustain)); // no block processed yet
    EXPECT_EQ (attack, 99.0f);

    // Silence, then a loud burst: an attack the fast envelope follows at once; then a quiet
    // tone, under the slowly falling slow envelope (sustain region).
    std::vector<float> x (24000, 0.0f);
    // With the silence in front the input has three parts: 200 ms of nothing, 100 ms at a peak of
    // 0.5 and 200 ms at 0.05. The step down is 20 dB, enough for the fast envelope to fall below
    // the slow one.
    const auto burst = sine (4800, 0.5f, 440.0f);
    const auto quiet = sine (9600, 0.05f, 440.0f);
    std::copy (burst.begin(), burst.end(), x.begin() + 9600);
    std::copy (quiet.begin(), quiet.end(), x.begin() + 14400);
    feed (b.c, x, x);

    ASSERT_TRUE (b.c.readTransientGains (attack, sustain));
    EXPECT_GT (attack, 1.0f); // the burst's onset was raised
    // The bound comes to 24 dB, twice the gain set above, so the reported gain may exceed the
    // parameter's value but not without limit.
    EXPECT_LE (attack, 12.0f * 60.0f / 30.0f);
    EXPECT_LT (sustain, 0.0f); // its tail lowered
    float a2 = 99.0f, s2 = 99.0f;
    EXPECT_FALSE (b.c.readTransientGains (a2, s2));
    EXPECT_EQ (a2, 99.0f);
    EXPECT_EQ (s2, 99.0f);

    // At most 40 events wait (the newest); a maximum of 7 takes exactly 7, oldest first.
    KvfxEvent events[64];
    KvfxEventI& source = b.c;
    // Asking for fewer events than are waiting must not lose the others. The second read asks for
    // 57 more, the space left in the array, and gets the remaining 33.
    const int first = source.readEventValues (2, events, 7);
    ASSERT_EQ (first, 7);
    const int rest = source.readEventValues (2, events + 7, 57);
    EXPECT_EQ (first + rest, 40);
    float smallestSustain = 0.0f;
    for (int i = 0; i < first + rest; ++i)
    {
        SCOPED_TRACE (i);
        const KvfxEvent& e = events[i];
        ASSERT_EQ (e.numValues, 5);
        if (i > 0)
        {
            // The counts must rise across the border between the two reads as well, which proves
            // that the second read goes on where the first one stopped.
            EXPECT_GT (e.sampleCount, events[i - 1].sampleCount);
        }
        // factor and dB of the input peak agree; the sum is the sum
        if (e.values[1] > -200.0f)
        {
            // Events at the floor of -200 dB are left out, because the logarithm of a factor of 0
            // is not finite. For the quiet tone's peak of 0.05 both sides are about -26.02 dB.
            EXPECT_NEAR (20.0f * std::log10 (e.values[0]), e.values[1], 1e-3f);
        }
        EXPECT_FLOAT_EQ (e.values[4], e.values[2] + e.values[3]);
        smallestSustain = std::min (smallestSustain, e.values[3]);
    }
    EXPECT_EQ (source.readEventValues (2, events, 64), 0);
    // The 40 newest events cover the last 200 ms: the quiet tail, where the sustain gain works.
    EXPECT_LT (smallestSustain, 0.0f);

    // A reset shows first as a reset event with the values 0, -200, 0, 0, 0.
    b.c.reset();
    // The events are read only after new audio has run, so the reset event and the ordinary ones
    // after it arrive in one read.
    feed (b.c, burst, burst);
    TransientEvent raw[8];
    const int n = b.c.readTransientEvents (raw, 8);
    // At least two events are needed, so that something follows the reset event. The check is an
    // assertion because raw[0] is read next and must have been filled.
    ASSERT_GE (n, 2);
    const float resetValues[5] = { 0.0f, -200.0f, 0.0f, 0.0f, 0.0f };
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ (raw[0].values[v], resetValues[v]) << v;
    // Accepts the flag on any of the events read, while the values above are demanded of the first
    // one.
    bool sawResetFlag = false;
    for (int i = 0; i < n; ++i)
        sawResetFlag = sawResetFlag || raw[i].isReset;
    EXPECT_TRUE (sawResetFlag);

    // The dynamics sources keep their two values through the wide read.
    feed (b.c, burst, burst);
    // The wide event type has room for five values, but these events fill two, so a reader has to
    // go by numValues and not by the size of the array. The assertion above the loop makes sure
    // that there is at least one event to check.
    const int dyn = source.readEventValues (1, events, 64);
    ASSERT_GT (dyn, 0);
    for (int i = 0; i < dyn; ++i)
        EXPECT_EQ (events[i].numValues, 2);
}
} // namespace
