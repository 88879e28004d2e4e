// Corvelin: converts a SOFA measurement of a head into a user HRTF set of Selvane 7.
//
//   corvelin                                   a window asks for the SOFA file and the set name
//   corvelin --in <file.sofa> --name <Folder/Name> [--folder <HRTF folder>] [--replace]
//
// The set goes into Selvane 7's user HRTF folder (or --folder) as the file pair the panner
// reads, and is listed in its HRTF menu the next time the menu opens. A conversion that takes
// longer than a second reports its progress on the standard error once a second. Exit status:
// 0 written, 1 the conversion failed, 2 the command line was wrong.

#include "SofaConvert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
void printUsage (FILE* out)
{
    std::fputs ("usage: corvelin [--in <file.sofa> --name <Folder/Name> [--folder <HRTF folder>] [--replace]]\n"
                "Without arguments a window asks for the SOFA file and the set name.\n",
                out);
}

/** The conversion on a thread of its own, its progress reported once a second after the first
    (a long measurement takes a few seconds to read and to convert). */
corvelin::Result convertShowingProgress (const corvelin::Options& options)
{
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    std::atomic<double> fraction { -1.0 }; // -1 while the file is read
    corvelin::Result result;
    std::thread worker (
        [&]
        {
            corvelin::Result r = corvelin::convert (options, [&] (double f) { fraction = f; });
            const std::lock_guard<std::mutex> guard (lock);
            result = std::move (r);
            finished = true;
            changed.notify_all();
        });
    const auto start = Clock::now();
    int shown = -2;
    {
        std::unique_lock<std::mutex> guard (lock);
        for (auto next = start + std::chrono::seconds (1); ! changed.wait_until (guard, next, [&] { return finished; });
             next += std::chrono::seconds (1))
        {
            const double f = fraction;
            const int percent = f < 0.0 ? -1 : (int) (100.0 * f);
            if (percent == shown)
                continue;
            shown = percent;
            if (percent < 0)
                std::fprintf (stderr, "corvelin: reading '%s'...\n", options.sofaPath.c_str());
            else
                std::fprintf (stderr, "corvelin: %d %% converted\n", percent);
        }
    }
    worker.join();
    return result;
}

int runCommandLine (int argc, char** argv)
{
    corvelin::Options options;
    options.hrtfFolder = corvelin::defaultHrtfFolder();
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (a, "--in") == 0 && hasValue)
            options.sofaPath = argv[++i];
        else if (std::strcmp (a, "--name") == 0 && hasValue)
            options.setName = argv[++i];
        else if (std::strcmp (a, "--folder") == 0 && hasValue)
            options.hrtfFolder = argv[++i];
        else if (std::strcmp (a, "--replace") == 0)
            options.replace = true;
        else if (std::strcmp (a, "--help") == 0 || std::strcmp (a, "-h") == 0)
        {
            printUsage (stdout);
            return 0;
        }
        else
        {
            std::fprintf (stderr, "corvelin: unknown or incomplete option '%s'\n", a);
            printUsage (stderr);
            return 2;
        }
    }
    if (options.sofaPath.empty() || options.setName.empty())
    {
        printUsage (stderr);
        return 2;
    }
    const corvelin::Result r = convertShowingProgress (options);
    std::fprintf (r.ok ? stdout : stderr, "corvelin: %s\n", r.message.c_str());
    if (r.ok)
        std::printf ("corvelin: %s\ncorvelin: %s\n", r.infoPath.c_str(), r.coefficientPath.c_str());
    return r.ok ? 0 : 1;
}

//==============================================================================
/** The window: the SOFA file, the set name, Convert, and what happened. */
class ConverterComponent : public juce::Component, private juce::Timer
{
public:
    ConverterComponent()
    {
        for (auto* l : { &fileLabel, &nameLabel })
            addAndMakeVisible (*l);
        fileLabel.setText ("SOFA file:", juce::dontSendNotification);
        nameLabel.setText ("Set name:", juce::dontSendNotification);
        fileBox.setReadOnly (true);
        addAndMakeVisible (fileBox);
        nameBox.setTextToShowWhenEmpty ("for example Lab/Subject1", juce::Colours::grey);
        addAndMakeVisible (nameBox);
        chooseButton.onClick = [this] { chooseFile(); };
        addAndMakeVisible (chooseButton);
        convertButton.onClick = [this] { startConversion (false); };
        addAndMakeVisible (convertButton);
        status.setJustificationType (juce::Justification::topLeft);
        status.setText ("The set is written into " + juce::String (corvelin::defaultHrtfFolder())
                            + " and listed in Selvane 7's HRIR menu the next time it opens.",
                        juce::dontSendNotification);
        addAndMakeVisible (status);
        setSize (560, 200);
    }

    ~ConverterComponent() override
    {
        // A conversion stops before its next direction: closing waits at most for that (or for
        // the file's read, which only ever reads a regular file).
        stopTimer();
        stopRequested = true;
        if (worker.joinable())
            worker.join();
    }

    void resized() override
    {
        auto r = getLocalBounds().reduced (12);
        auto row = r.removeFromTop (28);
        fileLabel.setBounds (row.removeFromLeft (90));
        chooseButton.setBounds (row.removeFromRight (90));
        fileBox.setBounds (row.reduced (4, 0));
        r.removeFromTop (8);
        row = r.removeFromTop (28);
        nameLabel.setBounds (row.removeFromLeft (90));
        convertButton.setBounds (row.removeFromRight (90));
        nameBox.setBounds (row.reduced (4, 0));
        r.removeFromTop (12);
        status.setBounds (r);
    }

private:
    void chooseFile()
    {
        chooser = std::make_unique<juce::FileChooser> ("Choose a SOFA file", juce::File(), "*.sofa");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& c)
                              {
                                  if (c.getResult() != juce::File())
                                      fileBox.setText (c.getResult().getFullPathName());
                              });
    }

    void startConversion (bool replace)
    {
        if (busy)
            return;
        corvelin::Options options;
        options.sofaPath = fileBox.getText().toStdString();
        options.setName = nameBox.getText().trim().toStdString();
        options.hrtfFolder = corvelin::defaultHrtfFolder();
        options.replace = replace;
        std::string why;
        if (options.sofaPath.empty())
        {
            status.setText ("Please choose a SOFA file.", juce::dontSendNotification);
            return;
        }
        if (! corvelin::isValidSetName (options.setName, why))
        {
            status.setText (why, juce::dontSendNotification);
            return;
        }
        busy = true;
        fraction = -1.0;
        convertButton.setEnabled (false);
        if (worker.joinable())
            worker.join();
        worker = std::thread (
            [this, options]
            {
                result = corvelin::convert (
                    options, [this] (double f) { fraction = f; }, [this] { return stopRequested.load(); });
                finished = true;
            });
        startTimer (100);
    }

    void timerCallback() override
    {
        if (! finished)
        {
            const double f = fraction;
            status.setText (f < 0.0 ? juce::String ("Reading the SOFA file...")
                                    : juce::String::formatted ("Converting... %d %%", (int) (100.0 * f)),
                            juce::dontSendNotification);
            return;
        }
        stopTimer();
        worker.join();
        finished = false;
        busy = false;
        convertButton.setEnabled (true);
        status.setText (result.message, juce::dontSendNotification);
        if (! result.ok && result.message.find ("already exists") != std::string::npos)
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace the set?",
                                                juce::String (result.message) + " Replace it?", "Replace", "Cancel",
                                                this,
                                                juce::ModalCallbackFunction::create (
                                                    [this] (int r)
                                                    {
                                                        if (r == 1)
                                                            startConversion (true);
                                                    }));
    }

    juce::Label fileLabel, nameLabel, status;
    juce::TextEditor fileBox, nameBox;
    juce::TextButton chooseButton { "Choose..." }, convertButton { "Convert" };
    std::unique_ptr<juce::FileChooser> chooser;
    std::thread worker;
    std::atomic<bool> finished { false };
    std::atomic<double> fraction { -1.0 }; // -1 while the file is read
    std::atomic<bool> stopRequested { false };
    bool busy = false;
    corvelin::Result result;
};

class ConverterWindow : public juce::DocumentWindow
{
public:
    ConverterWindow() : juce::DocumentWindow ("Corvelin", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new ConverterComponent(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

/** Without a window manager the X server refuses a few of the window's decoration requests,
    which Xlib's default handler would make fatal; the window works without them. */
int reportXError (Display*, XErrorEvent* e)
{
    std::fprintf (stderr, "corvelin: X request %d refused (error %d)\n", (int) e->request_code, (int) e->error_code);
    return 0;
}

int runWindow()
{
    XSetErrorHandler (reportXError);
    juce::ScopedJuceInitialiser_GUI init;
    {
        ConverterWindow window;
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return argc > 1 ? runCommandLine (argc, argv) : runWindow();
}
