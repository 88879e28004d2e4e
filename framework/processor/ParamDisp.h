/*
 * An abstract interface with two working forms: one prints through a printf format, the other
 * picks a name from a list by rounded index. Further derived classes only supply the format, unit
 * or names. Results go into buffers the caller provides, together with their size in bytes.
 */
#pragma once
// Value displays: a parameter's plain value as text (with and without unit) and a typed
// text back into a value. Descriptors point to one; hosts, editor fields and debug dumps use them.

#include <cstddef>

class ParamDisp
{
public:
    static constexpr size_t workSize = 128;

    virtual ~ParamDisp() = default;
    virtual void getUnit (float value, char* buffer, size_t size) = 0;
    virtual void valueToText (float value, char* buffer, size_t size) = 0;
    virtual void valueToTextWithUnit (float value, char* buffer, size_t size) = 0;
    virtual float textToValue (const char* text) = 0;
};

class PD_simple : public ParamDisp
{
public:
    PD_simple (const char* format, const char* unit) : format (format), unit (unit) {}

    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;

protected:
    // Held as a pointer, not a copy, so the text must outlive the display; it needs exactly one
    // conversion, for a double.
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
    // The format rounds, so 2.6 shows as "3"; the empty unit adds no trailing blank.
    PD_int() : PD_simple ("%.0f", "") {}
};

class PD_enum : public ParamDisp
{
public:
    PD_enum() = default;
    PD_enum (const char* const* names, int count) : names (names), count (count) {}
    ~PD_enum() override { clearNames(); }

    void getUnit (float value, char* buffer, size_t size) override;
    void valueToText (float value, char* buffer, size_t size) override;
    void valueToTextWithUnit (float value, char* buffer, size_t size) override;
    float textToValue (const char* text) override;
    void clearNames();

protected:
    const char* const* names = nullptr;
    int count = 0;
    // When true, clearNames frees the strings and the array. It stays false for names passed to
    // the constructor, such as the static pair of PD_onOff.
    bool ownsNames = false;
};

class PD_onOff : public PD_enum
{
public:
    PD_onOff() : PD_enum (onOffNames, 2) {}

private:
    static const char* const onOffNames[2];
};
