// The user manuals keep up with their products: the text of each built manual, read back from
// the PDF as a reader's tools read it (pdftotext), names every host parameter as the module
// lists it to a host and every built-in preset of the product; and every product whose module
// opens a window has a manual.

#include "Hk7FactoryPresets.h"
#include "KvPluginHost.h"
#include "LmFactoryPresets.h"
#include "Ov7FactoryPresets.h"
#include "QxFactoryPresets.h"
#include "Sv7FactoryPresets.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
struct Product
{
    juce::String name;
    juce::File module; // VST3 bundle
    juce::File manual; // PDF, or none
};

std::vector<Product> readProducts()
{
    std::map<juce::String, juce::File> manuals;
    juce::StringArray lines;
    juce::File (KV_MANUAL_LIST).readLines (lines);
    for (const auto& line : lines)
        if (line.contains ("\t"))
            manuals[line.upToFirstOccurrenceOf ("\t", false, false)] =
                juce::File (line.fromFirstOccurrenceOf ("\t", false, false));
    std::vector<Product> products;
    lines.clear();
    juce::File (KV_INSTALL_PRODUCTS).readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() == 3)
            products.push_back ({ fields[0], juce::File (fields[1]),
                                  manuals.count (fields[0]) != 0 ? manuals[fields[0]] : juce::File() });
    }
    return products;
}

/** Every built-in preset name of a product: its factory list and the lists the window offers
    beside it (sections, loudness targets). */
std::vector<std::string> builtInPresetNames (const juce::String& product)
{
    std::vector<const std::vector<KvPresetData>*> tables;
    if (product == LmPresets::productName)
        tables = { &LmPresets::factoryPresets, &LmPresets::loudnessTargets };
    else if (product == "Halvesk 7")
        tables = { &Hk7FactoryPresets::presets };
    else if (product == "Quorvex 7")
        tables = { &QxFactoryPresets::presets };
    else if (product == "Ostavel 7")
        for (const auto& t : Ov7FactoryPresets::tables)
            tables.push_back (t.presets);
    else if (product == "Selvane 7")
        for (const auto& t : Sv7FactoryPresets::tables)
            tables.push_back (t.presets);
    std::vector<std::string> names;
    for (const auto* table : tables)
        for (const auto& preset : *table)
            names.push_back (preset.name);
    return names;
}

/** The PDF's text as pdftotext gives it, every run of white space (line and page breaks
    included) one blank. */
juce::String pdfText (const juce::File& pdf)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "pdftotext", "-enc", "UTF-8", pdf.getFullPathName(), "-" }))
        return {};
    const auto text = process.readAllProcessOutput();
    if (process.getExitCode() != 0)
        return {};
    juce::String flat;
    bool blank = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const bool space = juce::CharacterFunctions::isWhitespace (*p);
        if (! space)
            flat += *p;
        else if (! blank)
            flat += ' ';
        blank = space;
    }
    return flat;
}

bool isWordChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** The name as a whole: not a piece of a longer word ("Release" in "Released" does not count). */
bool namesWhole (const juce::String& text, const juce::String& name)
{
    for (int at = text.indexOf (name); at >= 0; at = text.indexOf (at + 1, name))
    {
        const bool startOk = at == 0 || ! isWordChar (text[at - 1]) || ! isWordChar (name[0]);
        const int end = at + name.length();
        const bool endOk = end >= text.length() || ! isWordChar (text[end]) || ! isWordChar (name.getLastCharacter());
        if (startOk && endOk)
            return true;
    }
    return false;
}
} // namespace

TEST (ManualText, WholeNamesAreFoundAcrossLineBreaksAndNotInsideLongerWords)
{
    const auto text =
        juce::String ("The Auto Release button. Released notes; (Loud Sync) and 80's Big Hair Gated Snare");
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        { "Release", true },                           // a whole word inside a longer name still names it
        { "Auto Release", true }, { "Releas", false }, // a piece of a word
        { "Loud Sync", true },                         // between punctuation
        { "Sync)", true },        { "80's Big Hair Gated Snare", true }, // at the end of the text
        { "Gate", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namesWhole (text, c.name), c.found) << c.name;
}

TEST (ManualText, NamesEveryHostParameterAndBuiltInPreset)
{
    int manuals = 0;
    for (const auto& product : readProducts())
    {
        if (product.manual == juce::File())
            continue;
        ++manuals;
        SCOPED_TRACE (product.name.toStdString());
        ASSERT_TRUE (product.manual.existsAsFile()) << product.manual.getFullPathName();
        const auto text = pdfText (product.manual);
        // The title page names the product: the text was read at all.
        ASSERT_TRUE (text.contains (product.name))
            << "pdftotext read nothing from " << product.manual.getFullPathName();

        juce::String error;
        auto module = loadVst3Plugin (product.module, 48000.0, 512, error);
        ASSERT_NE (module, nullptr) << error;
        juce::StringArray missing;
        const auto& parameters = module->getParameters();
        ASSERT_GT (parameters.size(), 0);
        for (auto* p : parameters)
            if (! namesWhole (text, p->getName (1024)))
                missing.add ("parameter \"" + p->getName (1024) + "\"");
        const auto presets = builtInPresetNames (product.name);
        EXPECT_FALSE (presets.empty()) << "no built-in presets known for " << product.name;
        for (const auto& name : presets)
            if (! namesWhole (text, juce::String::fromUTF8 (name.c_str())))
                missing.add ("preset \"" + juce::String::fromUTF8 (name.c_str()) + "\"");
        EXPECT_TRUE (missing.isEmpty()) << product.manual.getFileName() << " does not name:\n"
                                        << missing.joinIntoString ("\n");
    }
    EXPECT_GT (manuals, 0);
}

TEST (ManualText, EveryProductWithAWindowHasAManual)
{
    const auto products = readProducts();
    ASSERT_FALSE (products.empty());
    for (const auto& product : products)
    {
        juce::String error;
        auto module = loadVst3Plugin (product.module, 48000.0, 512, error);
        ASSERT_NE (module, nullptr) << error;
        if (module->hasEditor())
        {
            EXPECT_NE (product.manual, juce::File())
                << product.name << " opens a window but has no manual in docs/manual";
        }
    }
}
