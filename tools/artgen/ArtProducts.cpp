#include "ArtProducts.h"

namespace artgen
{
const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products { makeTestProductArt(), makeOstavelArt(), makeLumericArt(),
                                                    makeHalveskArt(), makeQuorvexArt(), makeSelvaneArt() };
    return products;
}
} // namespace artgen
