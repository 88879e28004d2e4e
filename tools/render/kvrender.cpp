// kvrender: loads a VST3 module through JUCE's VST3 hosting and renders a WAV file
// (or a generated tone) through it.

#include "KvPluginHost.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The defaults quoted in this text are written out by hand, so a change to defaultToneDbfs,
// defaultRate or the initial values in Options needs the same change here.
const char* const usageText =
    "usage: kvrender --plugin <path.vst3> (--in <in.wav> | --tone <Hz>,<seconds>[,<dBFS>]) --out <out.wav> [options]\n"
    "       kvrender --plugin <path.vst3> --list-params [options]\n"
    "\n"
    "  --plugin <path.vst3>           VST3 bundle to load (required)\n"
    "  --in <in.wav>                  input file\n"
    "  --tone <Hz>,<seconds>[,<dBFS>] stereo sine input instead of a file (level default -6 dBFS)\n"
    "  --out <out.wav>                output file (required unless --list-params)\n"
    "  --rate <Hz>                    sample rate (default: the input file's, else 48000)\n"
    "  --block <n>                    block size (default 512)\n"
    "  --tempo <bpm>                  tempo the transport reports (default: none)\n"
    "  --param <name|#index>=<0..1>   set a parameter's normalised value (repeatable)\n"
    "  --param-text <name|#index>=<text>  set a parameter from a text it reads: one of its choices,\n"
    "                                 or a number with or without its unit (repeatable)\n"
    "  --state <file>                 load a plug-in state before rendering\n"
    "  --save-state <file>            save the plug-in state afterwards\n"
    "  --list-params                  print index, name, normalised value and text of each parameter\n"
    "  --bits 16|24|32                output sample format (default 32: float)\n"
    "  --help                         this text\n";

constexpr double defaultToneDbfs = -6.0;
constexpr double defaultRate = 48000.0;

// One --param or --param-text, kept as text until run applies it, because a name can only be
// looked up once the plug-in is loaded. parseArguments fills it by position, so the order of the
// fields matters.
struct ParamSetting
{
    juce::String target; // name or #index
    juce::String text;   // display text, or the normalised value as written
    bool isText = false;
};

// Filled by parseArguments and only read by run. An empty path means that the option was not
// given.
struct Options
{
    juce::String pluginPath, inPath, outPath, statePath, saveStatePath;
    bool hasTone = false;
    double toneHz = 0.0, toneSeconds = 0.0, toneDbfs = defaultToneDbfs;
    double rate = 0.0; // 0: from the input file, else defaultRate
    int blockSize = 512;
    // 0 stands for no tempo; parseArguments accepts nothing below 1, so a given value cannot be
    // mistaken for it.
    double tempo = 0.0;
    int bits = 32;
    bool listParams = false;
    bool help = false;
    std::vector<ParamSetting> params;
};

// Returns the exit code 1, so that callers can write return fail (...). Line breaks become spaces
// to keep the message on one line; the two strings are matched by position and must stay equally
// long.
int fail (const juce::String& message)
{
    std::cerr << "error: " << message.replaceCharacters ("\r\n", "  ") << std::endl;
    return 1;
}

// Accepts text only if strtod consumes all of it after trimming: "0.5" passes, "48k" stops at the
// k and fails. On failure value may already have been overwritten, so callers must not use it
// then.
bool parseNumber (const juce::String& text, double& value)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod reports an out-of-range number through errno but never clears it, so an older error
    // would otherwise fail a good number.
    errno = 0;
    value = std::strtod (s.c_str(), &end);
    // strtod also reads "inf" and "nan" without an error, hence the separate test for a finite
    // value.
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite (value);
}

// Goes through parseNumber, so "512.0" and "5.12e2" both give 512 while "512.5" fails. The range
// test comes before the cast, which therefore cannot overflow; value is untouched on failure.
bool parseInt (const juce::String& text, int low, int high, int& value)
{
    double number = 0.0;
    if (! parseNumber (text, number) || number != std::floor (number) || number < low || number > high)
        return false;
    value = (int) number;
    return true;
}

// getChildFile returns an absolute path as it is and resolves a relative one against the working
// directory, which juce::File's own constructor does not do.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Expects error to be empty on entry, since the final result is whether it still is. A repeated
// option replaces its earlier value, except for the parameter settings, which accumulate in
// command-line order.
bool parseArguments (int argc, char** argv, Options& opts, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--help" || arg == "-h")
        {
            // Leaves at once, so --help works without the required options; a mistake before it on
            // the command line is still reported.
            opts.help = true;
            return true;
        }
        if (arg == "--list-params")
        {
            opts.listParams = true;
            continue;
        }

        // An option listed here without a branch of its own below would end up in the last else
        // and be read as a parameter setting.
        static const juce::StringArray withValue { "--plugin", "--in", "--tone", "--out", "--rate", "--block",
                                                   "--param", "--param-text", "--state", "--save-state", "--bits",
                                                   "--tempo" };
        if (! withValue.contains (arg))
        {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc)
        {
            error = arg + " needs a value";
            return false;
        }
        // Advances i past the value, so the loop does not see it as an option. The value is taken
        // as it stands, even if it begins with dashes.
        const juce::String value (argv[++i]);

        if (arg == "--plugin")
            opts.pluginPath = value;
        else if (arg == "--in")
            opts.inPath = value;
        else if (arg == "--out")
            opts.outPath = value;
        else if (arg == "--state")
            opts.statePath = value;
        else if (arg == "--save-state")
            opts.saveStatePath = value;
        else if (arg == "--rate")
        {
            if (! parseNumber (value, opts.rate) || opts.rate < 1000.0 || opts.rate > 1.0e6)
            {
                error = "--rate must be a sample rate in Hz";
                return false;
            }
        }
        else if (arg == "--block")
        {
            if (! parseInt (value, 1, 65536, opts.blockSize))
            {
                error = "--block must be a whole number in 1..65536";
                return false;
            }
        }
        else if (arg == "--tempo")
        {
            if (! parseNumber (value, opts.tempo) || opts.tempo < 1.0 || opts.tempo > 1000.0)
            {
                error = "--tempo must be beats per minute in 1..1000";
                return false;
            }
        }
        else if (arg == "--bits")
        {
            // The range passes values such as 20, so the three supported sizes are tested one by
            // one as well.
            if (! parseInt (value, 16, 32, opts.bits) || (opts.bits != 16 && opts.bits != 24 && opts.bits != 32))
            {
                error = "--bits must be 16, 24 or 32";
                return false;
            }
        }
        else if (arg == "--tone")
        {
            const auto fields = juce::StringArray::fromTokens (value, ",", {});
            // The chain stops at the first bad field. "1000,2" keeps the default level,
            // "1000,2,-12" sets it, and a third field that is present but empty fails in
            // parseNumber.
            opts.hasTone = (fields.size() == 2 || fields.size() == 3)
                           && parseNumber (fields[0], opts.toneHz) && opts.toneHz > 0.0
                           && parseNumber (fields[1], opts.toneSeconds) && opts.toneSeconds > 0.0
                           && opts.toneSeconds <= 3600.0
                           && (fields.size() == 2 || parseNumber (fields[2], opts.toneDbfs));
            if (! opts.hasTone)
            {
                error = "--tone must be <Hz>,<seconds>[,<dBFS>] with a positive frequency and 0 < seconds <= 3600";
                return false;
            }
        }
        else // --param, --param-text
        {
            // Splits at the first equals sign, so a value may contain more of them but a parameter
            // name cannot. Without any sign the index is -1, which the test below refuses together
            // with an empty name.
            const int equals = value.indexOfChar ('=');
            ParamSetting setting { value.substring (0, equals).trim(), value.substring (equals + 1),
                                   arg == "--param-text" };
            if (equals <= 0 || setting.target.isEmpty())
            {
                error = arg + " must be <name-or-#index>=<value>";
                return false;
            }
            double normalised = 0.0;
            // A normalised value is checked here, before a plug-in is loaded. A display text
            // passes unchecked, because only the parameter itself can tell whether it reads it.
            if (! setting.isText && ! (parseNumber (setting.text, normalised) && normalised >= 0.0 && normalised <= 1.0))
            {
                error = "--param value for \"" + setting.target + "\" must be a number within 0..1";
                return false;
            }
            opts.params.push_back (setting);
        }
    }

    // Reports only the first problem found. --in together with --list-params and no --out is
    // allowed: the file is then opened just for its sample rate.
    if (opts.pluginPath.isEmpty())
        error = "--plugin is required";
    else if (opts.inPath.isNotEmpty() && opts.hasTone)
        error = "--in and --tone exclude each other";
    else if (opts.outPath.isEmpty() && ! opts.listParams)
        error = "--out is required (unless --list-params)";
    else if (opts.outPath.isNotEmpty() && opts.inPath.isEmpty() && ! opts.hasTone)
        error = "--in or --tone is required with --out";
    return error.isEmpty();
}

// A gain of 0.5 gives "-6.02". Silence has no finite level and is written as "-inf"; the floor of
// -1000 keeps very quiet peaks from being raised to JUCE's higher default floor.
juce::String formatDbfs (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 2) : juce::String ("-inf");
}

// A whole rate prints without a fraction, as "48000"; any other gets three decimals, as
// "44100.500".
juce::String formatRate (double rate)
{
    return juce::String (rate, rate == std::floor (rate) ? 0 : 3);
}

// Prints one tab-separated line per parameter, and the index printed is the one that "#index"
// takes. run calls it after applying the state and settings, so the values include them.
void listParameters (const juce::AudioProcessor& plugin)
{
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        const auto* p = params[i];
        const float value = p->getValue();
        auto text = p->getText (value, 1024);
        // Some parameters already put the unit in their text; the test avoids output such as "3.5
        // dB dB".
        if (p->getLabel().isNotEmpty() && ! text.endsWith (p->getLabel()))
            text << " " << p->getLabel();
        std::cout << "#" << i << "\t" << p->getName (1024) << "\t" << juce::String (value, 6) << "\t" << text
                  << "\n";
    }
}

constexpr int ioBufferBytes = 1 << 20;

/** The input, read block by block: a WAV file or a generated tone (the same samples as
    makeSineTone). */
class InputStream
{
public:
    // On success length and rate describe the file, and a non-null reader makes read take its
    // samples from there. An empty file is accepted; its first read returns 0.
    bool openFile (const juce::File& file, juce::String& error)
    {
        auto stream = openInputFile (file, error);
        if (stream == nullptr)
            return false;
        // Large reads: a long file costs what reading it costs, not one small read per block.
        auto* buffered = new juce::BufferedInputStream (stream.release(), ioBufferBytes, true);
        // Ownership passes along the chain: the buffered stream deletes the file stream, and the
        // reader deletes the buffered one. The true argument also has JUCE delete it when no
        // reader can be made, so the failure path frees nothing.
        reader.reset (juce::WavAudioFormat().createReaderFor (buffered, true));
        if (reader == nullptr)
        {
            error = "not a WAV file: " + file.getFullPathName();
            return false;
        }
        if (reader->numChannels == 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        {
            error = "unsupported WAV layout or length: " + file.getFullPathName();
            return false;
        }
        length = reader->lengthInSamples;
        rate = reader->sampleRate;
        return true;
    }

    // Leaves reader null, which is what makes read generate the sine. The length is rounded to
    // whole samples: 0.5 s at 48000 Hz gives 24000.
    void openTone (double sampleRate, double hz, double seconds, double dbfs)
    {
        rate = sampleRate;
        toneHz = hz;
        toneGain = juce::Decibels::decibelsToGain (dbfs, -1000.0);
        length = (juce::int64) std::llround (seconds * sampleRate);
    }

    double getRate() const { return rate; }

    /** Fills the block's channels (a mono file feeds all, extra file channels are dropped). */
    int read (juce::AudioBuffer<float>& block, int maxSamples)
    {
        // The minimum is taken in 64 bits before the cast. With 1000 samples in all and 512 asked
        // for at position 768, n is 232; the next call gets 0, which ends the render.
        const int n = (int) juce::jmin ((juce::int64) maxSamples, length - pos);
        if (n <= 0)
            return 0;
        if (reader != nullptr)
        {
            const int fileChannels = (int) reader->numChannels;
            // A reader with several channels, but fewer than the block, goes through scratch
            // instead, so that exactly the file's channels are copied and the block's further
            // channels stay as the caller passed them.
            if (fileChannels == 1 || fileChannels >= block.getNumChannels())
            {
                // Straight into the block: the file's first channels, or its one channel.
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), juce::jmin (fileChannels, block.getNumChannels()), n);
                if (! reader->read (&view, 0, n, pos, true, true))
                    return 0;
                // Copies the one channel just read to the others; the loop does nothing unless the
                // file is mono.
                for (int ch = 1; fileChannels == 1 && ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, block, 0, 0, n);
            }
            else
            {
                // The last argument keeps the memory already allocated, so a shorter block does
                // not cause a new allocation.
                scratch.setSize (fileChannels, n, false, false, true);
                if (! reader->read (&scratch, 0, n, pos, true, true))
                    return 0;
                for (int ch = 0; ch < fileChannels; ++ch)
                    block.copyFrom (ch, 0, scratch, ch, 0, n);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // The phase comes from the absolute position rather than a running sum, so the
                // tone continues without a step across blocks of any size and gathers no rounding
                // error.
                const auto value = (float) (toneGain * std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (pos + i) / rate));
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.setSample (ch, i, value);
            }
        }
        pos += n;
        return n;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> scratch;
    juce::int64 length = 0, pos = 0;
    double rate = 0.0, toneHz = 0.0, toneGain = 1.0;
};

/** The output WAV, written block by block beside the target and moved over it at the end, so
    a failed render leaves no half file. */
class OutputStream
{
public:
    OutputStream (const juce::File& target) : temp (target) {}

    // Must succeed before write is called, since write uses the writer without a test.
    bool open (double rate, int channels, int bits, juce::String& error)
    {
        std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream (ioBufferBytes));
        // The writer takes over the stream only if it is created, so the unique_ptr keeps it until
        // then and frees it when creation fails.
        if (stream != nullptr)
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write " + temp.getTargetFile().getFullPathName();
            return false;
        }
        stream.release(); // now owned by the writer
        return true;
    }

    // Only the first n samples of the block count. The peak is taken from the float samples before
    // conversion, so it can exceed 0 dBFS even where an integer file is clipped.
    bool write (const juce::AudioBuffer<float>& block, int n)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, n));
        samples += n;
        return writer->writeFromAudioSampleBuffer (block, 0, n);
    }

    bool finish()
    {
        // Destroying the writer completes the WAV header and closes the file, which has to happen
        // before the file is moved.
        writer.reset();
        return temp.overwriteTargetFileWithTemporary();
    }

    float peak = 0.0f;
    juce::int64 samples = 0;

private:
    // Declared before writer so that it is destroyed after it: the file is closed by the time an
    // unfinished temporary is deleted.
    juce::TemporaryFile temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// The input is opened before the plug-in because its rate is the one the plug-in is loaded with.
// Returns the process exit code.
int run (const Options& opts)
{
    juce::String error;
    InputStream input;
    double rate = opts.rate;

    if (opts.inPath.isNotEmpty())
    {
        if (! input.openFile (fileFromArgument (opts.inPath), error))
            return fail (error);
        const double fileRate = input.getRate();
        if (opts.rate > 0.0 && opts.rate != fileRate)
            return fail ("--rate " + formatRate (opts.rate) + " differs from the input file's rate "
                         + formatRate (fileRate) + " (no resampling)");
        rate = fileRate;
    }
    if (rate <= 0.0)
        rate = defaultRate;
    if (opts.hasTone)
        input.openTone (rate, opts.toneHz, opts.toneSeconds, opts.toneDbfs);

    auto plugin = loadVst3Plugin (fileFromArgument (opts.pluginPath), rate, opts.blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    // The state goes in before the single settings, so --param and --param-text override what it
    // holds.
    if (opts.statePath.isNotEmpty() && ! loadStateFile (*plugin, fileFromArgument (opts.statePath), error))
        return fail (error);

    // Applied in command-line order, so the later of two settings for the same parameter wins. The
    // first failure ends the run before anything is rendered.
    for (const auto& setting : opts.params)
    {
        const bool ok = setting.isText ? setParameterText (*plugin, setting.target, setting.text, error)
                                       : setParameterNormalised (*plugin, setting.target, setting.text.getFloatValue(), error);
        if (! ok)
            return fail (error);
    }

    if (opts.listParams)
        listParameters (*plugin);

    if (opts.outPath.isNotEmpty())
    {
        plugin->enableAllBuses();
        // Read after the buses are enabled, because the WAV is opened with this count and has to
        // match the blocks that the render delivers.
        const int channels = plugin->getMainBusNumOutputChannels();
        const auto outFile = fileFromArgument (opts.outPath);
        if (channels <= 0)
            return fail ("nothing to write to " + outFile.getFullPathName());
        if (opts.bits != 16 && opts.bits != 24 && opts.bits != 32)
            return fail ("bits per sample must be 16, 24 or 32");
        // Each early return below destroys this object without finish, which drops the temporary
        // file and leaves an existing target as it was.
        OutputStream output (outFile);
        if (! output.open (rate, channels, opts.bits, error))
            return fail (error);

        KvRenderOptions renderOptions;
        renderOptions.blockSize = opts.blockSize;
        renderOptions.tempo = opts.tempo;
        renderOptions.nonRealtime = true; // a file render, not a live stream
        KvRenderResult rendered;
        // Both callbacks hold references to local objects, which is enough because they are used
        // only during the render call below.
        const KvBlockSource source = [&input] (juce::AudioBuffer<float>& block, int maxSamples) { return input.read (block, maxSamples); };
        const KvBlockSink sink = [&output] (const juce::AudioBuffer<float>& block, int n) { return output.write (block, n); };
        // This one message is recognised by its exact text and replaced by one that names the
        // file, so its wording must stay the same on both sides.
        if (! renderStreamThroughPlugin (*plugin, rate, renderOptions, source, sink, error, &rendered))
            return fail (error == "cannot take the output" ? "cannot write " + outFile.getFullPathName() : error);
        if (! output.finish())
            return fail ("cannot write " + outFile.getFullPathName());

        std::cout << "plug-in: " << plugin->getName() << "\n"
                  << "rate: " << formatRate (rate) << " Hz, block: " << opts.blockSize
                  << ", samples: " << output.samples << ", latency: " << rendered.latencySamples
                  << " samples\n"
                  << "output: " << outFile.getFullPathName() << " (" << channels << " ch, "
                  << opts.bits << "-bit), peak " << formatDbfs (output.peak) << " dBFS\n";
    }

    // Comes after the render, so the saved state includes whatever rendering changed. Without
    // --out it simply stores the loaded state with the settings applied.
    if (opts.saveStatePath.isNotEmpty() && ! saveStateFile (*plugin, fileFromArgument (opts.saveStatePath), error))
        return fail (error);

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Options opts;
    juce::String error;
    // Arguments are handled before JUCE is initialised, so --help and usage errors need neither a
    // message thread nor a plug-in.
    if (! parseArguments (argc, argv, opts, error))
        return fail (error + " (see --help)");
    if (opts.help)
    {
        std::cout << usageText;
        return 0;
    }

    // VST3 hosting runs on the message thread: this one.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Declared after juceInit, so it is removed as the logger before JUCE shuts down; it covers
    // the whole run, including the plug-in's destruction.
    const HostNoteFilter filter;
    return run (opts);
}
