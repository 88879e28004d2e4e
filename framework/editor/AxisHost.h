#pragma once
// What a plot inside a panel asks of the panel that owns its axes: the two value-to-pixel
// scales of the plot area, so that curves, handles and mouse positions map through the same
// scales the axis labels show.

#include "KvPlotScale.h"

class AxisHost
{
public:
    virtual ~AxisHost() = default;
    /** The level (vertical) scale over the plot's height, values growing upwards. */
    virtual const KvPlotScale& getVerticalScale() = 0;
    /** The horizontal scale over the plot's width. */
    virtual const KvPlotScale& getHorizontalScale() = 0;
};
