/*
 * Hosts a VST3 plug-in without a real-time device: loads it, sets parameters and state, and runs
 * audio through it block by block. A caller first gets an instance from loadVst3Plugin, then
 * changes parameters or state, then renders; the buffer render wraps its input and output as a
 * source and a sink and hands them to the streaming render, which does the work. Fallible calls
 * report through a bool or a null pointer plus an error text. State and WAV input share one way of
 * opening files, which takes regular files alone.
 */
#include "KvPluginHost.h"

#include "KvPlatform.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace
{
// A transport that is always playing from the start of the render, as an offline bounce.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    // Time and beat position are derived from samplePosition at each call, so the render loop must
    // set that before each processBlock. At 48000 Hz and 120 bpm, sample 96000 is 2 s and quarter
    // note 4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        info.setIsPlaying (playing);
        // Without a tempo both bpm and beat position stay unset, so the plug-in can tell "no
        // tempo" from a tempo of zero.
        if (bpm > 0.0)
        {
            info.setBpm (bpm);
            info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        }
        return info;
    }

    juce::int64 samplePosition = 0;
    bool playing = true;
    double sampleRate = 48000.0;
    double bpm = 0.0; // 0: the transport reports no tempo
};

/** A regular file opened through the platform layer, read as JUCE's readers read. */
class RegularFileInputStream final : public juce::InputStream
{
public:
    // Takes ownership of f and closes it in the destructor. The size is the one measured at
    // opening and isn't updated if the file changes later.
    RegularFileInputStream (FILE* f, juce::int64 size) : file (f), length (size) {}
    ~RegularFileInputStream() override { std::fclose (file); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return getPosition() >= length; }
    int read (void* destBuffer, int maxBytesToRead) override
    {
        // A zero or negative request returns 0 before the cast to size_t, which would turn a
        // negative count into a huge one.
        return maxBytesToRead > 0 ? (int) std::fread (destBuffer, 1, (size_t) maxBytesToRead, file) : 0;
    }
    juce::int64 getPosition() override { return (juce::int64) ftello (file); }
    bool setPosition (juce::int64 newPosition) override { return fseeko (file, (off_t) newPosition, SEEK_SET) == 0; }

private:
    FILE* file;
    juce::int64 length;
};

/** The stream when file names a regular file; else null, with what to add to the caller's
    message in reason (the kind of a pipe or a device, else nothing). */
std::unique_ptr<juce::InputStream> openRegularInput (const juce::File& file, juce::String& reason)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string why;
    // The size comes from fstat on the open handle, not from the path, so it belongs to the very
    // file being read even if the path is replaced meanwhile.
    FILE* f = kv::openRegularFile (path.c_str(), "rb", &why);
    struct stat info;
    if (f == nullptr || ::fstat (fileno (f), &info) != 0)
    {
        // Reached with an open handle when fstat is what failed; no stream owns the handle yet, so
        // it's closed here.
        if (f != nullptr)
            std::fclose (f);
        reason = juce::String (kv::refusalSuffix (path.c_str(), why));
        return nullptr;
    }
    return std::make_unique<RegularFileInputStream> (f, (juce::int64) info.st_size);
}

juce::String describeParameter (const juce::String& nameOrIndex)
{
    return "unknown parameter \"" + nameOrIndex + "\"";
}

juce::AudioProcessorParameter* getParameter (juce::AudioProcessor& processor, const juce::String& nameOrIndex,
                                             juce::String& error)
{
    // The lookup shared by both setters: a failed one gives null and fills error, so they can
    // return at once. On success error isn't touched.
    const int index = findParameterIndex (processor, nameOrIndex);
    if (index < 0)
    {
        error = describeParameter (nameOrIndex);
        return nullptr;
    }
    return processor.getParameters()[index];
}

//==============================================================================
// What a parameter's text reading accepts.

bool sameText (const juce::String& a, const juce::String& b)
{
    return a.trim().equalsIgnoreCase (b.trim());
}

/** Two unit words for the same unit, one perhaps shortened ("s" and "sec", "msec" and "ms",
    "dB/oct" and "dB/o"). */
bool sameUnit (const juce::String& typed, const juce::String& own)
{
    // One word must begin the other: "sec" and "s" match, "kHz" and "Hz" don't, which leaves
    // multiples to isScaledUnitOf. Empty words are ruled out first because any text starts with
    // the empty string, so a missing label would match everything.
    const auto a = typed.trim().toLowerCase(), b = own.trim().toLowerCase();
    return a.isNotEmpty() && b.isNotEmpty() && (a.startsWith (b) || b.startsWith (a));
}

/** Units that the suite's displays read as a multiple of their own ("2 kHz" on a parameter in
    Hz, "0.2 s" on one in ms, metres on one in feet); taken only where the reading honours them. */
bool isScaledUnitOf (const juce::String& typed, const juce::String& own)
{
    // Each entry pairs the parameter's own unit with the typed forms taken for it. These are
    // compared whole, ignoring case, not by their beginning as in sameUnit.
    static const std::vector<std::pair<juce::String, juce::StringArray>> scaled {
        { "Hz", { "k", "kHz" } },
        { "ms", { "s", "sec" } },
        { "ft", { "m" } },
    };
    for (const auto& [unit, forms] : scaled)
        if (sameText (own, unit))
            for (const auto& form : forms)
                if (sameText (typed, form))
                    return true;
    return false;
}

/** A text split around its first number (sign, digits with at most one point, an exponent). */
struct NumberParts
{
    juce::String prefix, number, suffix;
    double value = 0.0;
    bool found = false;
};

// Tries each start position in turn and keeps the first that yields a digit. "-12.5 dB" gives an
// empty prefix, "-12.5" and " dB"; "1.2.3" gives "1.2" and ".3"; "Off" leaves found false. Prefix
// and suffix keep their spaces, so callers trim them where it matters.
NumberParts splitAtNumber (const juce::String& text)
{
    const auto isDigitAt = [&text] (int i) { return i < text.length() && juce::CharacterFunctions::isDigit (text[i]); };
    NumberParts parts;
    for (int start = 0; start < text.length(); ++start)
    {
        int i = start;
        // A sign belongs to the number only when digits or a point follow directly. In "- 3" the
        // first start finds no digit, so the number is "3" and the prefix "- ".
        if (text[i] == '+' || text[i] == '-')
            ++i;
        int digits = 0;
        for (; isDigitAt (i); ++i)
            ++digits;
        // Digits on both sides of the point share one count, so ".5" and "5." are numbers and a
        // lone "." isn't.
        if (i < text.length() && text[i] == '.')
            for (++i; isDigitAt (i); ++i)
                ++digits;
        if (digits == 0)
            continue;
        if (i < text.length() && (text[i] == 'e' || text[i] == 'E'))
        {
            int e = i + 1;
            if (e < text.length() && (text[e] == '+' || text[e] == '-'))
                ++e;
            // The exponent is taken only when a digit follows: "1e3" is 1000, while "4ex" is 4
            // with the suffix "ex", so a unit beginning with e isn't eaten.
            if (isDigitAt (e))
            {
                i = e;
                while (isDigitAt (i))
                    ++i;
            }
        }
        parts.prefix = text.substring (0, start);
        parts.number = text.substring (start, i);
        parts.suffix = text.substring (i);
        parts.value = parts.number.getDoubleValue();
        parts.found = true;
        break;
    }
    return parts;
}

/** The whole text is one number. */
bool isNumber (const juce::String& text, double& value)
{
    const auto parts = splitAtNumber (text.trim());
    // Set even when the result is false (0 if no number was found), so callers use it only after a
    // true result.
    value = parts.value;
    return parts.found && parts.prefix.isEmpty() && parts.suffix.isEmpty();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** What the parameter takes, for a refusal. */
juce::String describeAccepted (const juce::AudioProcessorParameter& param)
{
    const auto label = param.getLabel().trim();
    const auto withLabel = [&] (const juce::String& text) { return label.isEmpty() ? text : text + " " + label; };
    // At least two steps are needed, since step k sits at k / (steps - 1) and a single step would
    // divide by zero. With 5 steps, k = 2 is asked for at 0.5.
    if (param.isDiscrete() && param.getNumSteps() >= 2)
    {
        constexpr int listedSteps = 32;
        const int steps = param.getNumSteps();
        const auto stepText = [&] (int k) { return quoted (param.getText ((float) k / (float) (steps - 1), 1024)); };
        // Up to 32 steps are listed by name; from 33 on the message gives the first and last
        // alone, to stay readable.
        if (steps > listedSteps)
            return withLabel ("one of " + juce::String (steps) + " steps from " + stepText (0) + " to " + stepText (steps - 1));
        juce::StringArray texts;
        for (int k = 0; k < steps; ++k)
            texts.add (stepText (k));
        return withLabel ("one of " + texts.joinIntoString (", "));
    }
    return withLabel ("a number from " + quoted (param.getText (0.0f, 1024)) + " to " + quoted (param.getText (1.0f, 1024)));
}

/** The normalised value the parameter reads the (trimmed) text as, when it reads the text as
    what the text says (see setParameterText). */
bool readParameterText (const juce::AudioProcessorParameter& param, const juce::String& text, float& normalised)
{
    const float v = param.getValueForText (text);
    // Tested before the clamp, as a NaN has no place in the range and must be refused rather than
    // passed on to the parameter.
    if (! std::isfinite (v))
        return false;
    // Only the returned value is clamped. The comparisons at the end use the raw v, so two
    // readings beyond the range aren't taken as equal just because both land on the same end.
    normalised = juce::jlimit (0.0f, 1.0f, v);
    const auto label = param.getLabel().trim();

    if (param.isDiscrete())
    {
        // What the reading lands on must show as the text.
        const int steps = param.getNumSteps();
        if (steps < 2)
            return false;
        // The reading is moved to the nearest step before it is shown: with 5 steps, 0.6 * 4 = 2.4
        // rounds to step 2, which is 0.5. A text that belongs to no step then shows as a mismatch.
        const auto shown = param.getText ((float) juce::roundToInt (normalised * (float) (steps - 1)) / (float) (steps - 1), 1024);
        double typed = 0.0, own = 0.0;
        // Accepts the shown text alone, with the label after it (with or without a space), or an
        // equal number in another form, such as "1" for "1.0".
        return sameText (text, shown) || (label.isNotEmpty() && (sameText (text, shown + " " + label) || sameText (text, shown + label)))
               || (isNumber (text, typed) && isNumber (shown, own) && typed == own);
    }

    const auto shown = param.getText (normalised, 1024);
    // Words such as a name shown at one end of the range pass here or not at all, because what
    // follows needs a number in the text.
    if (sameText (text, shown))
        return true;
    const auto parts = splitAtNumber (text);
    if (! parts.found)
        return false;
    const auto own = splitAtNumber (shown.trim());
    const auto prefix = parts.prefix.trim(), suffix = parts.suffix.trim();
    // The number rewritten in plain form behind the same prefix: "1e3" becomes "1000.0" and a
    // leading "+" is dropped. Reading it again shows whether the parameter understood the typed
    // form.
    const auto bare = parts.prefix + juce::String (parts.value);
    const bool prefixKnown = prefix.isEmpty() || sameText (prefix, label) || (own.found && sameText (prefix, own.prefix) && own.prefix.isNotEmpty());
    // A scaled unit counts only if it changes the reading. For "2 kHz" on a parameter in Hz, a
    // display that ignores the unit reads "2.0" to the same value, and the text is refused instead
    // of being set as 2 Hz.
    const bool suffixKnown = suffix.isEmpty() || sameUnit (suffix, label) || (own.found && sameUnit (suffix, own.suffix))
                             || (isScaledUnitOf (suffix, label) && param.getValueForText (bare) != v);
    // The same reading for the number written plainly: a sign or form the reading skips (a
    // "+" some displays do not take) shows as a difference.
    return prefixKnown && suffixKnown && param.getValueForText (bare + parts.suffix) == v;
}
} // namespace

// Returns null with error filled on failure. When a bundle holds several plug-ins, the first one
// found is created.
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate,
                                                           int blockSize, juce::String& error)
{
    // Cleared first because the creation step below tests for an empty error to decide whether to
    // supply its own message.
    error.clear();
    // exists() rather than a test for a file, since a VST3 bundle can be a directory.
    if (! bundle.exists())
    {
        error = "plug-in not found: " + bundle.getFullPathName();
        return {};
    }
    if (sampleRate <= 0.0 || blockSize <= 0)
    {
        error = "invalid sample rate or block size";
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "could not create " + types[0]->name;
        return {};
    }

    // Enabled here as well as in the render, so channel counts asked for between loading and
    // rendering already include the optional buses.
    instance->enableAllBuses();
    return instance;
}

//==============================================================================
int findParameterIndex (const juce::AudioProcessor& processor, const juce::String& nameOrIndex)
{
    const auto& params = processor.getParameters();

    // "#3" means index 3 and never falls back to a name. Nine digits at most keep the number
    // within an int (999999999 is below 2147483647); a bare "#", other characters or an index past
    // the end give -1.
    if (nameOrIndex.startsWithChar ('#'))
    {
        const auto digits = nameOrIndex.substring (1);
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
            return -1;
        const int index = digits.getIntValue();
        return juce::isPositiveAndBelow (index, params.size()) ? index : -1;
    }

    // Exact names are tried over the whole list before case is ignored, so "Gain" and "gain" can
    // both be reached if a plug-in has both. Among equal names the first wins.
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (1024) == nameOrIndex)
            return i;

    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (1024).equalsIgnoreCase (nameOrIndex))
            return i;

    return -1;
}

bool setParameterNormalised (juce::AudioProcessor& processor, const juce::String& nameOrIndex,
                             float value, juce::String& error)
{
    auto* param = getParameter (processor, nameOrIndex, error);
    if (param == nullptr)
        return false;

    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (! (value >= 0.0f && value <= 1.0f))
    {
        error = "value for \"" + nameOrIndex + "\" must be within 0..1";
        return false;
    }

    param->setValueNotifyingHost (value);
    return true;
}

bool setParameterText (juce::AudioProcessor& processor, const juce::String& nameOrIndex,
                       const juce::String& text, juce::String& error)
{
    auto* param = getParameter (processor, nameOrIndex, error);
    if (param == nullptr)
        return false;

    const auto typed = text.trim();
    float value = 0.0f;
    // The parameter is changed only after the whole text is accepted, so a refused text leaves the
    // old value in place.
    if (! readParameterText (*param, typed, value))
    {
        error = "cannot read " + quoted (typed) + " as a value of " + quoted (param->getName (1024)) + ": it takes "
                + describeAccepted (*param);
        return false;
    }

    param->setValueNotifyingHost (value);
    return true;
}

//==============================================================================
bool loadStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    juce::String reason;
    auto stream = openRegularInput (file, reason);
    // The byte count is checked against the size measured at opening, so a read that stops early
    // is an error and a partial state never reaches the plug-in.
    if (stream == nullptr || (juce::int64) stream->readIntoMemoryBlock (data) != stream->getTotalLength())
    {
        error = "cannot read state file " + file.getFullPathName() + reason;
        return false;
    }
    if (data.isEmpty())
    {
        error = "state file is empty: " + file.getFullPathName();
        return false;
    }
    processor.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

bool saveStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    // JUCE writes a temporary file and moves it into place, so a failed write keeps the state
    // saved before.
    if (! file.replaceWithData (data.getData(), data.getSize()))
    {
        error = "cannot write state file " + file.getFullPathName();
        return false;
    }
    return true;
}

//==============================================================================
int getModuleLatencySamples (const juce::AudioPluginInstance& plugin)
{
    // Asked as a VST3 host asks: through the module's audio processor interface.
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            // A successful queryInterface adds a reference, which the release below gives back.
            // The early return leaves found false, so the caller gets JUCE's own figure instead.
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk
                || processor == nullptr)
                return;
            latency = (int) processor->getLatencySamples();
            processor->release();
            found = true;
        }

        int latency = 0;
        bool found = false;
    } visitor;
    plugin.getExtensions (visitor);
    // The module's count is unsigned; one too large for an int would turn negative in the cast,
    // and max holds it at 0.
    return visitor.found ? std::max (0, visitor.latency) : plugin.getLatencySamples();
}

// Arguments and automation are checked before the plug-in is prepared, so a refusal there runs no
// audio. The source may return fewer samples than asked for but not more, as the buffers hold
// maxBlock; 0 or less ends the render normally. A false from the sink ends it with an error.
bool renderStreamThroughPlugin (juce::AudioPluginInstance& plugin, double sampleRate, const KvRenderOptions& options,
                                const KvBlockSource& source, const KvBlockSink& sink, juce::String& error,
                                KvRenderResult* result)
{
    const std::vector<int> blockSizes = options.blockSizes.empty() ? std::vector<int> { options.blockSize }
                                                                   : options.blockSizes;
    if (sampleRate <= 0.0)
    {
        error = "invalid sample rate";
        return false;
    }
    if (std::any_of (blockSizes.begin(), blockSizes.end(), [] (int n) { return n <= 0; }))
    {
        error = "block sizes must be positive";
        return false;
    }

    const int numParams = plugin.getParameters().size();
    // A copy, because it gets sorted and the options are const.
    auto automation = options.automation;
    for (const auto& point : automation)
    {
        if (! juce::isPositiveAndBelow (point.paramIndex, numParams) || point.sample < 0
            || ! (point.value >= 0.0f && point.value <= 1.0f))
        {
            error = "invalid automation point (parameter #" + juce::String (point.paramIndex) + " at sample "
                    + juce::String (point.sample) + ")";
            return false;
        }
    }
    // Stable, so points on the same sample keep the caller's order and the one given last decides
    // the value.
    std::stable_sort (automation.begin(), automation.end(),
                      [] (const auto& a, const auto& b) { return a.sample < b.sample; });

    plugin.enableAllBuses();
    const int numIn = plugin.getMainBusNumInputChannels();
    const int numOut = plugin.getMainBusNumOutputChannels();
    if (numOut <= 0)
    {
        error = "the plug-in has no main output";
        return false;
    }

    const int maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    RenderPlayHead playHead;
    playHead.sampleRate = sampleRate;
    playHead.bpm = options.tempo;
    // The play head lives on this stack frame, so each way out after this line must pass the reset
    // to nullptr at the end. That's why a failing sink breaks out of the loop instead of
    // returning.
    plugin.setPlayHead (&playHead);
    // Before prepareToPlay, which hands the module its process mode.
    plugin.setNonRealtime (options.nonRealtime);
    plugin.prepareToPlay (sampleRate, maxBlock);
    // Asked after prepareToPlay, since a plug-in's latency can depend on the sample rate and block
    // size it has just been given.
    if (result != nullptr)
        result->latencySamples = getModuleLatencySamples (plugin);

    // JUCE passes inputs and outputs in one shared set of channels, so the buffer needs the larger
    // of the two totals over all buses, not just the main ones.
    const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> work (numChannels, maxBlock);
    // At least one channel even without a main input, so the source still has a buffer to fill and
    // sets the length of the render.
    juce::AudioBuffer<float> in (juce::jmax (numIn, 1), maxBlock);
    juce::AudioBuffer<float> out (numOut, maxBlock);
    juce::MidiBuffer midi;

    bool ok = true;
    juce::int64 pos = 0;
    size_t nextPoint = 0;
    size_t nextBlockSize = 0;
    for (;;)
    {
        // Applies the points due at or before this position. Any left over lies beyond pos, so the
        // wanted length below stays at least 1. Points later than the end of the source are never
        // reached.
        for (; nextPoint < automation.size() && automation[nextPoint].sample <= pos; ++nextPoint)
            plugin.getParameters()[automation[nextPoint].paramIndex]->setValueNotifyingHost (automation[nextPoint].value);

        // Sizes are taken in rotation and cut short at the next point, so a change lands on its
        // exact sample. With size 512 and a point at 700, the blocks are 512, then 188, then 512
        // again.
        juce::int64 wanted = blockSizes[nextBlockSize];
        nextBlockSize = (nextBlockSize + 1) % blockSizes.size();
        if (nextPoint < automation.size())
            wanted = juce::jmin (wanted, automation[nextPoint].sample - pos);

        // The source fills the main input's channels (fewer: the first feeds the rest).
        in.clear();
        const int n = source (in, (int) wanted);
        if (n <= 0)
            break;

        // The last block's output is still in these channels; clearing them keeps it from
        // returning as input and leaves the other input buses silent.
        work.clear();
        for (int ch = 0; ch < numIn; ++ch)
            work.copyFrom (plugin.getChannelIndexInProcessBlockBuffer (true, 0, ch), 0, in, ch, 0, n);

        // A view of the first n samples of work, not a copy, so the plug-in's output is read back
        // from work below.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, n);
        midi.clear();
        playHead.samplePosition = pos;
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < numOut; ++ch)
            out.copyFrom (ch, 0, work, plugin.getChannelIndexInProcessBlockBuffer (false, 0, ch), 0, n);
        if (! sink (out, n))
        {
            error = "cannot take the output";
            ok = false;
            break;
        }
        pos += n;
    }

    // The transport stops, as a host's does when a render ends: one empty block tells the
    // plug-in. (JUCE's VST3 wrapper hands host writes to the processor only while the last
    // block it saw was not playing; without this, writes made after the render would reach
    // the processor only with the next block, and a state saved before it would miss them.)
    playHead.playing = false;
    // Zero samples long, but with the full channel count the plug-in was prepared for.
    juce::AudioBuffer<float> empty (work.getArrayOfWritePointers(), numChannels, 0);
    midi.clear();
    plugin.processBlock (empty, midi);

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return ok;
}

bool renderThroughPlugin (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                          double sampleRate, const KvRenderOptions& options,
                          juce::AudioBuffer<float>& output, juce::String& error, KvRenderResult* result)
{
    const int total = input.getNumSamples();
    // The output is exactly as long as the input: latency isn't removed and no tail is added. A
    // caller that wants to line the two up takes the latency from result.
    output.setSize (juce::jmax (plugin.getMainBusNumOutputChannels(), 0), total);
    output.clear();
    int readPos = 0, writePos = 0;
    const KvBlockSource source = [&] (juce::AudioBuffer<float>& block, int maxSamples)
    {
        // With 1000 samples and blocks of 512 this gives 512, 488, then 0, which ends the render.
        const int n = juce::jmin (maxSamples, total - readPos);
        for (int ch = 0; ch < block.getNumChannels() && n > 0; ++ch)
        {
            // A mono input feeds each channel of the plug-in. Otherwise channels pair up by index,
            // and those the input lacks keep the silence the render loop put there.
            const int from = input.getNumChannels() == 1 ? 0 : ch;
            if (from < input.getNumChannels())
                block.copyFrom (ch, 0, input, from, readPos, n);
        }
        readPos += juce::jmax (n, 0);
        return n;
    };
    const KvBlockSink sink = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, writePos, block, ch, 0, n);
        // Can't run past the output, since the source hands out no more than total samples and the
        // sink gets back the same counts.
        writePos += n;
        return true;
    };
    return renderStreamThroughPlugin (plugin, sampleRate, options, source, sink, error, result);
}

//==============================================================================
std::unique_ptr<juce::InputStream> openInputFile (const juce::File& file, juce::String& error)
{
    juce::String reason;
    auto stream = openRegularInput (file, reason);
    if (stream == nullptr)
        error = "cannot read " + file.getFullPathName() + reason;
    return stream;
}

bool readWavFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
                  juce::String& error)
{
    auto stream = openInputFile (file, error);
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The reader takes over the stream here, and the true argument makes JUCE delete it when the
    // data isn't WAV, so nothing is left to free on the failure path.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "not a WAV file: " + file.getFullPathName();
        return false;
    }
    // The length is 64-bit in the reader but an int in an AudioBuffer; this check makes the cast
    // below lossless.
    if (reader->numChannels == 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "unsupported WAV layout or length: " + file.getFullPathName();
        return false;
    }

    const int length = (int) reader->lengthInSamples;
    buffer.setSize ((int) reader->numChannels, length);
    if (! reader->read (&buffer, 0, length, 0, true, true))
    {
        error = "cannot read samples from " + file.getFullPathName();
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   juce::String& error, int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
    {
        error = "bits per sample must be 16, 24 or 32";
        return false;
    }
    if (buffer.getNumChannels() == 0)
    {
        error = "nothing to write to " + file.getFullPathName();
        return false;
    }

    // Written beside the target and moved over it, so a failed write leaves no half file.
    juce::TemporaryFile temp (file);
    std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The writer gets the raw pointer while the unique_ptr still owns the stream, because JUCE
    // leaves the stream to the caller when no writer can be made. Ownership is let go only after
    // the null check.
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(),
                                           bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    stream.release(); // now owned by the writer

    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // Destroying the writer completes the WAV header and closes the temporary file, which must
    // happen before the file is moved over the target.
    writer.reset();
    if (! written || ! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

juce::AudioBuffer<float> makeSineTone (double sampleRate, double frequencyHz, double seconds,
                                       double levelDbfs, int numChannels)
{
    // Limited before the cast, as converting a double outside the int range is undefined. A
    // negative duration gives an empty buffer; 0.5 s at 48000 Hz gives 24000 samples.
    const auto length = (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), std::round (seconds * sampleRate));
    // Levels at or below -1000 dB become a gain of exactly 0; -20 dBFS is a peak of 0.1.
    const double gain = juce::Decibels::decibelsToGain (levelDbfs, -1000.0);
    juce::AudioBuffer<float> tone (numChannels, length);
    for (int i = 0; i < length; ++i)
    {
        // The phase is computed afresh from the sample index in double, so rounding errors don't
        // add up over a long tone.
        const auto value = (float) (gain * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
        for (int ch = 0; ch < numChannels; ++ch)
            tone.setSample (ch, i, value);
    }
    return tone;
}

void HostNoteFilter::logMessage (const juce::String& message)
{
    // Drops messages that begin with an assertion note from JUCE's own VST3 hosting source; other
    // messages go to stderr, leaving stdout to the tool's output.
    if (message.startsWith ("JUCE Assertion failure in juce_VST3PluginFormat.cpp"))
        return;
    std::cerr << message << std::endl;
}
