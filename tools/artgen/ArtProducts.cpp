/*
 * Builds the list of product artworks once, on first use, and returns a reference to it.
 */
#include "ArtProducts.h"

namespace artgen
{
const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products { makeTestProductArt(), makeOstavelArt(), makeLumericArt(),
                                                    makeHalveskArt(), makeQuorvexArt() };
    return products;
}
} // namespace artgen
