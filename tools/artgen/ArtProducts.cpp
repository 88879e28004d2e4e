#include "ArtProducts.h"

namespace artgen
{
const std::vector<ProductArt>& getProducts()
{
    static const std::vector<ProductArt> products { makeTestProductArt(), makeOstavelArt() };
    return products;
}
} // namespace artgen
