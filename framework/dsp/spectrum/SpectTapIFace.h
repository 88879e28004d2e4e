#pragma once
// The point through which processing modules show a signal to the spectrum displays. The
// product graph implements it and routes the selected source to its analysers (Spect).

#include <cstdint>

class SpectTapIFace
{
public:
    enum Kind : int32_t
    {
        kindPre = 1,  // the signal as it enters (a key: as selected)
        kindPost = 2  // the signal after the module's processing (a key: after its filter)
    };

    virtual ~SpectTapIFace() = default;

    /** Called on the audio thread for every block of the tapped signal; must not block
        beyond the analysers' own short locks. */
    virtual void tap (int32_t source, int32_t kind, const float* const* chans, int32_t numChannels, int64_t n) = 0;
};
