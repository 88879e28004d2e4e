#pragma once
// The HRTF sets that are part of the plug-in: three measured sets ("Kemar", "Human",
// "Human2", 128 taps per ear at 44.1 kHz, resampled to the requested rate) and two pseudo-sets
// of one tap per ear that make the binaural renderer a constant-power stereo panner
// ("Stereo Pan") or a channel router ("Stereo Passthru"). Each maker returns a new set the
// caller owns; a measured set whose resampling fails comes back at 44.1 kHz.

#include "HrtfSet.h"

#include <cstdint>

HrtfSet* makeKemarHrtf (int32_t sampleRate);
HrtfSet* makeHumanHrtf (int32_t sampleRate);
HrtfSet* makeHuman2Hrtf (int32_t sampleRate);
HrtfSet* makeStereoPanHrtf (int32_t sampleRate);
HrtfSet* makeStereoPassthruHrtf (int32_t sampleRate);

/** The built-in set of that name, compared without regard to case ("human", "human2",
    "kemar", "Stereo Pan", "Stereo Passthru"); null for any other name. */
HrtfSet* makeBuiltinHrtf (const char* name, int32_t sampleRate);
