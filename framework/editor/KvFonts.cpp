/*
 * Builds the two embedded typefaces from font data linked into the module and hands them out, bare
 * or as fonts of a given height. The first request for either one decodes both, and later requests
 * share that pair.
 */
#include "KvFonts.h"

#include "KvEditorData.h"

#include <juce_events/juce_events.h>

namespace
{
/** The decoded typefaces, made on first use and released when JUCE shuts down. */
struct KvTypefaces : private juce::DeletedAtShutdown
{
    KvTypefaces()
        : montserrat (juce::Typeface::createSystemTypefaceFor (KvEditorData::Montserrat_Medium_ttf,
                                                               (size_t) KvEditorData::Montserrat_Medium_ttfSize)),
          bebas (juce::Typeface::createSystemTypefaceFor (KvEditorData::BebasNeue_Regular_otf,
                                                          (size_t) KvEditorData::BebasNeue_Regular_otfSize))
    {
    }
    // Resets the static instance pointer, which would otherwise dangle once JUCE has deleted the
    // object at shutdown.
    ~KvTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr montserrat, bebas;

    // This singleton form takes no lock, so the first use must not race between threads.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (KvTypefaces)
};

JUCE_IMPLEMENT_SINGLETON (KvTypefaces)
} // namespace

juce::Typeface::Ptr kvMontserratMedium()
{
    return KvTypefaces::getInstance()->montserrat;
}

juce::Typeface::Ptr kvBebasNeue()
{
    return KvTypefaces::getInstance()->bebas;
}

juce::Font kvTextFont (float height)
{
    return juce::Font (kvMontserratMedium()).withHeight (height);
}

juce::Font kvHeadingFont (float height)
{
    return juce::Font (kvBebasNeue()).withHeight (height);
}
