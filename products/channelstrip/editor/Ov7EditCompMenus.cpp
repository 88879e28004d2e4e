// The main panel's option menus (view, spectrum, display ranges, meters) store display
// preferences and broadcast their keys. The large-EQ switch is here; the menus themselves are
// built in their own step and show nothing until then.

#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7Processor.h"

void Ov7EditComp::toggleLargeEq()
{
    strip.setLargeEQ (! strip.getLargeEQ());
    owner.sendSettingChanged ("LargeEQ");
}

bool Ov7EditComp::isRmsNormOn() const
{
    return isRmsNormalised();
}

void Ov7EditComp::showViewMenu() {}

void Ov7EditComp::showSpectrumMenu() {}

void Ov7EditComp::showRangeMenu() {}

void Ov7EditComp::showMeterMenu() {}
