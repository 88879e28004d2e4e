// The manual builder (tools/manual/kvmanual.py) on small manuals of its own: a fenced code block
// prints its lines as typed and never its language tag, markup the converter would leave as
// running text (a fence inside a list, an attribute list above its paragraph) is refused rather
// than printed, and each line of a table cell of several lines prints whole.

#include "ManualTextSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Build
{
    bool ok = false;
    juce::String output;       // what the builder printed
    juce::String html;         // the HTML the PDF was made from
    juce::String text;         // the PDF's text
    juce::StringArray laidOut; // the PDF's lines as they stand on the page
};

/** The source as one product's manual, built as the build builds the manuals. */
Build buildManual (const juce::String& source)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fixture");
    folder.deleteRecursively();
    folder.getChildFile ("pictures").createDirectory();
    const auto manual = folder.getChildFile ("manual.md");
    manual.replaceWithText (source);
    const auto pdf = folder.getChildFile ("Fixture Manual.pdf");
    const auto html = folder.getChildFile ("manual.html");
    juce::ChildProcess builder;
    Build build;
    if (! builder.start (juce::StringArray {
            KV_MANUAL_PYTHON, KV_MANUAL_SCRIPT, "pdf", "--source", manual.getFullPathName(), "--root",
            folder.getFullPathName(), "--pictures", folder.getChildFile ("pictures").getFullPathName(), "--style",
            KV_MANUAL_STYLE, "--out", pdf.getFullPathName(), "--html", html.getFullPathName(), "--var",
            "product=Fixture", "--var", "version=1" }))
        return build;
    build.output = builder.readAllProcessOutput();
    build.ok = builder.getExitCode() == 0 && pdf.existsAsFile();
    if (build.ok)
    {
        build.html = html.loadFileAsString();
        build.text = pdfText (pdf);
        build.laidOut = pdfLaidOutLines (pdf);
    }
    return build;
}
} // namespace

TEST (ManualBuilder, FencedCodeBlocksPrintTheirLinesAndNeverTheirLanguageTag)
{
    const struct
    {
        const char* open;  // the fence with its tag
        const char* line;  // the command line in it
        const char* start; // how the builder's HTML starts the block
    } blocks[] = {
        { "```sh", "/opt/Korvane/Corvelin/corvelin --in one.sofa --name Lab/One", "<pre><code class=\"language-sh\">" },
        { "~~~console", "ls -l /opt/Korvane/Corvelin", "<pre><code class=\"language-console\">" },
        { "``` bash", "corvelin --replace --in two.sofa", "<pre><code class=\"language-bash\">" },
        { "```", "corvelin --folder /tmp/sets", "<pre><code>" },
    };
    juce::String source ("## Commands\n\nThe converter on the command line:\n\n");
    for (const auto& b : blocks)
    {
        const juce::String open (b.open);
        source << open << "\n" << b.line << "\n" << open.substring (0, 3) << "\n\nThen the next one.\n\n";
    }
    const auto build = buildManual (source);
    ASSERT_TRUE (build.ok) << build.output;
    ASSERT_TRUE (build.text.contains ("Then the next one.")) << "pdftotext read nothing";
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.open);
        EXPECT_TRUE (build.html.contains (juce::String (b.start) + b.line + "\n</code></pre>")) << build.html;
        EXPECT_TRUE (build.text.contains (b.line)) << build.text;
        const auto tag = juce::String (b.open).substring (3).trim();
        if (tag.isNotEmpty())
        {
            EXPECT_FALSE (namesWhole (build.text, tag)) << "the tag is printed: " << build.text;
        }
    }
    EXPECT_FALSE (build.text.contains ("```") || build.text.contains ("~~~")) << build.text;
}

TEST (ManualBuilder, RefusesMarkupItWouldPrintAsText)
{
    // Python-Markdown takes fences only outside lists and quotes (elsewhere the block becomes
    // running text that begins with its tag), and an attribute list only below its paragraph.
    const struct
    {
        const char* source;
        const char* reason;
    } cases[] = {
        { "1. Convert:\n\n    ```sh\n    corvelin --in one.sofa\n    ```\n\n2. Choose it.\n", "fenced code block" },
        { "- Convert:\n  ```sh\n  corvelin --in one.sofa\n  ```\n", "fenced code block" },
        { "> ```sh\n> corvelin --in one.sofa\n> ```\n", "fenced code block" },
        { "Some text.\n\n{: .note}\nThe tube needs its tables.\n", "attribute list" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        const auto build = buildManual (c.source);
        EXPECT_FALSE (build.ok);
        EXPECT_TRUE (build.output.contains (c.reason)) << build.output;
    }
    // Below its paragraph it is taken, and code may hold braces.
    const auto note = buildManual ("The tube needs its tables `{.x}`.\n{: .note}\n");
    ASSERT_TRUE (note.ok) << note.output;
    EXPECT_TRUE (note.html.contains ("<p class=\"note\">")) << note.html;
}

TEST (ManualBuilder, ACellOfSeveralLinesPrintsEachLineWhole)
{
    // A default a line beside parameters one a line: in a narrow column beside a long text, each
    // value keeps its unit on its own line, so it stays beside its parameter.
    const auto build = buildManual (
        "## Parts\n\n| control | range | default | what it does |\n|---|---|---|---|\n"
        "| `Direct Gain`<br>`Reflect Gain`<br>`Reverb Gain` | -36 to +12 dB | 0.0 dB<br>-6.0 dB<br>-16.0 dB | "
        "each part's level. The direct sound and the reflections go no lower than -18 dB: below that they sound "
        "as -18 dB, and the reverb reaches -36 dB, which is quiet enough for any mix you will make with it |\n");
    ASSERT_TRUE (build.ok) << build.output;
    const auto lineOf = [&] (const juce::String& parameter)
    {
        for (const auto& line : build.laidOut)
            if (line.contains (parameter))
                return line;
        return juce::String();
    };
    const struct
    {
        const char* parameter;
        const char* value;
    } lines[] = { { "Direct Gain", "0.0 dB" }, { "Reflect Gain", "-6.0 dB" }, { "Reverb Gain", "-16.0 dB" } };
    for (const auto& l : lines)
        EXPECT_TRUE (lineOf (l.parameter).contains (l.value)) << l.parameter << "\n"
                                                              << build.laidOut.joinIntoString ("\n");
}
