// Editor artwork generator: draws every product's image strips and background with JUCE's
// graphics (the style in ArtStyle.cpp) and writes them as PNG into
// <common data>/Korvane/<product>/gui, and the maker's logo for the about box into a folder
// the build embeds it from.
//     kv_artgen <common data folder> <logo folder> <text font> <heading font>

#include "ArtProducts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Writes to a temporary file beside the target and swaps it in only once encoding succeeded, so a
// failed run leaves an earlier PNG as it was. The result of createDirectory is not checked: a
// folder that cannot be made shows up as a stream that does not open, and gives false.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (file);
    {
        // The inner scope closes the stream before the swap below; Windows refuses to replace or
        // move a file that is still open.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// Gives null for an unreadable file, which main checks before drawing anything.
juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: kv_artgen <common data folder> <logo folder> <text font> <heading font>\n";
        return 2;
    }
    // Declared ahead of the fonts and images so that it is destroyed after them; JUCE has to be
    // initialised while they exist.
    juce::ScopedJuceInitialiser_GUI init;
    const juce::File common (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File logoDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // The command line has the text font first, but the initialiser takes the heading font first,
    // hence argv[4] before argv[3].
    artgen::Fonts fonts { loadTypeface (juce::File (argv[4])), loadTypeface (juce::File (argv[3])) };
    if (fonts.heading == nullptr || fonts.text == nullptr)
    {
        std::cerr << "kv_artgen: cannot read the fonts\n";
        return 1;
    }

    // A failed write is counted and the run goes on, so one bad file does not hold back the rest.
    int failures = 0;
    for (const auto& product : artgen::getProducts())
    {
        const juce::File gui = common.getChildFile ("Korvane").getChildFile (product.productName).getChildFile ("gui");
        for (const auto& spec : product.strips)
        {
            juce::Image image = spec.kind == artgen::StripKind::makerLogo
                                    ? artgen::drawMakerLogo (spec.width * artgen::scale, spec.height * artgen::scale, fonts)
                                    : artgen::drawStrip (spec, product.palette, fonts);
            if (! writePng (image, gui.getChildFile (spec.fileName)))
                ++failures;
        }
        if (product.drawBackground != nullptr)
        {
            juce::Image background (juce::Image::RGB, product.width * artgen::scale, product.height * artgen::scale, true);
            {
                // The Graphics must be gone before the image is encoded, since a renderer may
                // finish its drawing only on destruction.
                juce::Graphics g (background);
                product.drawBackground (g, product, fonts);
            }
            if (! writePng (background, gui.getChildFile ("background.png")))
                ++failures;
        }
        for (const auto& spec : product.images)
        {
            juce::Image image (juce::Image::ARGB, spec.width * artgen::scale, spec.height * artgen::scale, true);
            {
                juce::Graphics g (image);
                spec.draw (g, product, fonts);
            }
            if (! writePng (image, gui.getChildFile (spec.fileName)))
                ++failures;
        }
    }
    // These are final pixels, not multiplied by the artwork scale as the strip sizes are.
    if (! writePng (artgen::drawMakerLogo (254, 114, fonts), logoDir.getChildFile ("maker_logo.png")))
        ++failures;
    if (failures != 0)
        std::cerr << "kv_artgen: " << failures << " files could not be written\n";
    return failures == 0 ? 0 : 1;
}
