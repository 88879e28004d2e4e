#pragma once
// The limiter's own value displays.

#include "ParamDisp.h"

/** The twelve noise-shape names, owned copies, in "Noise Shape" order. */
class PD_ditherShape : public PD_enum
{
public:
    PD_ditherShape();
};

/** "Off" for 0, else 2 to the power of the value ("2", "4", "8"; with unit "2x" ...);
    typed numbers are factors: "4" reads as 2. */
class PD_upsampleFactor : public PD_simple
{
public:
    PD_upsampleFactor() : PD_simple ("%d", "x") {}

    /** No unit for "Off". */
    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

/** A target level: empty at or below -200 (no target), which an emptied field also gives. */
class PD_target_dB : public PD_simple
{
public:
    PD_target_dB (const char* format, const char* unit) : PD_simple (format, unit) {}

    /** No unit without a target. */
    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};
