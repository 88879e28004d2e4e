// The main panel as the editor side of the three EQ views: gestures around band drags, band
// handle images and colours, which parameters belong to which view, the analysers' source and
// the display settings, read from the preferences at every call.

#include "KvOv7C.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

// Picks a run of consecutive parameters for one drag. For an EQ band it is the three from offset
// 3, the ones applyEqMatch fills with frequency, width and gain. Types 2 and 3 ignore the band and
// take 91-92 and 106-107. An unknown type or an out-of-range EQ band returns before an open
// gesture is touched.
void Ov7EditComp::beginBandGesture (int type, int band)
{
    int first = -1, count = 0;
    if (type == 1 && band >= 0 && band < Ov7Params::numEqBands)
        first = Ov7Params::eqBandParam (band, 3), count = 3;
    else if (type == 2)
        first = 91, count = 2;
    else if (type == 3)
        first = 106, count = 2;
    if (first < 0)
        return;
    // The open gesture has to end before parameters are added, or the new ones would join the old
    // set.
    if (strip.isGestureOpen())
        strip.endGestures();
    for (int i = 0; i < count; ++i)
        strip.addGestureParam (first + i);
    strip.beginGestures();
}

// Moves several EQ bands as one gesture, with offsets 3 to 5 of each. Indices out of range are
// skipped. The other types have a single handle, so their list is ignored.
void Ov7EditComp::beginBandsGesture (int type, juce::Array<int> bands)
{
    if (type != 1)
    {
        beginBandGesture (type, 0);
        return;
    }
    if (strip.isGestureOpen())
        strip.endGestures();
    for (int b : bands)
        if (b >= 0 && b < Ov7Params::numEqBands)
            for (int k = 3; k <= 5; ++k)
                strip.addGestureParam (Ov7Params::eqBandParam (b, k));
    strip.beginGestures();
}

// The check lets this be called after a begin that was refused and so opened nothing.
void Ov7EditComp::endBandGesture()
{
    if (strip.isGestureOpen())
        strip.endGestures();
}

KvImageStrip* Ov7EditComp::getBandHandleStrip (int type, int band)
{
    using namespace Ov7Layout;
    switch (type)
    {
        case 1:
            return band >= 0 && band < Ov7Params::numEqBands ? owner.getImageStrip (stripFirstBandDot + band) : nullptr;
        // Types 2 and 3 have no band of their own to count from, so each borrows a fixed dot
        // image, whatever band is passed.
        case 2:
            return owner.getImageStrip (stripFirstBandDot + 2);
        case 3:
            return owner.getImageStrip (stripFirstBandDot + 4);
        default:
            return nullptr;
    }
}

KvImageStrip* Ov7EditComp::getRouteBadgeStrip (int, int route)
{
    if (route < 1 || route > 4)
        return nullptr;
    // Routes count from 1 and the images from stripFirstModeFlag, so route 1 gives the first image
    // and route 4 the one three further on. Route 0 has no badge.
    return owner.getImageStrip (Ov7Layout::stripFirstModeFlag - 1 + route);
}

juce::Colour Ov7EditComp::getBandColour (int type, int band)
{
    if (type == 3)
        return juce::Colour (Ov7EqColours::compSideChain);
    if (type == 2)
        return juce::Colour (Ov7EqColours::gateSideChain);
    return Ov7EqColours::band (band);
}

juce::Colour Ov7EditComp::getCurveColour (int, int curve)
{
    return Ov7EqColours::curve (curve);
}

// The ranges for types 2 and 3 are one parameter wider than their drag gestures: 90 and 105 belong
// to the view but are not moved by a handle.
bool Ov7EditComp::isBandParameter (int type, int p)
{
    switch (type)
    {
        case 1:
            return p >= Ov7Params::firstEqBand && p < Ov7Params::firstEqBand + 72;
        case 2:
            return p >= 90 && p <= 92;
        case 3:
            return p >= 105 && p <= 107;
        default:
            return false;
    }
}

void Ov7EditComp::setSpectSource (int type)
{
    auto* c = getContainer();
    if (c == nullptr)
        return;
    // The view types and the container number the sources differently: type 3 becomes 1, type 2
    // stays 2, and the rest become 0.
    c->setSpectSource (type == 3 ? 1 : (type == 2 ? 2 : 0));
    c->enableBothSpectKinds();
}

bool Ov7EditComp::getSpectEnable()
{
    return strip.getSpectEnable();
}
void Ov7EditComp::getSpectParams (SpectParams& out)
{
    // The qualified name calls KvProcessor's own version directly, without virtual dispatch.
    strip.KvProcessor::getSpectParams (out);
}
int Ov7EditComp::getSpectRange()
{
    return strip.getSpectRange();
}
int Ov7EditComp::getSpectSmooth()
{
    return strip.getSpectSmooth();
}
int Ov7EditComp::getSpectDecay()
{
    return strip.getSpectDecay();
}
int Ov7EditComp::getEqGainRange()
{
    return strip.getEqGainRange();
}
bool Ov7EditComp::getPlotEqMatchOnEqAxis()
{
    return strip.getPlotEqMatchOnEqAxis();
}
int Ov7EditComp::getLearnTime()
{
    return strip.getLearnTime();
}
int Ov7EditComp::getLearnThreshDb()
{
    return strip.getLearnThreshDb();
}
bool Ov7EditComp::getDrawEqBandFills()
{
    return strip.getDrawEqBandFills();
}
bool Ov7EditComp::getDrawEqBandFillsDuringEqMatch()
{
    return strip.getDrawEqBandFillsDuringEqMatch();
}
bool Ov7EditComp::getEqMatchMode()
{
    return strip.getEqMatchFlag();
}
