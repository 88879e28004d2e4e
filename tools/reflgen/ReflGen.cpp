// Writes the reverb's early-reflection table source: kv_reflgen <output file>.

#include "ReflectionModel.h"

#include <cstdio>
#include <exception>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kv_reflgen <output .cpp>\n");
        return 2;
    }
    try
    {
        // The whole text is built before the output is opened, so a generator exception
        // (statistics out of reach, no room for the taps) leaves an existing table untouched.
        const std::string source = reflgen::writeTableSource();
        std::FILE* f = std::fopen (argv[1], "wb");
        // fclose is part of the test because buffered bytes may fail to reach the disk only there.
        if (f == nullptr || std::fwrite (source.data(), 1, source.size(), f) != source.size() || std::fclose (f) != 0)
        {
            std::fprintf (stderr, "kv_reflgen: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "kv_reflgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
