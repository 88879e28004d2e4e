/*
 * Loads a VST plug-in library, creates effects through its entry point and carries calls both
 * ways: host to plug-in through the effect's dispatcher, plug-in to host through one static
 * callback. That callback finds the owning Effect in a shared registry and passes on the questions
 * whose answers differ per effect. An Effect is registered from construction until its close has
 * been dispatched, and nothing may be dispatched to it after that. The rate, block size and
 * transport set here are what the plug-in reads back when it asks.
 */
#include "VstHost.h"

#include <dlfcn.h>

#include <cstring>
#include <map>

namespace vsthost
{
namespace
{
// The format has no place for a host pointer that a plug-in promises not to touch, so the
// callback finds its effect in a table.
std::mutex registryLock;
// Holds plain pointers and owns neither side.
std::map<AEffect*, Effect*> registry;

// Hosts built with the original interface pass speaker records with room for eight speakers.
constexpr int recordSpeakers = 8;
struct SpeakerRecord
{
    // Zeroed raw storage, aligned for the cast in get(), with the eight speakers added on top of
    // the struct's own size.
    alignas (VstSpeakerArrangement) unsigned char bytes[sizeof (VstSpeakerArrangement) + recordSpeakers * sizeof (VstSpeakerProperties)] {};
    VstSpeakerArrangement& get() { return *reinterpret_cast<VstSpeakerArrangement*> (bytes); }
};

// The first channel is marked left and the others right, so 1 channel gives L and 4 give L R R R.
// The loop stops at the record's room, while numChannels keeps the count asked for.
void fill (SpeakerRecord& r, int type, int channels)
{
    r.get().type = type;
    r.get().numChannels = channels;
    for (int i = 0; i < channels && i < recordSpeakers; ++i)
        r.get().speakers[i].type = i == 0 ? kSpeakerL : kSpeakerR;
}

// Texts longer than any the format allows fit; the effect's terminator is searched within.
constexpr size_t textBufferSize = 512;
} // namespace

std::unique_ptr<Module> Module::load (const std::string& path, std::string& error)
{
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at a later call.
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint> (dlsym (handle, "VSTPluginMain"));
    if (entry == nullptr)
    {
        error = path + " exports no VSTPluginMain";
        dlclose (handle);
        return nullptr;
    }
    return std::unique_ptr<Module> (new Module (handle, entry));
}

// The effects' dispatchers live in this library, so effects must be closed before their module
// goes.
Module::~Module()
{
    dlclose (handle);
}

std::unique_ptr<Effect> Module::createEffect (std::string& error)
{
    // The effect is not registered yet while the entry point runs, so a callback asking for the
    // sample rate then gets 0.
    AEffect* e = entry (&Effect::hostCallback);
    if (e == nullptr)
    {
        error = "the entry point returned no effect";
        return nullptr;
    }
    if (e->magic != kEffectMagic)
    {
        error = "the entry point returned a record without the format's magic number";
        return nullptr;
    }
    return std::unique_ptr<Effect> (new Effect (e));
}

//==============================================================================
Effect::Effect (AEffect* e) : effect (e)
{
    const std::lock_guard<std::mutex> hold (registryLock);
    registry[e] = this;
}

Effect::~Effect()
{
    if (effect != nullptr)
        close();
}

void Effect::close()
{
    // The effect stays registered while it closes, so its last callbacks still reach this object.
    // The registry lock is taken only afterwards, because hostCallback takes the same
    // non-recursive mutex and would deadlock.
    AEffect* e = effect;
    e->dispatcher (e, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    const std::lock_guard<std::mutex> hold (registryLock);
    registry.erase (e);
}

VstIntPtr Effect::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

void Effect::setSampleRate (double rate)
{
    // Stored before the dispatch, so an effect that asks for the rate from inside the call gets
    // the new one.
    sampleRate = rate;
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) rate);
}

void Effect::setBlockSize (int samples)
{
    blockSize = samples;
    dispatch (effSetBlockSize, 0, samples);
}

VstIntPtr Effect::setSpeakerArrangement (int inputType, int numInputs, int outputType, int numOutputs)
{
    SpeakerRecord in, out;
    fill (in, inputType, numInputs);
    fill (out, outputType, numOutputs);
    return dispatch (effSetSpeakerArrangement, 0, (VstIntPtr) &in.get(), &out.get());
}

VstIntPtr Effect::getSpeakerArrangement (std::pair<int, int>& in, std::pair<int, int>& out)
{
    VstSpeakerArrangement* inRecord = nullptr;
    VstSpeakerArrangement* outRecord = nullptr;
    // The effect writes the addresses of its own records into these pointers. The caller's pairs
    // stay untouched if it returns 0 or leaves either pointer null.
    const VstIntPtr result = dispatch (effGetSpeakerArrangement, 0, (VstIntPtr) &inRecord, &outRecord);
    if (result != 0 && inRecord != nullptr && outRecord != nullptr)
    {
        in = { inRecord->type, inRecord->numChannels };
        out = { outRecord->type, outRecord->numChannels };
    }
    return result;
}

std::string Effect::getText (int opcode, int index)
{
    char buffer[textBufferSize] {};
    dispatch (opcode, index, 0, buffer);
    return std::string (buffer, strnlen (buffer, sizeof (buffer)));
}

std::vector<uint8_t> Effect::getChunk()
{
    void* data = nullptr;
    const VstIntPtr size = dispatch (effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    // The bytes belong to the effect, so they are copied out before it can reuse them.
    const auto* bytes = static_cast<const uint8_t*> (data);
    return std::vector<uint8_t> (bytes, bytes + size);
}

void Effect::setTransport (bool playing, double samplePosition)
{
    const std::lock_guard<std::mutex> hold (lock);
    transport = playing;
    timeInfo = {};
    timeInfo.samplePos = samplePosition;
    // Taken from the last setSampleRate, which therefore has to come first.
    timeInfo.sampleRate = sampleRate;
    timeInfo.flags = kVstTransportPlaying;
}

std::vector<std::pair<int, float>> Effect::takeAutomation()
{
    const std::lock_guard<std::mutex> hold (lock);
    // Leaves an empty list behind, so each edit is handed out once, in order of arrival.
    return std::exchange (automation, {});
}

VstIntPtr Effect::answer (int opcode, int index, float opt)
{
    switch (opcode)
    {
        case audioMasterAutomate:
        {
            const std::lock_guard<std::mutex> hold (lock);
            automation.emplace_back (index, opt);
            return 0;
        }
        case audioMasterGetTime:
        {
            // Read on the audio thread, which also sets it between blocks.
            const std::lock_guard<std::mutex> hold (lock);
            // A stopped transport is reported as no time record at all.
            return transport ? (VstIntPtr) &timeInfo : 0;
        }
        case audioMasterGetSampleRate: return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize: return blockSize;
        default: return 0;
    }
}

VstIntPtr VSTCALLBACK Effect::hostCallback (AEffect* e, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // Asked before any effect exists, and answered alike for all of them.
    switch (opcode)
    {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetVendorString: std::strcpy (static_cast<char*> (ptr), "Korvane"); return 1;
        case audioMasterGetProductString: std::strcpy (static_cast<char*> (ptr), "Korvane test host"); return 1;
        case audioMasterGetVendorVersion: return 1;
        case audioMasterCanDo: return 0;
        default: break;
    }
    Effect* owner = nullptr;
    {
        const std::lock_guard<std::mutex> hold (registryLock);
        const auto it = registry.find (e);
        if (it != registry.end())
            owner = it->second;
    }
    // The registry lock is already released here, so the effect must not be destroyed while one of
    // its callbacks is running.
    return owner != nullptr ? owner->answer (opcode, index, opt) : 0;
}
} // namespace vsthost
