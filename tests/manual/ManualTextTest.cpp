// The user manuals keep up with their products: the text of each built manual, read back from
// the PDF as a reader's tools read it (pdftotext), names every host parameter as the module
// lists it to a host and every built-in preset of the product, and the presets a product opens
// with and takes its defaults from; every file, folder and program path a manual names is one
// the product's code uses (or a folder on the way to one); the defaults a table gives beside
// several parameters, one for all or one for each, are the host's; every latency figure, in a
// product's latency table or in its text, is what its processor, created here, reports; and
// every product whose module opens a window has a manual.

#include "InstallSupport.h"
#include "ManualTextSupport.h"
#include "Hk7FactoryPresets.h"
#include "Hk7Processor.h"
#include "KvParameter.h"
#include "KvPluginHost.h"
#include "KvPresetFiles.h"
#include "KvProcessorConfig.h"
#include "KvProductIdentity.h"
#include "LmFactoryPresets.h"
#include "LmProcessor.h"
#include "Ov7EqReference.h"
#include "Ov7FactoryPresets.h"
#include "Ov7Processor.h"
#include "QxFactoryPresets.h"
#include "QxProcessor.h"
#include "Sv7FactoryPresets.h"
#include "Sv7Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
struct Product
{
    juce::String name;
    juce::File module; // VST3 bundle
    juce::File manual; // PDF, or none
    juce::File html;   // the HTML the PDF was made from, or none
};

std::vector<Product> readProducts()
{
    std::map<juce::String, juce::StringArray> manuals;
    juce::StringArray lines;
    juce::File (KV_MANUAL_LIST).readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() == 3)
            manuals[fields[0]] = fields;
    }
    std::vector<Product> products;
    lines.clear();
    juce::File (KV_INSTALL_PRODUCTS).readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() != 3)
            continue;
        Product p { fields[0], juce::File (fields[1]), {}, {} };
        if (manuals.count (fields[0]) != 0)
        {
            p.manual = juce::File (manuals[fields[0]][1]);
            p.html = juce::File (manuals[fields[0]][2]);
        }
        products.push_back (p);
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

//==============================================================================
// Paths

juce::String unescapeHtml (juce::String text)
{
    return text.replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&quot;", "\"")
        .replace ("&#39;", "'")
        .replace ("&amp;", "&");
}

/** What a manual names as a file or folder. The text writes paths as code ("`~/.config/...`")
    and file names in quotes or as code; anything else that looks like a path is reported, as
    it could not be checked. Code marked as an example ("`...`{.example}") names a file of the
    user's own: its path must lie in one of the code's folders, its name is the user's. */
struct NamedPaths
{
    juce::StringArray paths;        // absolute, or from the home folder ("~/...")
    juce::StringArray fileNames;    // "Lumeric 7 Prefs.xml"
    juce::StringArray examplePaths; // "~/.config/Korvane/SelvaneHRTFs/Lab"
    juce::StringArray uncheckable;  // a path outside a code span
};

bool isPathText (const juce::String& t)
{
    return (t.startsWith ("~/") || t.startsWith ("/")) && t.length() > 1
           && ! juce::CharacterFunctions::isWhitespace (t[1]);
}

bool isFileNameText (const juce::String& t)
{
    for (const char* ending : { ".xml", ".txt", ".pdf", ".so", ".vst3" })
        if (t.endsWithIgnoreCase (ending) && t.length() > (int) std::strlen (ending) && ! t.startsWithChar ('.')
            && ! t.containsChar ('/'))
            return true;
    return false;
}

/** The words of a command line as a shell splits them (quotes kept together, then removed). */
juce::StringArray shellWords (const juce::String& line)
{
    juce::StringArray words;
    juce::String word;
    juce::juce_wchar quote = 0;
    bool any = false;
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else
                word += c;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            any = true;
        }
        else if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (any || word.isNotEmpty())
                words.add (word);
            word.clear();
            any = false;
        }
        else
            word += c;
    }
    if (any || word.isNotEmpty())
        words.add (word);
    return words;
}

/** Quoted file names of one run of text. */
void addQuotedFileNames (const juce::String& text, juce::StringArray& out)
{
    for (int q = text.indexOfChar ('"'); q >= 0;)
    {
        const int end = text.indexOfChar (q + 1, '"');
        if (end < 0)
            break;
        const auto quoted = text.substring (q + 1, end);
        if (isFileNameText (quoted))
            out.add (quoted);
        q = text.indexOfChar (end + 1, '"');
    }
}

NamedPaths namedPaths (const juce::String& html)
{
    NamedPaths named;
    juce::String outside;
    int at = 0;
    for (int open = html.indexOf ("<code"); open >= 0; open = html.indexOf (at, "<code"))
    {
        const int bodyStart = html.indexOfChar (open, '>') + 1;
        const int close = html.indexOf (open, "</code>");
        if (bodyStart <= 0 || close < 0)
            break;
        outside << html.substring (at, open) << "<code/>";
        const auto code = unescapeHtml (html.substring (bodyStart, close)).trim();
        const bool example = html.substring (open, bodyStart).contains ("example");
        if (example)
        {
            if (isPathText (code))
                named.examplePaths.add (code);
        }
        else if (html.substring (juce::jmax (0, open - 5), open) == "<pre>")
        {
            // A command line: its words that are paths.
            juce::StringArray lines;
            lines.addLines (code);
            for (const auto& line : lines)
                for (const auto& word : shellWords (line))
                    if (isPathText (word))
                        named.paths.add (word);
        }
        else if (isPathText (code))
            named.paths.add (code);
        else if (isFileNameText (code))
            named.fileNames.add (code);
        at = close + 7;
    }
    outside << html.substring (at);
    // Quoted file names, each text between two tags on its own (attributes hold quotes too).
    juce::String text;
    bool inTag = false;
    for (auto p = outside.getCharPointer();; ++p)
    {
        const auto c = *p;
        if (c == 0 || c == '<')
        {
            const auto run = unescapeHtml (text);
            addQuotedFileNames (run, named.fileNames);
            for (const char* mark : { "~/", "/opt/", ".config/" })
                for (int i = run.indexOf (mark); i >= 0; i = run.indexOf (i + 1, mark))
                    named.uncheckable.add (run.substring (juce::jmax (0, i - 20), i + 40));
            text.clear();
            inTag = c == '<';
            if (c == 0)
                break;
        }
        else if (c == '>')
            inTag = false;
        else if (! inTag)
            text += c;
    }
    return named;
}

/** A manual's path as the code sees it: "~" is the home folder, and the code's default
    machine-wide data folder stands for the data folder in use. */
juce::File resolveNamedPath (const juce::String& path, const juce::File& home, const juce::File& defaultData,
                             const juce::File& data)
{
    if (path == "~" || path.startsWith ("~/"))
        return home.getChildFile (path.substring (2));
    const juce::File f (path.trimCharactersAtEnd ("/"));
    if (f == defaultData || f.isAChildOf (defaultData))
        return data.getChildFile (f.getRelativePathFrom (defaultData));
    return f;
}

/** An example of the user's own files is right when it lies in one of the code's folders. */
bool isInACodeFolder (const juce::File& named, const juce::Array<juce::File>& code)
{
    for (const auto& c : code)
        if (named.isAChildOf (c))
            return true;
    return false;
}

/** A named path is right when it is one of the code's files or folders, or a folder on the way
    to one. */
bool isCodePathOrOnTheWay (const juce::File& named, const juce::Array<juce::File>& code)
{
    for (const auto& c : code)
        if (c == named || c.isAChildOf (named))
            return true;
    return false;
}

bool isCodeFileName (const juce::String& name, const juce::Array<juce::File>& code)
{
    for (const auto& c : code)
        if (c.getFileName() == name)
            return true;
    return false;
}

/** The files and folders a product's code reads, writes or starts (with HOME and
    KV_COMMON_DATA_DIR as they are now), and everything the install step put in place for it. */
juce::Array<juce::File> codeFiles (const juce::String& product, const juce::File& home, const juce::File& data)
{
    const std::string name = product.toStdString();
    const char* p = name.c_str();
    juce::Array<juce::File> files { getUserProductFolder (p),
                                    getPrefsFile (p),
                                    getLogFile (p),
                                    KvPresetFiles::getUserPresetFile (p, true),
                                    getCommonProductFolder (p),
                                    kvGetManualFile (p),
                                    getGuiFile (p, "logo.png").getParentDirectory() };
    if (product == Ov7Processor::productInfo.productName)
        files.addArray ({ Ov7PanelViews::EqReferenceComponent::getUserFolder(),
                          Ov7PanelViews::EqReferenceComponent::getFactoryFolder() });
    if (product == "Selvane 7")
    {
        files.addArray (Sv7Processor::getHrtfFolderFiles());
        files.add (Sv7Processor::getDefaultConverterFile());
    }
    for (const auto& root : { home.getChildFile (".vst3"), home.getChildFile (".vst"), data.getChildFile ("Korvane") })
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (f.getRelativePathFrom (root).contains (product))
                files.add (f);
    return files;
}

//==============================================================================
// Tables

/** What a piece of the manual's HTML reads as: tags dropped, entities read, each run of white
    space one blank. */
juce::String htmlText (const juce::String& html)
{
    juce::String text;
    bool inTag = false;
    for (auto p = html.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (! inTag)
            text += c;
    }
    return juce::StringArray::fromTokens (unescapeHtml (text), true).joinIntoString (" ").trim();
}

/** The HTML of a cell's lines, one per line break. */
juce::StringArray cellLineHtml (juce::String cell)
{
    juce::StringArray lines;
    cell = cell.replace ("<br />", "<br>").replace ("<br/>", "<br>");
    int from = 0;
    for (int br = cell.indexOf ("<br>"); br >= 0; br = cell.indexOf (from, "<br>"))
    {
        lines.add (cell.substring (from, br));
        from = br + 4;
    }
    lines.add (cell.substring (from));
    return lines;
}

/** A cell's lines as they read, one per line break. */
juce::StringArray cellLines (const juce::String& cell)
{
    juce::StringArray lines;
    for (const auto& line : cellLineHtml (cell))
        lines.add (htmlText (line));
    return lines;
}

/** What a piece of HTML names in code, each with the text that follows it up to the next code
    span, without the comma or "and" that joins it to the next: ("Gate Enable", "On") and
    ("Gate Look", "1 msec") from "`Gate Enable` On, `Gate Look` 1 msec". */
std::vector<std::pair<juce::String, juce::String>> codeSpansWithValues (const juce::String& html)
{
    std::vector<std::pair<juce::String, juce::String>> spans;
    for (int open = html.indexOf ("<code"); open >= 0;)
    {
        const int bodyStart = html.indexOfChar (open, '>') + 1;
        const int close = html.indexOf (bodyStart, "</code>");
        if (bodyStart <= 0 || close < 0)
            break;
        const int next = html.indexOf (close, "<code");
        auto value = htmlText (html.substring (close + 7, next < 0 ? html.length() : next));
        value = value.trimCharactersAtEnd (",").trim();
        if (value.endsWith (" and") || value == "and")
            value = value.dropLastCharacters (3).trim();
        spans.push_back ({ htmlText (html.substring (bodyStart, close)), value });
        open = next;
    }
    return spans;
}

struct HtmlTable
{
    juce::String heading;                        // the text of the last heading before it
    std::vector<std::vector<juce::String>> rows; // each cell's HTML; the header row first
};

/** The start of the next cell tag ("<td>", "<th ...>") of a row, or -1. */
int nextCell (const juce::String& row, int from)
{
    for (int at = row.indexOf (from, "<t"); at >= 0; at = row.indexOf (at + 1, "<t"))
    {
        const auto kind = row[at + 2], after = row[at + 3];
        if ((kind == 'd' || kind == 'h') && (after == '>' || after == ' '))
            return at;
    }
    return -1;
}

std::vector<HtmlTable> htmlTables (const juce::String& html)
{
    std::vector<HtmlTable> tables;
    for (int start = html.indexOf ("<table"); start >= 0; start = html.indexOf (start + 1, "<table"))
    {
        const int end = html.indexOf (start, "</table>");
        if (end < 0)
            break;
        HtmlTable table;
        const auto before = html.substring (0, start);
        const int heading =
            juce::jmax (before.lastIndexOf ("<h2"), before.lastIndexOf ("<h3"), before.lastIndexOf ("<h4"));
        if (heading >= 0)
            table.heading = htmlText (before.substring (heading, before.indexOf (heading, "</h")));
        const auto body = html.substring (start, end);
        for (int tr = body.indexOf ("<tr"); tr >= 0; tr = body.indexOf (tr + 1, "<tr"))
        {
            const auto row = body.substring (tr, body.indexOf (tr, "</tr>"));
            std::vector<juce::String> cells;
            for (int cell = nextCell (row, 0); cell >= 0; cell = nextCell (row, cell + 1))
            {
                const int contentStart = row.indexOfChar (cell, '>') + 1;
                cells.push_back (row.substring (contentStart, row.indexOf (contentStart, "</t")));
            }
            table.rows.push_back (cells);
        }
        tables.push_back (table);
    }
    return tables;
}

/** A host parameter of a module by its name, or null. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

/** A value as a host shows it: the parameter's text with its unit, when the text has none. */
juce::String hostText (const juce::AudioProcessorParameter& p, float normalised)
{
    auto text = p.getText (normalised, 1024);
    const auto unit = p.getLabel();
    if (unit.isNotEmpty() && ! text.endsWith (unit))
        text << " " << unit;
    return text;
}

//==============================================================================
// Presets

/** The product record of each product, by name. */
const KvProductInfo* productInfoOf (const juce::String& product)
{
    for (const KvProductInfo* info :
         { &Ov7Processor::productInfo, &QxProcessor::productInfo, &Sv7Processor::productInfo,
           &Hk7Processor::productInfo, &LmProcessor::productInfo })
        if (product == info->productName)
            return info;
    return nullptr;
}

/** The product's processor, created in this process as a host's wrapper creates it. */
std::unique_ptr<KvProcessor> makeProcessor (const juce::String& product)
{
    std::unique_ptr<KvProcessor> processor;
    if (product == Ov7Processor::productInfo.productName)
        processor = std::make_unique<Ov7Processor>();
    else if (product == QxProcessor::productInfo.productName)
        processor = std::make_unique<QxProcessor>();
    else if (product == Sv7Processor::productInfo.productName)
        processor = std::make_unique<Sv7Processor>();
    else if (product == Hk7Processor::productInfo.productName)
        processor = std::make_unique<Hk7Processor>();
    else if (product == LmProcessor::productInfo.productName)
        processor = std::make_unique<LmProcessor>();
    if (processor != nullptr)
        processor->init();
    return processor;
}

/** Every quoted name that follows one of the lead-ins in the text ("opens with the \"X\""). */
juce::StringArray quotedAfter (const juce::String& text, const juce::StringArray& leadIns)
{
    juce::StringArray names;
    for (const auto& leadIn : leadIns)
    {
        const auto open = leadIn + "\"";
        for (int at = text.indexOf (open); at >= 0; at = text.indexOf (at + 1, open))
        {
            const int from = at + open.length();
            const int close = text.indexOfChar (from, '"');
            if (close > from)
                names.add (text.substring (from, close));
        }
    }
    return names;
}

//==============================================================================
// Latency

/** The host parameters that change the processor's latency. */
std::vector<KvParameter*> latencyParameters (juce::AudioProcessor& processor)
{
    std::vector<KvParameter*> parameters;
    for (auto* p : processor.getParameters())
        if (auto* kp = dynamic_cast<KvParameter*> (p); kp != nullptr && kp->affectsLatency())
            parameters.push_back (kp);
    return parameters;
}

/** A switch or a list as a host steps through it: a switch has two steps. */
int stepCount (const KvParameter& p)
{
    return juce::jmax (2, p.getNumSteps());
}

float stepValue (const KvParameter& p, int step)
{
    return (float) step / (float) (stepCount (p) - 1);
}

/** The steps a text names, as the host or the window shows them ("2x", "5 msec"); "any" names
    every step. A value the parameter does not offer (at the processor's rate) names none. */
std::vector<int> stepsNamed (const KvParameter& p, const juce::String& text)
{
    std::vector<int> steps;
    for (int k = 0; k < stepCount (p); ++k)
        if (text == "any" || text == p.getText (stepValue (p, k), 128) || text == p.getTextWithUnit (stepValue (p, k)))
            steps.push_back (k);
    return steps;
}

/** Sets the parameters to every combination of their steps in turn and calls visit after each,
    with the step of each parameter. */
void forEverySetting (KvProcessor& processor, const std::vector<KvParameter*>& parameters,
                      const std::function<void (const std::vector<int>&)>& visit)
{
    std::vector<int> steps (parameters.size(), 0);
    for (auto* p : parameters)
        processor.setParamNormalized (p->getParamIndex(), stepValue (*p, 0));
    for (;;)
    {
        visit (steps);
        size_t i = 0;
        for (; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            steps[i] = (steps[i] + 1) % stepCount (*p);
            processor.setParamNormalized (p->getParamIndex(), stepValue (*p, steps[i]));
            if (steps[i] != 0)
                break;
        }
        if (i == parameters.size())
            return;
    }
}

juce::String settingText (const std::vector<KvParameter*>& parameters, const std::vector<int>& steps)
{
    juce::StringArray parts;
    for (size_t i = 0; i < parameters.size(); ++i)
        parts.add (parameters[i]->getName (128) + " "
                   + parameters[i]->getTextWithUnit (stepValue (*parameters[i], steps[i])));
    return parts.joinIntoString (", ");
}

juce::String rateText (double rate)
{
    return juce::String (rate / 1000.0) + " kHz";
}

/** A setting a latency table names and its figures: each parameter's value as the table writes
    it, and the cell of each rate column. */
struct LatencyLine
{
    juce::String where; // "row 3"
    std::vector<std::pair<juce::String, juce::String>> values;
    juce::StringArray cells;
};

/** A latency table: with a column per parameter (Lumeric 7's), each row is the latency of its
    settings; with the settings in its first column (Ostavel 7's), each line of that column that
    holds adds its row's figures. A cell "-" is a setting the product does not offer at that rate. */
struct LatencyTable
{
    std::vector<double> rates;
    std::vector<LatencyLine> lines;
    bool linesAdd = false;
    std::set<juce::String> named; // the parameters it names
};

LatencyTable readLatencyTable (const HtmlTable& table, juce::AudioProcessor& reference, juce::StringArray& wrong)
{
    LatencyTable latency;
    const auto& header = table.rows[0];
    std::vector<std::pair<size_t, juce::String>> parameterColumns;
    std::vector<size_t> rateColumns;
    for (size_t c = 0; c < header.size(); ++c)
    {
        const auto text = htmlText (header[c]);
        if (parameterNamed (reference, text) != nullptr)
            parameterColumns.push_back ({ c, text });
        else if (text.endsWith (" kHz") && text.dropLastCharacters (4).containsOnly ("0123456789."))
        {
            rateColumns.push_back (c);
            latency.rates.push_back (text.dropLastCharacters (4).getDoubleValue() * 1000.0);
        }
        else if (c == 0)
            latency.linesAdd = true;
        else
            wrong.add ("column \"" + text + "\" is neither a host parameter nor a sample rate");
    }
    if (latency.linesAdd && ! parameterColumns.empty())
        wrong.add ("a column of settings and columns of parameters in one table");
    if (rateColumns.empty())
        wrong.add ("no sample rate column");

    for (size_t r = 1; r < table.rows.size(); ++r)
    {
        const auto& row = table.rows[r];
        if (row.size() != header.size())
        {
            wrong.add ("row " + juce::String ((int) r) + " has " + juce::String ((int) row.size()) + " cells");
            continue;
        }
        LatencyLine columns { "row " + juce::String ((int) r), {}, {} };
        for (const auto& [c, name] : parameterColumns)
            columns.values.push_back ({ name, htmlText (row[c]) });
        for (size_t c : rateColumns)
            columns.cells.add (htmlText (row[c]));
        if (! latency.linesAdd)
        {
            latency.lines.push_back (columns);
            continue;
        }
        for (const auto& html : cellLineHtml (row[0]))
        {
            auto line = columns;
            line.where << " \"" << htmlText (html) << "\"";
            for (const auto& [name, value] : codeSpansWithValues (html))
            {
                if (parameterNamed (reference, name) == nullptr)
                    wrong.add (line.where + ": \"" + name + "\" is no host parameter");
                line.values.push_back ({ name, value });
            }
            if (line.values.empty())
                wrong.add (line.where + " names no setting");
            latency.lines.push_back (line);
        }
    }
    for (const auto& line : latency.lines)
        for (const auto& value : line.values)
            latency.named.insert (value.first);
    return latency;
}

/** The first lines of a long list of faults, and how many there are. */
juce::String firstLines (const juce::StringArray& lines, int count = 40)
{
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (count, lines.size()); ++i)
        shown.add (lines[i]);
    if (lines.size() > count)
        shown.add ("... and " + juce::String (lines.size() - count) + " more");
    return shown.joinIntoString ("\n");
}

/** Every setting of the parameters that change the latency, at every rate of the table: the
    product's processor reports the latency the table gives for it. */
void checkLatencyTable (const juce::String& product, const LatencyTable& table, juce::StringArray& wrong)
{
    for (size_t r = 0; r < table.rates.size(); ++r)
    {
        const auto rate = rateText (table.rates[r]);
        auto processor = makeProcessor (product);
        processor->prepareToPlay (table.rates[r], 512);
        const auto parameters = latencyParameters (*processor);

        // Each line as the steps of each parameter it names, at this rate.
        struct Resolved
        {
            std::vector<std::vector<int>> steps; // per parameter; none: the line does not name it
            int samples;
        };
        std::vector<Resolved> lines;
        for (const auto& line : table.lines)
        {
            Resolved resolved { std::vector<std::vector<int>> (parameters.size()), 0 };
            bool offered = true;
            for (const auto& [name, value] : line.values)
            {
                const auto p = std::find_if (parameters.begin(), parameters.end(),
                                             [&] (const KvParameter* q) { return q->getName (128) == name; });
                if (p == parameters.end())
                {
                    wrong.add (line.where + ": " + name + " does not change the latency");
                    offered = false;
                    continue;
                }
                auto& steps = resolved.steps[(size_t) (p - parameters.begin())];
                steps = stepsNamed (**p, value);
                offered = offered && ! steps.empty();
            }
            const auto& cell = line.cells[(int) r];
            if (! offered || cell == "-")
            {
                if (offered == (cell == "-"))
                    wrong.add (line.where + " at " + rate + ": the manual gives \"" + cell + "\", the processor "
                               + (offered ? "offers the setting" : "offers no such setting"));
                continue;
            }
            if (cell.isEmpty() || ! cell.containsOnly ("0123456789"))
            {
                wrong.add (line.where + " at " + rate + ": \"" + cell + "\" is no number of samples");
                continue;
            }
            resolved.samples = cell.getIntValue();
            lines.push_back (resolved);
        }

        juce::StringArray settings; // the settings the table gets wrong
        const auto check = [&] (const std::vector<int>& steps)
        {
            int expected = 0, rows = 0;
            for (const auto& line : lines)
            {
                bool holds = true;
                for (size_t i = 0; i < parameters.size() && holds; ++i)
                    holds = line.steps[i].empty()
                            || std::find (line.steps[i].begin(), line.steps[i].end(), steps[i]) != line.steps[i].end();
                if (holds)
                {
                    expected += line.samples;
                    ++rows;
                }
            }
            const auto setting = settingText (parameters, steps) + " at " + rate;
            if (! table.linesAdd && rows != 1)
                settings.add (setting + ": " + juce::String (rows) + " rows give it");
            else if (processor->getLatencySamples() != expected)
                settings.add (setting + ": the manual gives " + juce::String (expected) + ", the processor reports "
                              + juce::String (processor->getLatencySamples()));
        };
        forEverySetting (*processor, parameters, check);
        if (! settings.isEmpty())
            wrong.add (firstLines (settings, 5));
    }
}

} // namespace

TEST (ManualText, PathsAreTakenFromCodeAndQuotedFileNames)
{
    const auto named =
        namedPaths ("<p>Files in <code>~/.config/Korvane/Lumeric 7</code>: \"Lumeric 7 Prefs.xml\", <code>Lumeric 7 "
                    "log.txt</code>, "
                    "\"Default\", <code>.txt</code>, <code>/</code>, <code class=\"example\">S1.txt</code> in <code "
                    "class=\"example\">"
                    "~/.config/Korvane/SelvaneHRTFs/Lab</code> and <code>--name Lab/Subject1</code>; "
                    "<code>/opt/Korvane/Corvelin/corvelin</code>."
                    " <img alt=\"a &quot;b.txt&quot;\" src=\"x.png\"> Not in ~/.config/Korvane/x.</p>"
                    "<pre><code class=\"language-sh\">/opt/Korvane/Corvelin/corvelin --in a.sofa --name Lab/S1\n"
                    "ls \"/opt/Korvane/Selvane 7/SelvaneHRTFs\"\n</code></pre>");
    EXPECT_EQ (named.paths,
               juce::StringArray ({ "~/.config/Korvane/Lumeric 7", "/opt/Korvane/Corvelin/corvelin",
                                    "/opt/Korvane/Corvelin/corvelin", "/opt/Korvane/Selvane 7/SelvaneHRTFs" }));
    EXPECT_EQ (named.fileNames, juce::StringArray ({ "Lumeric 7 log.txt", "Lumeric 7 Prefs.xml" }));
    EXPECT_EQ (named.examplePaths, juce::StringArray ({ "~/.config/Korvane/SelvaneHRTFs/Lab" }));
    EXPECT_EQ (named.uncheckable.size(), 2)
        << named.uncheckable.joinIntoString ("\n"); // the bare path's "~/", ".config/"
}

TEST (ManualText, NamedPathsMatchTheCodesFilesOrLeadToThem)
{
    const juce::File home ("/home/u"), data ("/tmp/data"), defaultData ("/opt");
    const juce::Array<juce::File> code { juce::File ("/home/u/.config/Korvane/Ostavel 7/ReferenceSpectra"),
                                         juce::File ("/tmp/data/Korvane/Corvelin/corvelin"),
                                         juce::File ("/home/u/.config/Korvane/Ostavel 7/Ostavel 7 Prefs.xml") };
    const struct
    {
        const char* path;
        bool right;
    } cases[] = {
        { "~/.config/Korvane/Ostavel 7/ReferenceSpectra", true }, // the code's folder
        { "~/.config/Korvane/Ostavel 7/ReferenceSpectra/", true },
        { "~/.config/Korvane/", true },                        // on the way to it
        { "~/.config/Korvane/ReferenceSpectra", false },       // beside it
        { "/opt/Korvane/Corvelin/corvelin", true },            // the default data folder stands for the one in use
        { "/opt/Korvane/Selvane 7/Corvelin/corvelin", false }, // where it is not
        { "/tmp/data/Korvane/Corvelin/corvelin", true },
        { "~/.config/Korvane/Ostavel 7/ReferenceSpectra/x", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isCodePathOrOnTheWay (resolveNamedPath (c.path, home, defaultData, data), code), c.right) << c.path;
    EXPECT_TRUE (isInACodeFolder (
        resolveNamedPath ("~/.config/Korvane/Ostavel 7/ReferenceSpectra/Mixes", home, defaultData, data), code));
    EXPECT_FALSE (
        isInACodeFolder (resolveNamedPath ("~/.config/Korvane/ReferenceSpectra/Mixes", home, defaultData, data), code));
    EXPECT_TRUE (isCodeFileName ("Ostavel 7 Prefs.xml", code));
    EXPECT_FALSE (isCodeFileName ("Ostavel7 Prefs.xml", code));
}

TEST (ManualText, NamesOnlyTheFilesFoldersAndProgramsTheCodeUses)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The machine-wide data folder the code uses when none is named, which the manuals name.
    unsetenv ("KV_COMMON_DATA_DIR");
    const auto defaultData = getCommonAppDataFolder();
    const auto data = home.getChildFile ("data");
    setenv ("KV_COMMON_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    juce::String output;
    ASSERT_TRUE (installProducts (output)) << output;

    int manuals = 0;
    for (const auto& product : readProducts())
    {
        if (product.manual == juce::File())
            continue;
        ++manuals;
        SCOPED_TRACE (product.name.toStdString());
        ASSERT_TRUE (product.html.existsAsFile()) << product.html.getFullPathName();
        const auto named = namedPaths (product.html.loadFileAsString());
        EXPECT_TRUE (named.uncheckable.isEmpty()) << "paths outside code spans, which this test cannot check:\n"
                                                  << named.uncheckable.joinIntoString ("\n");
        const auto code = codeFiles (product.name, home, data);
        juce::StringArray wrong;
        for (const auto& path : named.paths)
            if (! isCodePathOrOnTheWay (resolveNamedPath (path, home, defaultData, data), code))
                wrong.add (path);
        for (const auto& file : named.fileNames)
            if (! isCodeFileName (file, code))
                wrong.add ("\"" + file + "\"");
        for (const auto& path : named.examplePaths)
            if (! isInACodeFolder (resolveNamedPath (path, home, defaultData, data), code))
                wrong.add (path + " (an example outside every folder of the code's)");
        EXPECT_FALSE (named.paths.isEmpty());
        EXPECT_TRUE (wrong.isEmpty()) << product.name << "'s manual names what its code does not use:\n"
                                      << wrong.joinIntoString ("\n");
    }
    EXPECT_GT (manuals, 0);
}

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

TEST (ManualText, NamesThePresetEachProductOpensWithAndTakesItsDefaultsFrom)
{
    // The window opens with the product's start-up preset; a double-click gives a control's
    // value in the first factory preset.
    int manuals = 0;
    for (const auto& product : readProducts())
    {
        if (product.manual == juce::File())
            continue;
        ++manuals;
        SCOPED_TRACE (product.name.toStdString());
        const auto* info = productInfoOf (product.name);
        ASSERT_NE (info, nullptr) << "no product record known for " << product.name;
        ASSERT_NE (info->factoryPresets, nullptr);
        const auto& presets = *info->factoryPresets;
        ASSERT_LT ((size_t) info->defaultFactoryPreset, presets.size());
        const auto startUp = juce::String::fromUTF8 (presets[(size_t) info->defaultFactoryPreset].name.c_str());
        const auto defaults = juce::String::fromUTF8 (presets.front().name.c_str());

        const auto text = pdfText (product.manual);
        const auto opensWith = quotedAfter (text, { "opens with the ", "starts with the " });
        const auto defaultsFrom = quotedAfter (text, { "in the first factory preset, " });
        EXPECT_FALSE (opensWith.isEmpty()) << "the manual does not say which preset the window opens with";
        EXPECT_FALSE (defaultsFrom.isEmpty()) << "the manual does not say which preset holds the defaults";
        for (const auto& name : opensWith)
            EXPECT_EQ (name, startUp) << "the manual's start-up preset";
        for (const auto& name : defaultsFrom)
            EXPECT_EQ (name, defaults) << "the manual's preset of the defaults";
    }
    EXPECT_GT (manuals, 0);
}

TEST (ManualText, TablesAreReadCellByCellUnderTheirHeading)
{
    // As the builder writes them: a header row in <thead>, aligned cells, line breaks and code.
    const auto tables = htmlTables ("<h3 id=\"a\">Latency &amp; rates</h3><p>x</p><table>\n<thead>\n"
                                    "<tr>\n<th><code>Limiter Enable</code></th>\n"
                                    "<th style=\"text-align: right;\">44.1 kHz</th>\n</tr>\n</thead>\n<tbody>\n"
                                    "<tr>\n<td>On</td>\n<td>132</td>\n</tr>\n"
                                    "<tr>\n<td><code>EQ1 Width</code><br><code>EQ2 Width</code></td>\n"
                                    "<td>0.707 Q<br />1.00 oct</td>\n</tr>\n</tbody>\n</table>"
                                    "<h2>Next</h2><table><tr><td>only</td></tr></table>");
    ASSERT_EQ (tables.size(), 2u);
    EXPECT_EQ (tables[0].heading, "Latency & rates");
    ASSERT_EQ (tables[0].rows.size(), 3u);
    for (const auto& row : tables[0].rows)
        EXPECT_EQ (row.size(), 2u);
    EXPECT_EQ (htmlText (tables[0].rows[0][0]), "Limiter Enable");
    EXPECT_EQ (htmlText (tables[0].rows[0][1]), "44.1 kHz");
    EXPECT_EQ (htmlText (tables[0].rows[1][1]), "132");
    EXPECT_EQ (cellLines (tables[0].rows[2][0]), juce::StringArray ({ "EQ1 Width", "EQ2 Width" }));
    EXPECT_EQ (cellLines (tables[0].rows[2][1]), juce::StringArray ({ "0.707 Q", "1.00 oct" }));
    EXPECT_EQ (tables[1].heading, "Next");
    ASSERT_EQ (tables[1].rows.size(), 1u);
    EXPECT_EQ (htmlText (tables[1].rows[0][0]), "only");
}

TEST (ManualText, DefaultsGivenParameterByParameterAreTheHosts)
{
    // A table row that lists several host parameters (in the "host parameters" column, or the
    // first) gives beside them either one default for all of them or one a line for each, as the
    // host shows it (Ostavel 7's EQ bands 5 to 10 differ from the first four); anything else
    // leaves a reader guessing.
    int rows = 0;
    for (const auto& product : readProducts())
    {
        if (product.manual == juce::File())
            continue;
        SCOPED_TRACE (product.name.toStdString());
        juce::String error;
        const auto module = loadVst3Plugin (product.module, 48000.0, 512, error);
        ASSERT_NE (module, nullptr) << error;
        const auto processor = makeProcessor (product.name);
        ASSERT_NE (processor, nullptr);
        juce::StringArray wrong;
        for (const auto& table : htmlTables (product.html.loadFileAsString()))
        {
            if (table.rows.empty())
                continue;
            int defaultColumn = -1;
            size_t namesColumn = 0;
            for (size_t c = 0; c < table.rows[0].size(); ++c)
            {
                const auto heading = htmlText (table.rows[0][c]);
                if (heading.equalsIgnoreCase ("default"))
                    defaultColumn = (int) c;
                else if (heading.equalsIgnoreCase ("host parameters"))
                    namesColumn = c;
            }
            if (defaultColumn <= (int) namesColumn)
                continue;
            for (size_t r = 1; r < table.rows.size(); ++r)
            {
                const auto& row = table.rows[r];
                if ((int) row.size() <= defaultColumn)
                    continue;
                std::vector<juce::AudioProcessorParameter*> parameters;
                const auto nameLines = cellLineHtml (row[namesColumn]);
                for (const auto& line : nameLines)
                {
                    const auto before = parameters.size();
                    for (const auto& [name, value] : codeSpansWithValues (line))
                        if (auto* p = parameterNamed (*module, name))
                            parameters.push_back (p);
                    if (nameLines.size() > 1 && parameters.size() == before)
                        wrong.add ("\"" + htmlText (line) + "\" is no host parameter");
                }
                if (parameters.size() < 2)
                    continue;
                ++rows;
                const auto values = cellLines (row[(size_t) defaultColumn]);
                if (values.size() != 1 && values.size() != (int) parameters.size())
                {
                    wrong.add (juce::String (values.size()) + " defaults beside " + juce::String (parameters.size())
                               + " parameters, from " + parameters.front()->getName (1024));
                    continue;
                }
                for (size_t i = 0; i < parameters.size(); ++i)
                {
                    // As the host shows the default, or as the window does (a unit first: "x1.00").
                    const auto* p = parameters[i];
                    const auto& value = values[values.size() == 1 ? 0 : (int) i];
                    const auto host = hostText (*p, p->getDefaultValue());
                    const auto* own = dynamic_cast<KvParameter*> (parameterNamed (*processor, p->getName (1024)));
                    const auto window = own != nullptr ? own->getTextWithUnit (p->getDefaultValue()) : host;
                    if (value != host && value != window)
                        wrong.add (p->getName (1024) + ": the manual gives " + value + ", the host " + host
                                   + ", the window " + window);
                }
            }
        }
        EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString ("\n");
    }
    EXPECT_GT (rows, 0) << "no manual gives defaults parameter by parameter";
}

TEST (ManualText, SettingsAreReadAsCodeAndTheTextAfterIt)
{
    const struct
    {
        const char* html;
        std::vector<std::pair<juce::String, juce::String>> read;
    } cases[] = {
        { "<code>Gate Enable</code> On, <code>Gate Look</code> 1 msec",
          { { "Gate Enable", "On" }, { "Gate Look", "1 msec" } } },
        { "<code>Tube Enable</code> On and <code>Tube Upsamp</code>\n2x",
          { { "Tube Enable", "On" }, { "Tube Upsamp", "2x" } } },
        { "<code>Limiter Enable</code> On", { { "Limiter Enable", "On" } } },
        { "<code>A &amp; B</code>, <code>C</code>", { { "A & B", "" }, { "C", "" } } },
        { "no code", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (codeSpansWithValues (c.html), c.read) << c.html;
}

TEST (ManualText, LatencyTablesAreWhatTheProcessorsReport)
{
    // The table under "Latency and sample rates" names every parameter that changes the latency
    // and gives, for every setting of them at each of its rates, what the processor reports; a
    // product whose latency changes must have one.
    int tables = 0;
    for (const auto& product : readProducts())
    {
        if (product.manual == juce::File())
            continue;
        SCOPED_TRACE (product.name.toStdString());
        const auto reference = makeProcessor (product.name);
        ASSERT_NE (reference, nullptr) << "no processor known for " << product.name;
        std::set<juce::String> changing;
        for (auto* p : latencyParameters (*reference))
            changing.insert (p->getName (128));

        ASSERT_TRUE (product.html.existsAsFile()) << product.html.getFullPathName();
        const auto all = htmlTables (product.html.loadFileAsString());
        const auto table = std::find_if (all.begin(), all.end(),
                                         [] (const HtmlTable& t) { return t.heading == "Latency and sample rates"; });
        if (table == all.end())
        {
            EXPECT_TRUE (changing.empty()) << "its latency changes, and no table under \"Latency and sample rates\" "
                                              "says how";
            continue;
        }
        ++tables;
        ASSERT_GT (table->rows.size(), 1u);
        juce::StringArray wrong;
        const auto latency = readLatencyTable (*table, *reference, wrong);
        EXPECT_EQ (latency.named, changing) << "the table does not name the parameters that change the latency";
        if (wrong.isEmpty())
            checkLatencyTable (product.name, latency, wrong);
        EXPECT_TRUE (wrong.isEmpty()) << firstLines (wrong);
    }
    EXPECT_GT (tables, 0);
}

TEST (ManualText, LatencyTheTextStatesIsWhatTheProcessorsReport)
{
    // A phrase of a manual's text, the settings it speaks of (the other parameters that change
    // the latency at their defaults, or at every setting of theirs), the rates it holds at, and
    // the latency in samples.
    const std::vector<double> everyRate { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const struct
    {
        const char* product;
        const char* phrase;
        std::vector<std::pair<juce::String, juce::String>> settings;
        bool everyOtherSetting;
        std::vector<double> rates;
        int samples;
    } statements[] = {
        { "Ostavel 7", "With the defaults it has none", {}, false, everyRate, 0 },
        { "Ostavel 7",
          "add up to 240 + 48 + 144 = 432 samples at 48 kHz",
          { { "Gate Enable", "On" },
            { "Gate Look", "5 msec" },
            { "Comp Enable", "On" },
            { "Comp Look", "1 msec" },
            { "Limiter Enable", "On" } },
          false,
          { 48000.0 },
          432 },
        { "Ostavel 7",
          "it adds 63 samples of latency",
          { { "Tube Enable", "On" }, { "Tube Upsamp", "2x" } },
          false,
          { 44100.0, 48000.0, 88200.0, 96000.0 },
          63 },
        { "Halvesk 7", "Halvesk 7 adds no latency", {}, true, everyRate, 0 },
        { "Selvane 7", "Selvane 7 reports no latency", {}, true, everyRate, 0 },
        { "Lumeric 7",
          "Off, Lumeric 7 only meters, measures loudness and dithers, with no latency",
          { { "Limiter Enable", "Off" } },
          true,
          everyRate,
          0 },
    };
    const auto products = readProducts();
    for (const auto& statement : statements)
    {
        SCOPED_TRACE (statement.phrase);
        const auto product = std::find_if (products.begin(), products.end(),
                                           [&] (const Product& p) { return p.name == statement.product; });
        ASSERT_NE (product, products.end());
        ASSERT_TRUE (product->manual.existsAsFile()) << product->manual.getFullPathName();
        EXPECT_TRUE (pdfText (product->manual).contains (statement.phrase))
            << "not in " << statement.product << "'s manual";
        juce::StringArray wrong;
        for (double rate : statement.rates)
        {
            auto processor = makeProcessor (statement.product);
            processor->prepareToPlay (rate, 512);
            std::vector<KvParameter*> others;
            for (auto* p : latencyParameters (*processor))
            {
                const auto setting = std::find_if (statement.settings.begin(), statement.settings.end(),
                                                   [&] (const std::pair<juce::String, juce::String>& s)
                                                   { return s.first == p->getName (128); });
                if (setting == statement.settings.end())
                {
                    if (statement.everyOtherSetting)
                        others.push_back (p);
                    else
                        processor->setParamNormalized (p->getParamIndex(), p->getDefaultValue());
                    continue;
                }
                const auto steps = stepsNamed (*p, setting->second);
                if (steps.empty())
                    wrong.add (p->getName (128) + " takes no value " + setting->second + " at " + rateText (rate));
                else
                    processor->setParamNormalized (p->getParamIndex(), stepValue (*p, steps.front()));
            }
            for (const auto& [name, value] : statement.settings)
                if (auto* p = dynamic_cast<KvParameter*> (parameterNamed (*processor, name));
                    p == nullptr || ! p->affectsLatency())
                    wrong.add (name + " does not change the latency");
            const auto check = [&] (const std::vector<int>& steps)
            {
                if (processor->getLatencySamples() != statement.samples)
                    wrong.add (settingText (others, steps) + " at " + rateText (rate) + ": the processor reports "
                               + juce::String (processor->getLatencySamples()));
            };
            forEverySetting (*processor, others, check);
        }
        EXPECT_TRUE (wrong.isEmpty()) << "the manual gives " << statement.samples << " samples\n" << firstLines (wrong);
    }
}
