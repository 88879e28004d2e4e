// The README pictures of Ostavel 7's displays with a signal playing: the compressor's dynamics
// view, the transient view and EQ matching (a pink source matched to a reference two dB per
// octave brighter, chosen from the user's spectra). Loads the VST3 module as a host does, opens
// the window under an X server, plays a drum-like loop (kick and snare hits over quiet noise) in
// real time, clicks and types through the window with the X test extension and writes one PNG
// per display. It works in a temporary home of its own, so the user's preferences and spectra
// stay as they are.
//     ov7_shots --plugin <module.vst3> --spectra <folder of the spectrum fixtures> --out <folder>
// Needs an X display (scripts/with-xvfb.sh) and KV_COMMON_DATA_DIR naming the built artwork.

#include "KvEditorHost.h"
#include "KvModuleEditor.h"
#include "KvPluginHost.h"
#include "KvProductIdentity.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "SpectFile.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Two bars of a simple beat at 110 bpm: kick on 1 and 3, snare on 2 and 4, hats between. */
kvhost::AudioThread::Fill beat()
{
    return [] (juce::AudioBuffer<float>& b, juce::int64 position)
    {
        const double beatSamples = rate * 60.0 / 110.0;
        juce::Random random (position);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double n = (double) (position + i);
            const double inBeat = std::fmod (n, beatSamples);
            const int beatIndex = (int) (n / beatSamples) % 4;
            const double t = inBeat / rate;
            float x = 0.004f * (random.nextFloat() * 2.0f - 1.0f);
            if (beatIndex % 2 == 0)
                x += 0.3f
                     * (float) (std::exp (-t * 18.0)
                                * std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 80.0 * std::exp (-t * 30.0))
                                            * t));
            else
                x += 0.16f * (float) std::exp (-t * 25.0) * (random.nextFloat() * 2.0f - 1.0f);
            const double half = std::fmod (n, beatSamples / 2.0) / rate;
            x += 0.03f * (float) std::exp (-half * 90.0) * (random.nextFloat() * 2.0f - 1.0f);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, x);
        }
    };
}

KvSpectrumRecord spectrum (const juce::File& folder, const char* name)
{
    SpectFile file;
    file.read (folder.getChildFile (name).getFullPathName().toRawUTF8());
    KvSpectrumRecord record;
    record.format = file.format;
    record.sampRate = file.sampRate;
    record.values = file.data;
    record.fftLen = file.fftLen;
    record.count = 1;
    return record;
}

bool write (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    const auto image = snapshotModuleEditor (plugin, 1.0f);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    const bool ok = image.isValid() && stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    std::cout << "ov7_shots: " << (ok ? "wrote " : "cannot write ") << file.getFullPathName() << "\n";
    return ok;
}

int usage()
{
    std::cerr << "usage: ov7_shots --plugin <module.vst3> --spectra <folder> --out <folder>\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String pluginPath, spectraPath, outPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String arg (argv[i]);
        if (arg == "--plugin")
            pluginPath = argv[i + 1];
        else if (arg == "--spectra")
            spectraPath = argv[i + 1];
        else if (arg == "--out")
            outPath = argv[i + 1];
        else
            return usage();
    }
    if (pluginPath.isEmpty() || spectraPath.isEmpty() || outPath.isEmpty())
        return usage();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto out = cwd.getChildFile (outPath);
    const auto spectra = cwd.getChildFile (spectraPath);
    const auto pluginFile = cwd.getChildFile (pluginPath);
    // EQ matching writes its diagnostic files into the working directory: that is the
    // temporary home too.
    char home[] = "/tmp/ov7shots-home-XXXXXX";
    if (mkdtemp (home) == nullptr || chdir (home) != 0)
        return 1;
    setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI init;
    juce::String error;
    auto plugin = loadVst3Plugin (pluginFile, rate, block, error);
    if (plugin == nullptr)
    {
        std::cerr << "ov7_shots: " << error << "\n";
        return 1;
    }
    auto& params = plugin->getParameters();
    auto set = [&params] (int index, float plain)
    {
        auto* p = params[index];
        const int steps = p->getNumSteps();
        p->setValueNotifyingHost (steps > 1 && steps <= 16 ? plain / (float) (steps - 1)
                                                           : p->getValueForText (juce::String (plain)));
    };
    // Gate, compressor and transient shaper working on the beat.
    for (const auto& [index, plain] : { std::pair<int, float> { Ov7Params::gateEnable, 1.0f },
                                        { 80, -52.0f },
                                        { 81, 3.0f },
                                        { Ov7Params::compEnable, 1.0f },
                                        { 95, -24.0f },
                                        { 96, 4.0f },
                                        { 97, 3.0f },
                                        { 99, 5.0f },
                                        { 100, 120.0f },
                                        { Ov7Params::transEnable, 1.0f },
                                        { 109, 6.0f },
                                        { 110, -6.0f } })
        set (index, plain);
    plugin->prepareToPlay (rate, block);

    int result = 0;
    {
        kvhost::AudioThread audio (*plugin, block, rate, beat());
        kvhost::WindowedEditor window (*plugin);
        kvhost::XInput input;
        if (! window.isOpen() || ! input.isOpen())
        {
            std::cerr << "ov7_shots: no window (is there an X display?)\n";
            return 1;
        }
        auto& editor = *dynamic_cast<Ov7Editor*> (window.moduleEditor());
        auto& panel = editor.getPanel();
        auto click = [&] (int button, int settleMs)
        {
            input.click (window.centreOf (*panel.buttons[button]));
            kvhost::pump (settleMs);
        };
        auto keys = [&] (std::initializer_list<const char*> names)
        {
            for (const char* name : names)
            {
                input.key (name);
                kvhost::pump (80);
            }
        };
        // Two seconds of history: the range menu's "Time Range", "2 sec".
        click (4, 200);
        keys ({ "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Return" });
        click (8, 4000);
        result |= write (*plugin, out.getChildFile ("ostavel7-dynamics.png")) ? 0 : 1;
        click (10, 4000);
        result |= write (*plugin, out.getChildFile ("ostavel7-transient.png")) ? 0 : 1;

        // The source as if learned from the track; the reference chosen from the user's spectra.
        auto& strip = editor.getOv7Processor();
        strip.getSrcSpect() = spectrum (spectra, "pink");
        strip.setSrcSpectStored (true);
        const auto user = getUserProductFolder ("Ostavel 7").getChildFile ("ReferenceSpectra");
        user.createDirectory();
        spectra.getChildFile ("tilt-up-2dB").copyFileTo (user.getChildFile ("Bright Master"));
        click (7, 300);
        click (14, 300);
        input.click (window.centreOf (panel.getEqReference()));
        kvhost::pump (300);
        keys ({ "Down", "Down", "Down", "Right", "Return" });
        kvhost::waitFor ([&] { return panel.isFitResultReady(); }, 20000);
        for (int i = 0; i < 2; ++i)
            click (29, 200);
        kvhost::pump (3000);
        result |= write (*plugin, out.getChildFile ("ostavel7-eqmatch.png")) ? 0 : 1;
        click (24, 200);
    }
    plugin->releaseResources();
    juce::File (home).deleteRecursively();
    std::cout.flush();
    // As kvshot: the snapshot drew with the module's objects in this program's JUCE copy.
    std::_Exit (result);
}
