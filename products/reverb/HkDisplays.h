#pragma once
// Value displays of the reverb's parameters beyond the framework's.

#include "ParamDisp.h"

/** The 13 early-reflection pattern names, copied into strings the display owns. */
class PD_reflType : public PD_enum
{
public:
    PD_reflType();
};

/** "Hall", "Plate". */
class PD_lateAlgType : public PD_enum
{
public:
    PD_lateAlgType();
};

/** "Time" (free) and the note values of the tempo sync. */
class PD_sync : public PD_enum
{
public:
    PD_sync();
};

/** A factor: "x1.00" with its unit, "1.00" without. */
class PD_scale : public PD_simpleUnitsFirst
{
public:
    PD_scale() : PD_simpleUnitsFirst ("%.2f", "x") {}
};

class PD_sec : public PD_simple
{
public:
    PD_sec() : PD_simple ("%.1f", "sec") {}
};

class PD_val : public PD_simple
{
public:
    PD_val() : PD_simple ("%.3f", "") {}
};
