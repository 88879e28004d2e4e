#pragma once
// The XML form of one preset record, as stored in the host state:
//     <preset><version>710</version><plugName>..</plugName>
//       <params><param index="0" value="0.5"/>..</params><key>value</key>..</preset>

#include "KvPreset.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Reading never grows a record past this many values; larger indices and counts are skipped. */
static constexpr int kvPresetXmlMaxParams = 100000;

/** The element for a record; the caller owns it. Values are written so that they read back
    bit for bit. Pairs whose key is not a valid XML name are left out. */
std::unique_ptr<juce::XmlElement> presetToXml (const KvPreset& preset);

/** Reads an element whose tag is "preset" (any case) into out and returns true. For any other
    tag out becomes an empty record and the result is false. Malformed content never fails:
    missing elements leave defaults, bad numbers read as 0, unusable "param" entries are skipped. */
bool presetFromXml (const juce::XmlElement& element, KvPreset& out);

/** Parses XML text from outside (a host chunk, a bank file) into JUCE's element tree. The text
    is read by pugixml, which refuses malformed documents in linear time (JUCE's own parser does
    not return from some of them); elements and attributes whose names JUCE cannot hold are
    dropped. Null when the text is no well-formed document. */
std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t length);
