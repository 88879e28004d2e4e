#pragma once
// Value displays of Quorvex 7's host parameters. The effect container owns one of each;
// descriptors only point to them. In a namespace of their own, since other products have
// displays of the same names.

#include "ParamDisp.h"

namespace QxDisplays
{
class PD_sec : public PD_simple
{
public:
    PD_sec() : PD_simple ("%.1f", "sec") {}
};

class PD_degrees : public PD_simple
{
public:
    PD_degrees() : PD_simple ("%.0f", "deg") {}
};

class PD_val : public PD_simple
{
public:
    PD_val() : PD_simple ("%.3f", "") {}
};

/** "Off", "1 msec", "2 msec", "5 msec". */
class PD_look : public PD_enum
{
public:
    PD_look();
};

/** "6 dB/oct", "18 dB/oct", "30 dB/oct". */
class PD_xover : public PD_enum
{
public:
    PD_xover();
};

/** "Clean", "Vintage". */
class PD_dynMode : public PD_enum
{
public:
    PD_dynMode();
};

/** "Off", "Mute", "On", "Solo". */
class PD_bandEnable : public PD_enum
{
public:
    PD_bandEnable();
};

/** Its own copies of the knee table's names: "Soft", "Medium", "Hard". */
class PD_knee : public PD_enum
{
public:
    PD_knee();
};

/** "Int", "Int Wide", "Int EQ", "Ext", "Ext Wide", "Ext EQ". */
class PD_sideChain : public PD_enum
{
public:
    PD_sideChain();
};

/** "Lowpass", "Highpass", "Notch", "Bandpass". */
class PD_scEqType : public PD_enum
{
public:
    PD_scEqType();
};

/** "Off", "Band1" .. "Band6". */
class PD_scMon : public PD_enum
{
public:
    PD_scMon();
};
} // namespace QxDisplays
