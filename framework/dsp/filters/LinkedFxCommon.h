#pragma once
// What the linked pairs (LinkedBwFx, LinkedEq2Fx: one mono child per channel with shared
// settings) and their mid/side wrappers (ShufflerBwFx, ShufflerEq2Fx) share, whatever the
// child effect. Child is any Fx with a "bypass" FxParam.

#include "Fx.h"
#include "FxParam.h"
#include "ShufflerFx.h"
#include "VectorOps.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace LinkedFxCommon
{
/** A setting's value to every child that has a parameter of the same name, as pending. */
template <typename Child>
void forwardToChildren (Child* child1, Child* child2, const FxParam* record)
{
    for (Child* child : { child1, child2 })
        if (child != nullptr)
            if (FxParam* target = child->findParam (record->name))
                target->setPending (record->getValue());
}

/** Bypasses the children the link leaves out (1 only channel 0, 2 only channel 1), all of
    them while enable is not 2; a single channel is always linked. NaN counts as 0. */
template <typename Child>
void applyLink (Child* child1, Child* child2, int numIn, float enable, float link)
{
    const bool off = enable != 2.0f;
    const int mode = numIn == 1 || std::isnan (link) ? 0 : (int) link;
    if (child1 != nullptr)
        child1->bypass.setPending (off || mode == 2 ? 1.0f : 0.0f);
    if (child2 != nullptr)
        child2->bypass.setPending (off || mode == 1 ? 1.0f : 0.0f);
}

/** Each of the first two channels through its own child; the others pass through. */
template <typename Child>
void processPerChannel (Child* child1, Child* child2, float** in, float** out, int numIn, uint64_t n)
{
    Child* children[2] = { child1, child2 };
    for (int ch = 0; ch < numIn; ++ch)
    {
        float* x[] = { in[ch] };
        float* y[] = { out[ch] };
        if (ch < 2 && children[ch] != nullptr)
            children[ch]->processBlock (x, y, n);
        else
            copyChannels (y, x, 1, n);
    }
}

inline void resetAll (std::initializer_list<Fx*> effects)
{
    for (Fx* fx : effects)
        if (fx != nullptr)
            fx->reset();
}

/** The mid/side wrapper's "mode" (0 Linked, 1 Mid, 2 Side, 3 Left, 4 Right) as the matrix
    switch of encoder and decoder and the linked pair's "link". NaN counts as 0. */
inline void applyShufflerMode (float modeValue, ShufflerFx* encoder, ShufflerFx* decoder, FxParam& link)
{
    const int m = std::isnan (modeValue) ? 0 : (int) modeValue;
    const float through = (m == 1 || m == 2) ? 0.0f : 1.0f;
    encoder->bypass.setPending (through);
    decoder->bypass.setPending (through);
    link.setPending ((m == 1 || m == 3) ? 1.0f : ((m == 2 || m == 4) ? 2.0f : 0.0f));
}

/** A matrix switch cut off half way would leave encoder and decoder out of step, and the
    pair would no longer cancel when the effect next runs. */
inline bool isMatrixSwitching (ShufflerFx* encoder, ShufflerFx* decoder)
{
    for (ShufflerFx* s : { encoder, decoder })
        if (s != nullptr && ! s->isIdle())
            return true;
    return false;
}

/** Whether a matrix stage leaves the signal as it is on its next block: none at all, or one
    that is switched to pass-through with no switch running, queued or pending. */
inline bool passesThrough (ShufflerFx* s)
{
    return s == nullptr || (s->bypass.getValue() != 0.0f && ! s->bypass.isPending() && s->isIdle());
}

/** Encoder (or a copy when there is none), the linked pair in place, then the decoder. */
inline void processShuffled (ShufflerFx* encoder, Fx* linked, ShufflerFx* decoder, float** in, float** out,
                             int numIn, uint64_t n)
{
    if (encoder != nullptr)
        encoder->processBlock (in, out, n);
    else
        copyChannels (out, in, numIn, n);
    linked->processBlock (out, out, n);
    if (decoder != nullptr)
        decoder->processBlock (out, out, n);
}

} // namespace LinkedFxCommon
