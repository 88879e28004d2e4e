/*
 * Describes the test product's artwork: its name, accent colour, window size, background painter
 * and table of strips. makeTestProductArt only fills in and returns a ProductArt; the painter is
 * stored as a function pointer and reads the size and palette back from the ProductArt it is
 * given. Sizes in the table and positions in the painter are screen pixels.
 */
#include "ArtProducts.h"

namespace artgen
{
namespace
{
using juce::Colour;

/** Kv Test: the framework's own test product (pass-through with tone, gain and an EQ band). */
void drawTestBackground (juce::Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    g.fillAll (art.palette.panel);
    drawMenuBarStrip (g, art.palette, art.width, 50);
    drawSection (g, art.palette, fonts, { 16, 60, 688, 124 }, "CONTROLS");
    drawCaption (g, art.palette, fonts, 124, 72, "OUTPUT");
    drawCaption (g, art.palette, fonts, 244, 72, "TONE");
    drawCaption (g, art.palette, fonts, 364, 72, "KEY MIX");
    // Both labels share a box ending at x 550 and are right-aligned, so their ends line up. They
    // are drawn without a helper, so each coordinate and the font height is scaled here.
    g.setColour (art.palette.textDim);
    g.setFont (headingFont (fonts, 13.0f * scale));
    g.drawText ("MODE", 470 * scale, 122 * scale, 80 * scale, 24 * scale, juce::Justification::centredRight, false);
    g.drawText ("LOOK-AHEAD", 470 * scale, 152 * scale, 80 * scale, 24 * scale, juce::Justification::centredRight,
                false);
    // The two lower sections sit 8 pixels apart, 16 to 576 and 584 to 704, and so end flush with
    // the section above.
    drawSection (g, art.palette, fonts, { 16, 192, 560, 248 }, nullptr);
    drawSection (g, art.palette, fonts, { 584, 192, 120, 248 }, "LEVELS");
    // Info bar well.
    g.setColour (Colour (0xFF16191D));
    g.fillRect (16 * scale, 446 * scale, 688 * scale, 20 * scale);
}
} // namespace

ProductArt makeTestProductArt()
{
    ProductArt test;
    test.productName = "Kv Test";
    test.palette.accent = Colour (0xFF3FB7C9);
    test.width = 720;
    test.height = 470;
    test.drawBackground = drawTestBackground;
    // Each row gives file, kind, columns, rows, frame width and height, and label. The rows must
    // suit what drawStrip expects of the kind: the knob's 2 by 128 frames of 48 pixels make an
    // image of 192 by 12288.
    test.strips = {
        { "knob_2col.png", StripKind::knob, 2, 128, 48, 48, "" },
        { "bypass_button.png", StripKind::button, 1, 8, 60, 26, "BYPASS" },
        { "drop_down_button.png", StripKind::arrow, 1, 4, 20, 24, "v" },
        { "power_button.png", StripKind::button, 1, 8, 26, 26, "power" },
        { "KvTest_logo.png", StripKind::logo, 1, 4, 110, 34, "KV TEST" },
        { "undo_button.png", StripKind::button, 1, 8, 44, 26, "UNDO" },
        { "redo_button.png", StripKind::button, 1, 8, 44, 26, "REDO" },
        { "arrow_left.png", StripKind::arrow, 1, 4, 18, 26, "<" },
        { "arrow_right.png", StripKind::arrow, 1, 4, 18, 26, ">" },
        { "a_b_button.png", StripKind::button, 1, 8, 36, 26, "A/B" },
        { "copy_bank_button.png", StripKind::button, 1, 8, 44, 26, "COPY" },
        { "setting_button.png", StripKind::button, 1, 8, 50, 26, "TOOLS" },
        { "logo.png", StripKind::makerLogo, 1, 1, 120, 40, "" },
        { "band_handle.png", StripKind::handle, 1, 3, 18, 18, "" },
        { "meter_bar.png", StripKind::meterBar, 1, 1, 14, 224, "" },
        { "meter_back.png", StripKind::meterBack, 1, 1, 14, 224, "" },
    };
    return test;
}
} // namespace artgen
