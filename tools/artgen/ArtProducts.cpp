#include "ArtProducts.h"

namespace artgen
{
const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products { makeTestProductArt(), makeLumericArt(), makeHalveskArt(),
                                                    makeSelvaneArt() };
    return products;
}
} // namespace artgen
