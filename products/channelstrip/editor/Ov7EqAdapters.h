#pragma once
// What the shared EQ views see of the channel strip: the twelve main-EQ bands and the one band
// of each side-chain EQ by band number over the processor's parameters, and the spectra
// before and after the analysed point, fetched from the container's analysers under its lock.
// They hold no values of their own; every value lives in the processor.

#include "EqInterfaces.h"
#include "SpectView.h"

class Ov7Processor;

/** The main EQ: bands 0..9 ("EQ1".."EQ10"), 10 the high-pass ("HPF"), 11 the low-pass ("LPF"). */
class NormEqBandIFace : public EqBandIFace
{
public:
    explicit NormEqBandIFace (Ov7Processor& processor) : processor (processor) {}

    float getFreq (int band, bool normalised) override;
    float getGain (int band, bool normalised) override;
    float getWidth (int band, bool normalised) override;
    int getEnable (int band) override;
    int getType (int band) override;
    int getRoute (int band) override;
    void setFreq (int band, bool normalised, float value) override;
    void setGain (int band, bool normalised, float value) override;
    void setWidth (int band, bool normalised, float value) override;
    void setEnable (int band, int value) override;
    void setType (int band, int value) override;
    void setRoute (int band, int value) override;
    void createBand (int band, int route, float freqHz) override;
    bool isBandwidth (int band) override;
    int getDefaultType (float freqHz) override;
    juce::String getTypeName (int type) override;
    bool hasGain (int band) override;
    void getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[]) override;

    /** Parameter k (0 enable .. 5 gain) of a band; -1 for a band outside 0..11. */
    static int paramOf (int band, int k);

private:
    float get (int band, int k, bool normalised);
    void set (int band, int k, bool normalised, float value);
    /** The band's type as stored (0..6), whatever the host sent. */
    int typeOf (int band);

    Ov7Processor& processor;
};

/** The one band of the gate's (parameters 90..92) or the compressor's (105..107) side-chain EQ. */
class ScEqBandIFace : public EqBandIFace
{
public:
    ScEqBandIFace (Ov7Processor& processor, bool isGate) : processor (processor), isGate (isGate) {}

    float getFreq (int band, bool normalised) override;
    float getGain (int band, bool normalised) override;
    float getWidth (int band, bool normalised) override;
    int getEnable (int) override { return 2; }
    int getType (int band) override;
    int getRoute (int) override { return 0; }
    void setFreq (int band, bool normalised, float value) override;
    void setGain (int, bool, float) override {}
    void setWidth (int band, bool normalised, float value) override;
    void setEnable (int, int) override {}
    void setType (int band, int value) override;
    void setRoute (int, int) override {}
    void createBand (int, int, float) override {}
    bool isBandwidth (int) override { return false; }
    int getDefaultType (float) override { return 0; }
    juce::String getTypeName (int type) override;
    bool hasGain (int) override { return false; }
    void getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[]) override;

    int typeParam() const { return isGate ? 90 : 105; }

private:
    float get (int index, bool normalised);
    void set (int index, bool normalised, float value);

    Ov7Processor& processor;
    bool isGate;
};

/** The container's pre (kind 1) or post (kind 2) analyser. */
class Ov7SpectFetcher : public SpectFetcher
{
public:
    Ov7SpectFetcher (Ov7Processor& processor, int kind) : processor (processor), kind (kind) {}
    bool fetch (SpectKey key, float* const* dst) override;

private:
    Ov7Processor& processor;
    int kind;
};

class PreSpectFetcher : public Ov7SpectFetcher
{
public:
    explicit PreSpectFetcher (Ov7Processor& p) : Ov7SpectFetcher (p, 1) {}
};

class PostSpectFetcher : public Ov7SpectFetcher
{
public:
    explicit PostSpectFetcher (Ov7Processor& p) : Ov7SpectFetcher (p, 2) {}
};

/** Main-EQ band colours (the handle dots' colours) and the composite curves' colours. */
namespace Ov7EqColours
{
juce::Colour band (int band);
juce::Colour curve (int curve);
constexpr juce::uint32 gateSideChain = 0xFF00C5FD;
constexpr juce::uint32 compSideChain = 0xFFF58B11;
} // namespace Ov7EqColours
