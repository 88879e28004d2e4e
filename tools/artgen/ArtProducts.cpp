#include "ArtProducts.h"

namespace artgen
{
namespace
{
using juce::Colour;
using juce::Rectangle;

juce::Font heading (const Fonts& f, float h)
{
    return f.heading != nullptr ? juce::Font (f.heading).withHeight (h) : juce::Font (h, juce::Font::bold);
}

void section (juce::Graphics& g, const ProductArt& art, const Fonts& fonts, Rectangle<int> r, const char* title)
{
    const auto s = (float) scale;
    g.setColour (art.palette.panelLight.withAlpha (0.55f));
    g.fillRoundedRectangle (r.toFloat() * s, 4.0f * s);
    g.setColour (art.palette.outline);
    g.drawRoundedRectangle (r.toFloat() * s, 4.0f * s, 1.0f * s);
    if (title != nullptr)
    {
        g.setColour (art.palette.textDim);
        g.setFont (heading (fonts, 15.0f * s));
        g.drawText (title, (r.getX() + 10) * scale, (r.getY() + 4) * scale, 300 * scale, 16 * scale,
                    juce::Justification::centredLeft, false);
    }
}

void caption (juce::Graphics& g, const ProductArt& art, const Fonts& fonts, int cx, int y, const char* text)
{
    g.setColour (art.palette.text);
    g.setFont (heading (fonts, 14.0f * scale));
    g.drawText (text, (cx - 60) * scale, y * scale, 120 * scale, 16 * scale, juce::Justification::centred, false);
}

/** Kv Test: the framework's own test product (pass-through with tone, gain and an EQ band). */
void drawTestBackground (juce::Graphics& g, const ProductArt& art, const Fonts& fonts)
{
    g.fillAll (art.palette.panel);
    // Menu bar strip.
    g.setColour (Colour (0xFF16191D));
    g.fillRect (0, 0, art.width * scale, 50 * scale);
    g.setColour (art.palette.accent.withAlpha (0.7f));
    g.fillRect (0, 49 * scale, art.width * scale, 1 * scale);
    section (g, art, fonts, { 16, 60, 688, 124 }, "CONTROLS");
    caption (g, art, fonts, 124, 72, "OUTPUT");
    caption (g, art, fonts, 244, 72, "TONE");
    caption (g, art, fonts, 364, 72, "KEY MIX");
    g.setColour (art.palette.textDim);
    g.setFont (heading (fonts, 13.0f * scale));
    g.drawText ("MODE", 470 * scale, 122 * scale, 80 * scale, 24 * scale, juce::Justification::centredRight, false);
    g.drawText ("LOOK-AHEAD", 470 * scale, 152 * scale, 80 * scale, 24 * scale, juce::Justification::centredRight, false);
    section (g, art, fonts, { 16, 192, 560, 248 }, nullptr);
    section (g, art, fonts, { 584, 192, 120, 248 }, "LEVELS");
    // Info bar well.
    g.setColour (Colour (0xFF16191D));
    g.fillRect (16 * scale, 446 * scale, 688 * scale, 20 * scale);
}

std::vector<ProductArt> makeProducts()
{
    std::vector<ProductArt> products;

    ProductArt test;
    test.productName = "Kv Test";
    test.palette.accent = Colour (0xFF3FB7C9);
    test.width = 720;
    test.height = 470;
    test.drawBackground = drawTestBackground;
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
    products.push_back (test);
    return products;
}
} // namespace

const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products = makeProducts();
    return products;
}
} // namespace artgen
