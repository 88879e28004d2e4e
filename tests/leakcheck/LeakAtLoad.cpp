// A module whose own code leaks while it loads: a static object's constructor, run by the
// dynamic loader, drops the only pointer to a block it allocated.

#include <cstdlib>
#include <cstring>

namespace
{
void* volatile lastBlock = nullptr;

struct LeakAtLoad
{
    LeakAtLoad()
    {
        void* block = std::malloc (24);
        std::memset (block, 1, 24);
        lastBlock = block; // a store the optimiser must keep, then the pointer is gone
        lastBlock = nullptr;
    }
} leakAtLoad;
} // namespace
