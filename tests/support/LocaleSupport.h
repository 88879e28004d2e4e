#pragma once
// A host may run with a locale whose decimal point is a comma. Tests of number texts set one
// for their scope; where the machine has none installed, one is compiled with localedef into
// this test process's own HOME (the shared test main makes it), so the tests run on a bare
// system too and skip only where even that is impossible.

#include <clocale>
#include <cstdlib>
#include <string>

namespace kvtest
{
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        const char* previous = std::setlocale (LC_NUMERIC, nullptr);
        saved = previous != nullptr ? previous : "C";
        if (trySet() || (buildOwn() && trySet()))
            active = true;
        else
            std::setlocale (LC_NUMERIC, saved.c_str());
    }

    ~DecimalCommaLocale() { std::setlocale (LC_NUMERIC, saved.c_str()); }

    DecimalCommaLocale (const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator= (const DecimalCommaLocale&) = delete;

    bool active = false;

private:
    static bool trySet()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (std::setlocale (LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
                return true;
        return false;
    }

    /** de_DE.UTF-8 from the system's locale sources (Debian's "locales" package), found
        through LOCPATH from then on. */
    static bool buildOwn()
    {
        const char* home = std::getenv ("HOME");
        if (home == nullptr || *home == 0)
            return false;
        const std::string folder = std::string (home) + "/locales";
        const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder
                                    + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system (command.c_str()) != 0)
            return false;
        return setenv ("LOCPATH", folder.c_str(), 1) == 0;
    }

    std::string saved;
};
} // namespace kvtest
