// Loads the module named on the command line, as a host loads a plug-in, and exits.

#include <dlfcn.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kv_load_module <module>\n");
        return 2;
    }
    if (dlopen (argv[1], RTLD_NOW | RTLD_LOCAL) == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 2;
    }
    return 0;
}
