#pragma once
// Each product's artwork: its strip table (file names, frame grids and on-screen frame sizes)
// and its background. The editors' image tables name the same files with the same grids.

#include "ArtStyle.h"

#include <vector>

namespace artgen
{
struct ProductArt
{
    const char* productName; // folder under the maker's folder
    Palette palette;
    std::vector<StripSpec> strips;
    int width, height; // unscaled editor size; 0 for no background
    void (*drawBackground) (juce::Graphics& g, const ProductArt& art, const Fonts& fonts);
};

const std::vector<ProductArt>& getProducts();
} // namespace artgen
