#pragma once
// Value displays: a parameter's plain value as text (with and without unit) and a typed
// text back into a value. Descriptors point to one; hosts, editor fields and debug dumps use them.
// Displays are shared between descriptors and threads, so text operations keep no state.

#include <cstddef>

class ParamDisp
{
public:
    /** Every text is built in a work buffer of this size, then copied truncated. */
    static constexpr size_t workSize = 128;

    virtual ~ParamDisp() = default;
    virtual void getUnit (float value, char* buffer, size_t size) = 0;
    virtual void valueToText (float value, char* buffer, size_t size) = 0;
    virtual void valueToTextWithUnit (float value, char* buffer, size_t size) = 0;
    /** 0 when the text holds no number (or no known word). */
    virtual float textToValue (const char* text) = 0;
};

/** printf format and unit, both static texts. Typed text: leading non-number characters are
    skipped, a '+' right before the number is its sign, and anything after it is ignored. */
class PD_simple : public ParamDisp
{
public:
    PD_simple (const char* format, const char* unit) : format (format), unit (unit) {}

    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;

protected:
    const char* format;
    const char* unit;
};

class PD_dB : public PD_simple
{
public:
    PD_dB() : PD_simple ("%.1f", "dB") {}
};

class PD_int : public PD_simple
{
public:
    PD_int() : PD_simple ("%.0f", "") {}
};

class PD_octaves2 : public PD_simple
{
public:
    PD_octaves2() : PD_simple ("%.2f", "oct") {}
};

class PD_Q : public PD_simple
{
public:
    PD_Q() : PD_simple ("%.3f", "Q") {}
};

/** "4.0:1"; a typed "4:1" reads as 4. */
class PD_ratio : public PD_simple
{
public:
    PD_ratio() : PD_simple ("%.1f:1", "") {}
};

/** "1:4.0"; "1:4", "4" and "0.25" all read as 4. */
class PD_invRatio : public PD_simple
{
public:
    PD_invRatio() : PD_simple ("1:%.1f", "") {}

    float textToValue (const char* text) override;
};

/** Shows value × 100; typed numbers are divided by 100. */
class PD_valAsPercent : public PD_simple
{
public:
    PD_valAsPercent() : PD_simple ("%.0f", "%") {}

    void valueToText (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

/** Milliseconds; a number followed by "s" is read as seconds. */
class PD_msec : public PD_simple
{
public:
    PD_msec() : PD_simple ("%.0f", "ms") {}

    float textToValue (const char* text) override;
};

/** Two, one or no decimals by magnitude. */
class PD_fineMsec : public PD_msec
{
public:
    PD_fineMsec() = default;

    void valueToText (float value, char* buffer, size_t size) override;
};

/** With unit, switches to kHz from 1000; a number followed by "k" is read as kHz. */
class PD_Hz : public PD_simple
{
public:
    PD_Hz() : PD_simple ("%.0f", "Hz") {}

    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

/** Levels that are never positive: a typed positive number is negated. */
class PD_negScan : public PD_simple
{
public:
    PD_negScan() : PD_simple ("%.1f", "dB") {}

    float textToValue (const char* text) override;
};

class PD_negDb : public PD_negScan
{
public:
    PD_negDb() = default;
};

/** Distances stored in feet, shown in feet or metres; typed text may name either unit. */
class PD_dist : public PD_simple
{
public:
    static constexpr double feetPerMetre = 3.280839895;
    static constexpr double metresPerFoot = 0.3048;

    PD_dist() : PD_simple ("%.2f", "ft") {}

    void setMetres (bool metres);
    bool isMetres() const noexcept { return inMetres; }

    void valueToText (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;

protected:
    bool inMetres = false;
};

class PD_HzUnits : public PD_simple
{
public:
    PD_HzUnits (const char* format = "%.0f", const char* unit = "Hz") : PD_simple (format, unit) {}
};

/** Two, one or no decimals by magnitude. */
class PD_fineHz : public PD_HzUnits
{
public:
    PD_fineHz (const char* format = "%.0f", const char* unit = "Hz") : PD_HzUnits (format, unit) {}

    void valueToText (float value, char* buffer, size_t size) override;
};

/** Unit in front of the number, no blank ("x2.0"). */
class PD_simpleUnitsFirst : public PD_simple
{
public:
    PD_simpleUnitsFirst (const char* format, const char* unit) : PD_simple (format, unit) {}

    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
};

/** Named choices: the value rounded and limited to the list picks a name. */
class PD_enum : public ParamDisp
{
public:
    PD_enum() = default;
    PD_enum (const char* const* names, int count) : names (names), count (count) {}
    ~PD_enum() override { clearNames(); }

    PD_enum (const PD_enum&) = delete;
    PD_enum& operator= (const PD_enum&) = delete;

    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;

    /** Frees owned names and leaves an empty, unowned list. */
    void clearNames();

    /** Replaces the list. With owned set, the texts and the array must come from the framework
        allocator (kvAlloc) and are freed with the display. */
    void setNames (const char* const* newNames, int newCount, bool owned);

    /** Replaces the list with copies the display owns; false (and an empty list) when memory
        cannot be obtained. */
    bool copyNames (const char* const* source, int sourceCount);

    int getCount() const noexcept { return count; }
    bool getOwnsNames() const noexcept { return ownsNames; }

protected:
    const char* const* names = nullptr;
    int count = 0;
    bool ownsNames = false;
};

class PD_onOff : public PD_enum
{
public:
    PD_onOff() : PD_enum (onOffNames, 2) {}

private:
    static const char* const onOffNames[2];
};

/** Pan position: 0 "left", 0.5 "mid", 1 "right", else a percentage. */
class PD_pan : public ParamDisp
{
public:
    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};

/** Stereo width: 0 "mono", 0.5 "stereo", 1 "max", else a percentage of value × 200. */
class PD_width : public ParamDisp
{
public:
    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
};
