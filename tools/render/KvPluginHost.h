#pragma once
// Hosting of a built VST3 module through JUCE's own VST3 hosting, the way a real host
// loads it: shared by the kvrender tool and the plug-in tests.
// Everything here runs on the message thread; the caller owns a ScopedJuceInitialiser_GUI.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** Loads the first plug-in found in a .vst3 bundle, with all its buses enabled.
    Returns nullptr and sets error on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate,
                                                           int blockSize, juce::String& error);

//==============================================================================
/** Finds a parameter by "#<index>" (0-based, getParameters() order) or by name (exact
    match first, then case-insensitive). Returns -1 if there is none. */
int findParameterIndex (const juce::AudioProcessor& processor, const juce::String& nameOrIndex);

/** Sets a parameter to a normalised value in 0..1; false and error if the parameter is
    unknown or the value out of range. */
bool setParameterNormalised (juce::AudioProcessor& processor, const juce::String& nameOrIndex,
                             float value, juce::String& error);

/** Sets a parameter from a display text through the parameter's getValueForText, after
    checking that the parameter reads that text as what it says (its own reading maps any text
    to some value, junk included):
    - a stepped parameter (choices, on/off, whole numbers) takes one of its step texts (any
      case, optionally followed by its unit), or a plain number equal to a numeric step text
      ("1" for "1.000");
    - a continuous one takes its own text of the value it reads ("stereo", "4.0:1"), or a
      number, optionally after its unit ("x1.5") and optionally followed by a unit: its own
      unit or the tail of its text, either one shortened or extended ("3.5 s" or "3.5 seconds"
      for "sec"), or one its reading honours ("2k" or "2 kHz" on a parameter in Hz, "0.2 s" on
      one in ms). A number beyond the range is limited to it, as a host limits a typed value.
    Otherwise false, with an error naming what the parameter takes: its step texts (the first
    and last of more than 32), or for a continuous one the texts of both ends of its range. */
bool setParameterText (juce::AudioProcessor& processor, const juce::String& nameOrIndex,
                       const juce::String& text, juce::String& error);

//==============================================================================
/** State files hold the raw bytes of getStateInformation. */
bool loadStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& error);
bool saveStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& error);

//==============================================================================
/** A parameter change that takes effect exactly at a sample position of the render. */
struct KvAutomationPoint
{
    juce::int64 sample = 0;
    int paramIndex = 0;  // getParameters() order
    float value = 0.0f;  // normalised
};

struct KvRenderOptions
{
    int blockSize = 512;
    std::vector<int> blockSizes;                // when not empty, cycled through instead of blockSize
    std::vector<KvAutomationPoint> automation;  // any order; points at or past the end are ignored
    double tempo = 0.0;                         // beats per minute of the transport; 0: it reports none
    bool nonRealtime = false;                   // tell the module it renders offline (not in real time)
};

/** What a render found out besides its output. */
struct KvRenderResult
{
    int latencySamples = 0; // the module's latency once prepared: the delay the render ran with
};

/** Renders input through the plug-in, as many samples out as in.
    The plug-in's main input takes the input's channels (a mono input feeds every input
    channel; extra input channels are dropped); other input buses (side-chain) get silence.
    The output has the plug-in's main output channel count. Blocks are split at automation
    points so that each point applies from its own sample onwards.
    Calls prepareToPlay before and releaseResources after. */
bool renderThroughPlugin (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                          double sampleRate, const KvRenderOptions& options,
                          juce::AudioBuffer<float>& output, juce::String& error, KvRenderResult* result = nullptr);

/** Where a streamed render takes its input: fills up to maxSamples of the block's channels
    (the plug-in's main input channels) and returns how many; 0 ends the render. */
using KvBlockSource = std::function<int (juce::AudioBuffer<float>& block, int maxSamples)>;
/** Where a streamed render puts each output block (the main output's channels, numSamples
    long); false ends the render with an error. */
using KvBlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

/** The same render, block by block from a source into a sink: memory stays at a few blocks
    whatever the length (a batch render of a long file costs what its reading and writing
    cost, not the paging of two whole-file buffers). */
bool renderStreamThroughPlugin (juce::AudioPluginInstance& plugin, double sampleRate, const KvRenderOptions& options,
                                const KvBlockSource& source, const KvBlockSink& sink, juce::String& error,
                                KvRenderResult* result = nullptr);

/** The latency the module itself reports now. JUCE's hosting learns a change only when it
    prepares the module or, for a change the module announces while being prepared, later
    through its message loop; until then getLatencySamples() answers an older value. */
int getModuleLatencySamples (const juce::AudioPluginInstance& plugin);

//==============================================================================
/** A stream over file when it names a regular file (after links), else null with error
    "cannot read <path>" and the reason when it is a pipe or a device: opening one of those
    would wait for a writer or read without end. */
std::unique_ptr<juce::InputStream> openInputFile (const juce::File& file, juce::String& error);

bool readWavFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
                  juce::String& error);

/** bitsPerSample 32 writes IEEE float; 16 and 24 write integer PCM (clipped, no dither). */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   juce::String& error, int bitsPerSample = 32);

/** A sine of the given frequency and peak level, the same on every channel. */
juce::AudioBuffer<float> makeSineTone (double sampleRate, double frequencyHz, double seconds,
                                       double levelDbfs, int numChannels = 2);

/** JUCE's VST3 hosting notes, as an assertion line, a module that asks for a restart (a new
    latency) from a thread other than the host's message thread. A module has no other thread
    to ask from until the host gives it a run loop, which JUCE's hosting does only to an open
    editor; JUCE's hosting then handles the request correctly on its own message thread. The
    note is no failure of a render or a timing run, so it is not printed; every other line goes
    to standard error. Installed as JUCE's logger for the filter's lifetime. */
class HostNoteFilter : public juce::Logger
{
public:
    HostNoteFilter() { juce::Logger::setCurrentLogger (this); }
    ~HostNoteFilter() override { juce::Logger::setCurrentLogger (nullptr); }

private:
    void logMessage (const juce::String& message) override;
};
