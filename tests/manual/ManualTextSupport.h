#pragma once
// What the manual tests read: a PDF's text as a reader's tools give it.

#include <juce_core/juce_core.h>

/** What pdftotext reads from the PDF, in reading order or as laid out on the page. */
inline juce::String pdfToText (const juce::File& pdf, bool asLaidOut)
{
    juce::StringArray command { "pdftotext", "-enc", "UTF-8" };
    if (asLaidOut)
        command.add ("-layout");
    command.addArray ({ pdf.getFullPathName(), "-" });
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    const auto text = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? text : juce::String();
}

/** The PDF's lines as they stand on the page, each cell of a table row beside the others. */
inline juce::StringArray pdfLaidOutLines (const juce::File& pdf)
{
    return juce::StringArray::fromLines (pdfToText (pdf, true));
}

/** The PDF's text as pdftotext gives it, every run of white space (line and page breaks
    included) one blank. */
inline juce::String pdfText (const juce::File& pdf)
{
    const auto text = pdfToText (pdf, false);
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

inline bool isWordChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** The name as a whole: not a piece of a longer word ("Release" in "Released" does not count). */
inline bool namesWhole (const juce::String& text, const juce::String& name)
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
