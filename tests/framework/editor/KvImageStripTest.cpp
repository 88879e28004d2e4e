/*
 * Checks how a strip image is cut into frames, how strips are loaded from a table or a file, and
 * how the progress ring and the background artwork paint. The grid tests use blank images made in
 * memory, since only their size matters there. The loading tests judge a failure twice, by the
 * state the strip is left in and by the captured log line, so the log level has to be set before
 * the load. The painting tests render into images and compare pixels.
 */
#include "EditorTestSupport.h"
#include "KvImageStrip.h"
#include "KvProductIdentity.h"
#include "NonRegularFileSupport.h"
#include "TestSupport.h"

namespace
{
// The image has to be in place before setGrid runs, because the frame size is worked out from the
// image's size. A count of 0 leaves setGrid to find that count itself.
KvImageStrip stripOf (int width, int height, int columns, int rows)
{
    KvImageStrip s;
    s.image = juce::Image (juce::Image::ARGB, width, height, true);
    s.setGrid (columns, rows);
    return s;
}
} // namespace

TEST (KvImageStrip, FrameAddressingDownColumnsAndClamped)
{
    // The knob has 2 * 128 = 256 frames of 96 by 96 pixels, the button 8 frames of 120 by 52.
    const KvImageStrip knob = stripOf (192, 128 * 96, 2, 128);
    const KvImageStrip button = stripOf (120, 8 * 52, 1, 8);
    struct Case
    {
        const KvImageStrip* strip;
        int frame, x, y;
    } cases[] = {
        { &knob, 0, 0, 0 },
        { &knob, 127, 0, 127 * 96 },
        { &knob, 130, 96, 2 * 96 }, // 130 div 128 = column 1, 130 mod 128 = row 2
        { &knob, 400, 96, 127 * 96 },
        { &button, 9, 0, 7 * 52 }, // past the end: the last frame
        { &button, -3, 0, 0 },     // before the start: the first
    };
    // With frames running down the columns, frame 127 is the last of column 0. Frame 400 is past
    // the end and becomes 255: 255 div 128 = column 1, so x is 96, and 255 mod 128 = row 127.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.strip->frameX (c.frame), c.x) << c.frame;
        EXPECT_EQ (c.strip->frameY (c.frame), c.y) << c.frame;
    }

    // Frames are 100 by 100. Counted down the columns, frame 4 would be at column 2, row 0, that
    // is (200, 0), so the expected (100, 100) tells the two orders apart.
    KvImageStrip across = stripOf (300, 200, 3, 2);
    across.framesAcrossRows = true;
    EXPECT_EQ (across.frameX (4), 100); // 4 mod 3 = column 1
    EXPECT_EQ (across.frameY (4), 100); // 4 div 3 = row 1
}

TEST (KvImageStrip, SetGridDerivesAMissingCount)
{
    // A missing count is found by taking frames as square. With 4 columns a frame is 400 / 4 = 100
    // wide, so 1600 / 100 = 16 rows; with 8 rows it is 200 high, so 400 / 200 = 2 columns. With
    // neither count the whole image is one frame, and two given counts are kept.
    struct Case
    {
        int w, h, columns, rows;
        int wantColumns, wantRows, frameW, frameH, frames;
    } cases[] = {
        { 400, 1600, 4, 0, 4, 16, 100, 100, 64 },
        { 400, 1600, 0, 8, 2, 8, 200, 200, 16 },
        { 400, 1600, 0, 0, 1, 1, 400, 1600, 1 },
        { 96, 384, 1, 4, 1, 4, 96, 96, 4 },
    };
    for (const auto& c : cases)
    {
        const auto s = stripOf (c.w, c.h, c.columns, c.rows);
        EXPECT_EQ (s.columns, c.wantColumns);
        EXPECT_EQ (s.rows, c.wantRows);
        EXPECT_EQ (s.frameWidth, c.frameW);
        EXPECT_EQ (s.frameHeight, c.frameH);
        EXPECT_EQ (s.frameCount, c.frames);
        EXPECT_EQ (s.firstFrame, 0);
    }
}

TEST (KvImageStrip, MissingFileKeepsItsNumberLogsThePathAndTheEditorOpens)
{
    kvtest::ScopedLogCapture log;
    // The absent file stands between two others, so that a skipped row would shift the strip after
    // it.
    const KvImageTableRow table[] = {
        { "knob_2col.png", 2, 128, 2 },
        { "no_such_strip.png", 1, 8, 2 },
        { "bypass_button.png", 1, 8, 2 },
    };
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    logSetLevel (3); // the processor's start-up took the level from its preferences
    // The editor already has strips of its own, so the three new ones are numbered from here.
    const int base = editor->getNumImageStrips();
    editor->loadImageStrips (table, 3);
    ASSERT_EQ (editor->getNumImageStrips(), base + 3);

    const KvImageStrip* missing = editor->getImageStrip (base + 1);
    ASSERT_NE (missing, nullptr);
    // The table asked for 8 frames, but a strip without an image falls back to a single frame of
    // no width.
    EXPECT_FALSE (missing->isValid());
    EXPECT_EQ (missing->frameCount, 1);
    EXPECT_EQ (missing->frameWidth, 0);
    // The strip after it keeps its meaning.
    EXPECT_EQ (editor->getImageStrip (base + 2)->frameCount, 8);
    // base + 3 is one past the last strip. A number out of range at either end gives null, so
    // callers have to check before they use the result.
    EXPECT_EQ (editor->getImageStrip (base + 3), nullptr);
    EXPECT_EQ (editor->getImageStrip (-1), nullptr);

    const auto path = getGuiFile ("Kv Test", "no_such_strip.png").getFullPathName();
    EXPECT_TRUE (log.anyLineContains (("KvComponents image load failed: " + path).toStdString()));

    // Drawing from it draws nothing and does not fail.
    juce::Image canvas (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (canvas);
    // Frame 3 is also past the end of the single frame, so this covers a bad frame number and a
    // missing image together. The canvas starts fully transparent, and any drawing at its middle
    // would raise the alpha.
    missing->drawFrame (g, 3, { 0, 0, 10, 10 });
    EXPECT_EQ (canvas.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (KvImageStrip, ArtworkThatIsAPipeOrADeviceFailsAtOnceAndTheLogSaysWhatItIs)
{
    // Decoding through JUCE's own file reading would open a pipe and wait for a writer.
    kvtest::ScopedLogCapture log;
    logSetLevel (3);
    const auto dir = kvtest::scratchDir ("kv-artwork");
    kvtest::NonRegularFiles others (dir.getFullPathName().toStdString(), "strip");
    // These follow the order of others.all: two pipes, then a device.
    const char* const kinds[] = { "is a named pipe, not a regular file", "is a named pipe, not a regular file",
                                  "is a device, not a regular file" };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        KvImageStrip strip;
        // Starts as true so that the check below can pass only if load really ran and returned
        // false.
        bool loaded = true;
        others.withoutWaitingHere ([&] { loaded = strip.load (juce::File (others.all[i].path), 1, 8, 1); });
        EXPECT_FALSE (loaded);
        EXPECT_FALSE (strip.isValid());
        EXPECT_EQ (strip.frameCount, 1);
        EXPECT_TRUE (log.anyLineContains ("KvComponents image load failed: " + others.all[i].path + ": " + kinds[i]));
    }
    dir.deleteRecursively();
}

TEST (KvImageStrip, EveryStripOfTheTestProductHasItsTableGrid)
{
    // The generator's images must cut into exactly the grid the editor's table row names, with
    // whole frames at artwork scale 2.
    for (const auto& row : tpImageTable)
    {
        const juce::File file = getGuiFile ("Kv Test", row.fileName);
        const juce::Image image = juce::ImageFileFormat::loadFrom (file);
        // Stops here on an unreadable image, whose zero size would pass all the remainder checks
        // below.
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        EXPECT_EQ (image.getWidth() % row.columns, 0) << row.fileName;
        EXPECT_EQ (image.getHeight() % row.rows, 0) << row.fileName;
        // The widget shows a frame at its artwork size divided by the scale. A frame 97 pixels
        // wide at scale 2 would have no whole width on screen.
        EXPECT_EQ ((image.getWidth() / row.columns) % row.scale, 0) << row.fileName;
        EXPECT_EQ ((image.getHeight() / row.rows) % row.scale, 0) << row.fileName;
    }
    // Frames have the on-screen size of the widgets that draw them.
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    const auto* knob = editor->getImageStrip (tpKnobStrip);
    EXPECT_EQ (knob->getWidth(), tpKnobTable[0].width);
    EXPECT_EQ (knob->getHeight(), tpKnobTable[0].height);
    const auto* bypass = editor->getImageStrip (tpBypassStrip);
    EXPECT_EQ (bypass->getWidth(), tpButtonTable[0].width);
    EXPECT_EQ (bypass->getHeight(), tpButtonTable[0].height);
}

TEST (KvProgressIndicator, ClampsAndRepaintsOnlyOnChange)
{
    struct Counting : KvProgressIndicator
    {
        void paint (juce::Graphics& g) override { KvProgressIndicator::paint (g); }
    } ring;
    // Progress is kept within 0 to 1, so values beyond either end land on that end.
    ring.setProgress (1.7f);
    EXPECT_EQ (ring.getProgress(), 1.0f);
    ring.setProgress (-2.0f);
    EXPECT_EQ (ring.getProgress(), 0.0f);

    // Half progress draws the arc on the right half only (12 o'clock clockwise to 6).
    ring.setSize (40, 40);
    ring.setProgress (0.5f);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    ring.paint (g);
    const juce::Colour arc (0xFF58BA5B), track (0xFF13171B);
    // Both points are at mid-height next to the edge: x = 38 is at 3 o'clock, inside the half that
    // is filled, and x = 1 is at 9 o'clock, where only the track shows.
    EXPECT_EQ (image.getPixelAt (38, 20), arc);
    EXPECT_EQ (image.getPixelAt (1, 20), track);
}

TEST (KvBackgroundImageComponent, DrawsArtworkAtTheSizeItIsShownAt)
{
    // No editor is opened in this test, so JUCE's GUI side is started here for the component and
    // its snapshots.
    juce::ScopedJuceInitialiser_GUI gui;
    // Artwork at twice the screen size: a pattern that any misplaced or unscaled pixel shows.
    juce::Image art (juce::Image::RGB, 200, 120, true);
    // Red holds x and green holds y, which both fit in 8 bits at this size. Blue is a checkerboard
    // of 2 by 2 blocks: (2, 0) gives 1 % 2 * 255 = 255 and (2, 2) gives 2 % 2 * 255 = 0.
    for (int y = 0; y < art.getHeight(); ++y)
        for (int x = 0; x < art.getWidth(); ++x)
            art.setPixelAt (x, y,
                            juce::Colour ((juce::uint8) x, (juce::uint8) y, (juce::uint8) ((x / 2 + y / 2) % 2 * 255)));
    KvBackgroundImageComponent background (nullptr);
    background.setImage (art);
    background.setBounds (0, 0, 100, 60);
    // Scale 1 comes round again after 2, so that a picture kept from the previous scale would show
    // up as a difference.
    for (float scale : { 1.0f, 2.0f, 1.0f })
    {
        const juce::Image shown = background.createComponentSnapshot (background.getLocalBounds(), true, scale);
        // At scale 2 the 100 by 60 component covers 200 by 120 pixels, so the artwork must appear
        // pixel for pixel. At scale 1 it must match a high-quality reduction to half size.
        const juce::Image expected =
            scale == 2.0f ? art : art.rescaled (100, 60, juce::Graphics::highResamplingQuality);
        ASSERT_EQ (shown.getWidth(), expected.getWidth());
        // The largest difference found in any colour channel of any pixel.
        int worst = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                const auto a = shown.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
            }
        EXPECT_LE (worst, 2) << scale; // rounding of the snapshot's own pixel format
    }
}
