/*
 * Supplies the name lists of the enum displays. The pattern names are gathered in a local array
 * that ends with the constructor, so copyNames has to copy them.
 */
#include "HkDisplays.h"

#include "ReflectionPattern.h"

namespace
{
const char* const lateAlgNames[] { "Hall", "Plate" };
const char* const syncNames[] { "Time", "Whole note", "Half note", "1/4 note", "1/8 note", "1/16 note" };
} // namespace

PD_reflType::PD_reflType()
{
    const char* names[reflectionPatternCount];
    for (int i = 0; i < reflectionPatternCount; ++i)
        names[i] = reflectionPatterns[i].name;
    copyNames (names, reflectionPatternCount);
}

PD_lateAlgType::PD_lateAlgType() : PD_enum (lateAlgNames, 2)
{
}

PD_sync::PD_sync() : PD_enum (syncNames, 6)
{
}
