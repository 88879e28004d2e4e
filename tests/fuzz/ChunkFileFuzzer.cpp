// libFuzzer target for the sound-file readers: any bytes, read as an AIFF file, a WAVE file
// and a WAVE stream, must either be refused with a message or give a reader whose format is
// in range and whose reads stay inside the file.

#include "AFileIn.h"
#include "KvAlloc.h"
#include "WaveNativeFileIn.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Shared by both entry points and exercise(): named once at start-up, rewritten for each input,
// then opened by name in each reader variant.
std::string path;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void exercise (AFileIn& in, int64_t fileSize, bool streaming)
{
    if (! in.open (path.c_str()))
    {
        check (! in.isOpen() && in.errorText()[0] != 0);
        return;
    }
    const int channels = in.numChannels();
    check (channels >= 1 && channels <= AFileIn::maxChannels);
    check (in.sampleRate() >= 1 && in.sampleRate() <= AFileIn::maxSampleRate);
    check (in.bytesPerFrame() == channels * in.bytesPerSample());
    check (in.numFrames() >= 0);
    if (! streaming) // a stream's sizes cannot be checked against a length it does not know
        check (in.numFrames() * in.bytesPerFrame() <= fileSize);

    const auto* wave = dynamic_cast<const WaveNativeFileIn*> (&in);
    const bool floatSamples = wave != nullptr && wave->getFormatTag() == WaveNativeFileIn::formatFloat;

    static float floats[1000 * AFileIn::maxChannels];
    static int32_t ints[1000 * AFileIn::maxChannels];
    static int16_t shorts[1000 * AFileIn::maxChannels];
    int64_t total = 0;
    // Frames are read 333 at a time so that longer files take several passes; 800 frames could
    // come as 333, 333, 134, and then 0 ends the loop.
    for (int64_t n; (n = in.readFloat (floats, 333)) > 0;)
    {
        check (n <= 333);
        total += n;
        // Float samples in a WAVE file may hold any value, so only the other formats have a range
        // to check.
        if (! floatSamples)
            for (int64_t i = 0; i < n * channels; ++i)
                check (std::abs (floats[i]) <= 1.01f); // -128 / 127 at most
    }
    // This holds for streams too: whatever the header declares, no more frames may come out than
    // the input has bytes for.
    check (total * in.bytesPerFrame() <= fileSize);

    in.seek (0, AFileIn::seekFromStart);
    in.readInt (ints, 1000);
    // With fewer than three frames this aims before the start, and the later seek by 2 can aim
    // past the end; tell() must stay within 0 and numFrames() either way.
    in.seek (-3, AFileIn::seekFromEnd);
    in.readShort (shorts, 1000);
    in.seek (2, AFileIn::seekFromCurrent);
    check (in.tell() >= 0 && in.tell() <= in.numFrames());
    in.readShort (shorts, 7);

    for (const char* id : { "COMM", "SSND", "fmt ", "data", "LIST", "COMT" })
    {
        char* data = nullptr;
        int64_t length = 0;
        if (in.readChunk (id, &data, &length))
        {
            // The block needs one zero byte beyond its length, and the caller owns it.
            check (data != nullptr && length >= 0 && length <= fileSize && data[length] == 0);
            kvFree (data);
        }
        else
        {
            check (data == nullptr);
        }
    }
    unsigned char raw[512];
    in.seek (0, AFileIn::seekFromStart);
    check (in.readBytes (raw, sizeof (raw)) <= (int64_t) sizeof (raw));
    in.close();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    path = "/tmp/kvchunkfuzz-" + std::to_string ((long) getpid()) + ".bin";
    // The string was constructed before this handler is registered, so it still exists when the
    // handler runs at exit.
    std::atexit ([] { std::remove (path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite (data, 1, size, f);
    // Closing flushes the buffered bytes, which the readers need because they open the file by
    // name.
    std::fclose (f);

    for (int variant = 0; variant < 3; ++variant)
    {
        AFileIn* in = newAFileIn (variant == 0 ? 2 : 1);
        if (in == nullptr)
            continue;
        // The mode is set before exercise() opens the file.
        in->setStreaming (variant == 2);
        exercise (*in, (int64_t) size, variant == 2);
        delete in;
    }
    return 0;
}
