#pragma once
// The host side of the version-2 plug-in interface, over FST's C declarations: opens a module
// file, creates effects through its entry point and calls them as a host does.
// JUCE's own host for this format is not used: built on FST's header it sizes speaker records
// as if they held a fixed array of eight, and corrupts the heap.
// Not thread-safe except for the host callback, which a module may call from its own threads.

// The record's struct takes the name JUCE's headers declare it by.
#define FST2VST 1
#include "fst.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vsthost
{
class Effect;

/** A loaded module file; unloaded when destroyed (after every effect from it is closed). */
class Module
{
public:
    /** Opens the file and finds its entry point; null with error set when either fails. */
    static std::unique_ptr<Module> load (const std::string& path, std::string& error);
    ~Module();

    /** Calls the entry point; null with error set unless it returns an effect record with
        the format's magic number. */
    std::unique_ptr<Effect> createEffect (std::string& error);

private:
    using EntryPoint = AEffect* (*) (audioMasterCallback);
    Module (void* h, EntryPoint e) : handle (h), entry (e) {}

    void* handle;
    EntryPoint entry;
};

/** One effect instance and what the host keeps for it. Closed (effClose) when destroyed. */
class Effect
{
public:
    ~Effect();

    AEffect& record() { return *effect; }
    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    // The calls of a host's usual order.
    void open() { dispatch (effOpen); }
    void setSampleRate (double rate);
    void setBlockSize (int samples);
    void resume() { dispatch (effMainsChanged, 0, 1); }
    void suspend() { dispatch (effMainsChanged, 0, 0); }
    /** effClose; the record is gone afterwards. */
    void close();
    bool isOpen() const { return effect != nullptr; }

    /** effSetSpeakerArrangement with records sized for eight speakers, as hosts pass them. */
    VstIntPtr setSpeakerArrangement (int inputType, int numInputs, int outputType, int numOutputs);
    /** effGetSpeakerArrangement: the answer and, when it is not 0, the two arrangements'
        (type, channel count). */
    VstIntPtr getSpeakerArrangement (std::pair<int, int>& in, std::pair<int, int>& out);

    /** A text the effect writes for an opcode (names, labels, displays), read from a buffer
        larger than any the format allows; empty when it writes none. */
    std::string getText (int opcode, int index = 0);

    int getNumParams() const { return effect->numParams; }
    float getParameter (int index) { return effect->getParameter (effect, index); }
    void setParameter (int index, float value) { effect->setParameter (effect, index, value); }

    /** effGetChunk (whole state): a copy of the bytes the effect hands out. */
    std::vector<uint8_t> getChunk();
    VstIntPtr setChunk (const void* data, VstIntPtr size) { return dispatch (effSetChunk, 0, size, const_cast<void*> (data)); }

    void processReplacing (float** inputs, float** outputs, int samples) { effect->processReplacing (effect, inputs, outputs, samples); }

    /** The transport the host reports on audioMasterGetTime: none (the default), or playing
        at the given sample position with the effect's sample rate and no tempo. */
    void setTransport (bool playing, double samplePosition);

    /** (index, value) of every audioMasterAutomate the effect sent. */
    std::vector<std::pair<int, float>> takeAutomation();

private:
    friend class Module;
    explicit Effect (AEffect* e);
    VstIntPtr answer (int opcode, int index, float opt);
    static VstIntPtr VSTCALLBACK hostCallback (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt);

    AEffect* effect;
    double sampleRate = 44100.0;
    int blockSize = 1024;
    bool transport = false;
    VstTimeInfo timeInfo {};
    std::mutex lock;
    std::vector<std::pair<int, float>> automation;
};
} // namespace vsthost
