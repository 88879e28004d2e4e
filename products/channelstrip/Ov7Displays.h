#pragma once
// Value displays and constant lookups of the channel strip's host parameters. The
// container owns one instance of each display; descriptors only point to them.

#include "ParamDisp.h"

#include <cstddef>

class PD_knee : public PD_enum
{
public:
    PD_knee();
};

class PD_look : public PD_enum
{
public:
    PD_look();
};

class PD_dynMode : public PD_enum
{
public:
    PD_dynMode();
};

class PD_scMode : public PD_enum
{
public:
    PD_scMode();
};

class PD_offBypOn : public PD_enum
{
public:
    PD_offBypOn();
};

/** Holds its own copies of the EQ type names. */
class PD_eqType : public PD_enum
{
public:
    PD_eqType();
};

class PD_eqScType : public PD_enum
{
public:
    PD_eqScType();
};

class PD_eqMode : public PD_enum
{
public:
    PD_eqMode();
};

class PD_slope : public PD_enum
{
public:
    PD_slope();
};

class PD_tubeType : public PD_enum
{
public:
    PD_tubeType();
};

class PD_upsamp : public PD_enum
{
public:
    PD_upsamp();
};

class PD_route : public PD_enum
{
public:
    PD_route();
};

/** Drive 0..10 shown as 0..100 %. */
class PD_drive : public PD_simple
{
public:
    PD_drive() : PD_simple ("%.0f", "%") {}

    void valueToText (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

namespace Ov7Tables
{
constexpr int numEqTypes = 7;
constexpr int numEqScTypes = 4;
constexpr int numLookaheads = 7;
constexpr int numKnees = 3;

/** BiquadDesign code of an EQ type index (clamped into the table). */
int eqTypeFromIndex (int index);
const char* eqTypeName (int index);
const char* eqScTypeName (int index);
int lookaheadMsFromIndex (int index);
float kneeDbFromIndex (int index);
} // namespace Ov7Tables
