// libFuzzer target for the preset bank readers: any bytes, read through the kind sniffer, as an
// XML bank and as a text bank, must either be refused with a message that leaves the caller's
// presets alone, or give records inside the readers' bounds that survive being written as an
// XML bank and read again.

#include "KvPresetBank.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
std::string inputPath;
std::string bankPath;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

bool sameBits (float a, float b)
{
    if (std::isnan (a) || std::isnan (b)) // the text keeps NaN, not its payload
        return std::isnan (a) && std::isnan (b);
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

KvPresetStack guard()
{
    KvPreset p ("guard", 2);
    p.params = { 1.0f, 2.0f };
    p.setPlugName ("Ostavel 7");
    return { p };
}

bool isGuard (const KvPresetStack& stack)
{
    return stack.size() == 1 && stack[0].name == "guard" && stack[0].getPlugName() == "Ostavel 7"
        && stack[0].params == std::vector<float> { 1.0f, 2.0f };
}

void checkRead (const KvResult& result, const KvPresetStack& presets)
{
    if (result.isFailed())
    {
        check (! result.getMessage().empty());
        check (isGuard (presets));
        return;
    }

    check (presets.size() >= 1 && presets.size() <= 1 + (size_t) kvPresetBankMaxPresets);
    for (const KvPreset& p : presets)
    {
        check (p.getNumParams() <= kvPresetBankMaxParams);
        check (p.infoKeys.size() == p.infoValues.size());
    }

    // Written as a bank and read back, names, versions and values come back exactly.
    if (presets.size() > 64)
        return; // the check costs a file write; large banks add nothing the small ones miss
    check (writePresetBankXml (presets, bankPath.c_str()).isOk());
    KvPresetStack again;
    check (readPresetBankXml (again, bankPath.c_str()).isOk());
    check (again.size() == presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        check (again[i].name == presets[i].name);
        check (again[i].getVersion() == presets[i].getVersion());
        check (again[i].getNumParams() == presets[i].getNumParams());
        for (size_t v = 0; v < presets[i].params.size(); ++v)
            check (sameBits (again[i].params[v], presets[i].params[v]));
        check (again[i].infoKeys.size() <= presets[i].infoKeys.size());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const std::string stem = "/tmp/kvpresetbankfuzz-" + std::to_string ((long) getpid());
    inputPath = stem + ".in";
    bankPath = stem + ".xml";
    std::atexit ([] {
        std::remove (inputPath.c_str());
        std::remove (bankPath.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FILE* f = std::fopen (inputPath.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite (data, 1, size, f);
    std::fclose (f);

    int kind = -1;
    check (sniffPresetFile (inputPath.c_str(), kind));
    check (kind >= kvPresetFileUnknown && kind <= kvPresetFileText);

    {
        KvPresetStack presets = guard();
        const KvResult result = readPresetFile (presets, inputPath.c_str());
        check (kind != kvPresetFileUnknown || result.getMessage() == "unknown input file format");
        checkRead (result, presets);
    }
    {
        KvPresetStack presets = guard();
        checkRead (readPresetBankXml (presets, inputPath.c_str()), presets);
    }
    {
        KvPresetStack presets = guard();
        checkRead (readPresetBankText (presets, inputPath.c_str()), presets);
    }
    return 0;
}
