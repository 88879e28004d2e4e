#include "ArtProducts.h"

namespace artgen
{
const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products { makeTestProductArt(), makeHalveskArt() };
    return products;
}
} // namespace artgen
