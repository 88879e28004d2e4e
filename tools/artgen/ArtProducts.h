#pragma once
// Each product's artwork: its strip table (file names, frame grids and on-screen frame sizes)
// and its background. The editors' image tables name the same files with the same grids.

#include "ArtStyle.h"

#include <vector>

namespace artgen
{
struct ProductArt;

/** A whole image of its own (a background, an overlay, a panel picture): "<fileName>" of
    width x height screen pixels, drawn at artwork scale. */
struct ImageSpec
{
    const char* fileName;
    int width, height;
    void (*draw) (juce::Graphics& g, const ProductArt& art, const Fonts& fonts);
};

struct ProductArt
{
    const char* productName; // folder under the maker's folder
    Palette palette;
    std::vector<StripSpec> strips;
    int width = 0, height = 0; // unscaled editor size; 0 for no background
    void (*drawBackground) (juce::Graphics& g, const ProductArt& art, const Fonts& fonts) = nullptr; // "background.png"
    std::vector<ImageSpec> images; // further whole images
};

const std::vector<ProductArt>& getProducts();

// Each product's artwork, in a file of its own.
ProductArt makeTestProductArt();
ProductArt makeOstavelArt();
ProductArt makeLumericArt();
ProductArt makeHalveskArt();
ProductArt makeQuorvexArt();
} // namespace artgen
