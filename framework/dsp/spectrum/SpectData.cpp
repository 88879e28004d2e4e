/*
 * Hands power spectra from a writer to a reader through buffers guarded by one lock. putSpectChan
 * stores a channel at a time and raises newData on the last one, so a frame's channels have to
 * arrive in ascending order. getSpect copies a finished set out and lowers the flag, and refuses
 * while framePartial is set. Objects from create go back through destroy, which pairs placement
 * construction with kvFree.
 */
#include "SpectData.h"

#include "KvAlloc.h"
#include "KvLog.h"

#include <climits>
#include <cstring>
#include <new>

// numBins reads the clamped member fftLen, which is initialised first by declaration order: len
// 1024 gives 513 bins, len -5 gives fftLen 0 and one bin.
SpectData::SpectData (int len, int channels)
    : fftLen (len > 0 ? len : 0),
      numChannels (channels < 0 ? 0 : (channels > maxChannels ? maxChannels : channels)),
      numBins (fftLen / 2 + 1),
      newData (false),
      framePartial (false),
      lock ("SpectData"),
      numValid (0)
{
    for (int c = 0; c < maxChannels; ++c)
        spect[c] = c < numChannels ? kvAllocArray<float> ((size_t) numBins) : nullptr;
}

SpectData::~SpectData()
{
    for (int c = 0; c < maxChannels; ++c)
        kvFree (spect[c]);
}

SpectData* SpectData::create (int len, int channels)
{
    void* memory = kvMalloc (sizeof (SpectData));
    if (memory == nullptr)
        return nullptr;

    auto* data = new (memory) SpectData (len, channels);
    if (! data->isValid())
    {
        destroy (data);
        return nullptr;
    }
    return data;
}

void SpectData::destroy (SpectData* data)
{
    if (data == nullptr)
        return;

    data->~SpectData();
    kvFree (data);
}

bool SpectData::isValid() const
{
    // Checks only the channels in use, so a store with no channels counts as valid.
    for (int c = 0; c < numChannels; ++c)
        if (spect[c] == nullptr)
            return false;
    return true;
}

void SpectData::putSpectChan (const float* values, int channel, bool overwrite)
{
    if (channel < 0 || channel >= numChannels || spect[channel] == nullptr)
        return;

    const KvTimedLock guard (lock);
    float* const dst = spect[channel];
    if (overwrite)
    {
        std::memcpy (dst, values, (size_t) numBins * sizeof (float));
    }
    else
    {
        for (int k = 0; k < numBins; ++k)
            if (values[k] > dst[k])
                dst[k] = values[k];
    }

    // newData may still be true here from an earlier, unfetched spectrum, which is why getSpect
    // has to test framePartial as well.
    if (channel < numChannels - 1)
    {
        framePartial = true;
        return;
    }

    framePartial = false;
    newData.store (true, std::memory_order_relaxed);
    if (numValid % 50 == 0 && logGetLevel() > 3)
        logDebug ("Spect", "putSpectChan: numValid %d", numValid);
    numValid = numValid < INT_MAX ? numValid + 1 : 0;
}

bool SpectData::getSpect (SpectKey key, float* const* dst)
{
    const KvTimedLock guard (lock);
    // While a frame is half published the channels come from two frames; the reader's next
    // call gets the completed one.
    if (! newData.load (std::memory_order_relaxed) || framePartial)
        return false;

    // The sign test matters because -1 / 2 + 1 is 1, the bin count of a store with length 0.
    if (key.numChannels != numChannels || key.getNumBins() != numBins || key.fftLen < 0)
    {
        if (logGetLevel() > 3)
            logDebug ("Spect", "getSpect: parameter mismatch");
        return false;
    }

    // memcpy must not be given overlapping ranges, so a destination that is the store's own buffer
    // is skipped.
    for (int c = 0; c < numChannels; ++c)
        if (dst[c] != spect[c])
            std::memcpy (dst[c], spect[c], (size_t) numBins * sizeof (float));

    newData.store (false, std::memory_order_relaxed);
    return true;
}

void SpectData::clear()
{
    const KvTimedLock guard (lock);
    for (int c = 0; c < numChannels; ++c)
        if (spect[c] != nullptr)
            std::memset (spect[c], 0, (size_t) numBins * sizeof (float));
    newData.store (false, std::memory_order_relaxed);
    framePartial = false;
}
