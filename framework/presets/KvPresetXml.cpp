#include "KvPresetXml.h"

#include "KvUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace
{
juce::String toJuce (const std::string& s)
{
    // Records can hold bytes from outside; JUCE's decoder trusts what it is given.
    if (! isValidUtf8 (s.data(), s.size()))
    {
        std::string ascii;
        for (char c : s)
            if (c > 0 && (unsigned char) c < 0x80)
                ascii += c;
        return juce::String (ascii.c_str());
    }
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

/** Decimal integer with leading blanks and a sign; no digits give 0. Saturates instead of
    overflowing, since the text comes from an untrusted host chunk. */
int parseInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;

    while (p.isDigit())
        value = std::min (limit, value * 10 + (long long) (p.getAndAdvance() - '0'));

    if (negative)
        return (int) -value;

    return (int) std::min (value, limit - 1);
}

/** Narrowing that rounds out-of-range doubles to the nearest float (or infinity) instead of
    leaving it undefined. */
float toFloat (double d)
{
    constexpr double maxFloat = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float: the IEEE rounding boundary.
    const double overflowEdge = maxFloat + std::ldexp (1.0, 103);

    if (std::isnan (d))
        return std::numeric_limits<float>::quiet_NaN();

    const double mag = std::abs (d);

    if (mag <= maxFloat)
        return (float) d;

    const float clipped = mag < overflowEdge ? std::numeric_limits<float>::max()
                                             : std::numeric_limits<float>::infinity();
    return d < 0 ? -clipped : clipped;
}

bool tagIs (const juce::XmlElement& e, const char* tag)
{
    return e.getTagName().equalsIgnoreCase (tag);
}
} // namespace

std::unique_ptr<juce::XmlElement> presetToXml (const KvPreset& preset)
{
    auto root = std::make_unique<juce::XmlElement> ("preset");

    root->createNewChildElement ("version")->addTextElement (juce::String (preset.getVersion()));

    if (! preset.getPlugName().empty())
        root->createNewChildElement ("plugName")->addTextElement (toJuce (preset.getPlugName()));

    auto* params = root->createNewChildElement ("params");

    // Appending walks the child list each time; prepending from the back keeps this linear.
    for (size_t i = preset.params.size(); i-- > 0;)
    {
        auto* param = new juce::XmlElement ("param");
        param->setAttribute ("index", (int) i);
        // JUCE's double form reads back to the same double, so
        // the widened float comes back bit for bit (signed zero, denormals and all).
        param->setAttribute ("value", (double) preset.params[i]);
        params->prependChildElement (param);
    }

    const size_t numPairs = std::min (preset.infoKeys.size(), preset.infoValues.size());

    for (size_t i = 0; i < numPairs; ++i)
    {
        const auto key = toJuce (preset.infoKeys[i]);

        // An invalid tag would make the whole document unreadable; losing the pair is cheaper.
        if (! juce::XmlElement::isValidXmlName (key))
            continue;

        root->createNewChildElement (key)->addTextElement (toJuce (preset.infoValues[i]));
    }

    return root;
}

bool presetFromXml (const juce::XmlElement& element, KvPreset& out)
{
    out = KvPreset();

    if (! tagIs (element, "preset"))
        return false;

    int pendingCount = -1;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement() || tagIs (*child, "params"))
            continue;

        if (tagIs (*child, "plugName"))
            out.setPlugName (child->getAllSubText().toStdString());
        else if (tagIs (*child, "numParam"))
            pendingCount = parseInt (child->getAllSubText());
        else if (tagIs (*child, "version"))
            out.setVersion (parseInt (child->getAllSubText()));
        else
        {
            // Appended, not merged: a repeated tag stays a second pair, as in the document.
            out.infoKeys.push_back (child->getTagName().toStdString());
            out.infoValues.push_back (child->getAllSubText().toStdString());
        }
    }

    const juce::XmlElement* params = nullptr;

    for (auto* child : element.getChildIterator())
    {
        if (! child->isTextElement() && tagIs (*child, "params"))
        {
            params = child;
            break;
        }
    }

    if (params != nullptr)
    {
        for (auto* param : params->getChildIterator())
        {
            if (! param->hasAttribute ("index") || ! param->hasAttribute ("value"))
                continue;

            const int index = parseInt (param->getStringAttribute ("index"));

            if (index < 0 || index >= kvPresetXmlMaxParams)
                continue;

            if ((size_t) index >= out.params.size())
                out.params.resize ((size_t) index + 1, 0.0f);

            out.params[(size_t) index] = toFloat (param->getDoubleAttribute ("value"));
        }
    }

    if (pendingCount >= 0 && pendingCount <= kvPresetXmlMaxParams
        && pendingCount != out.getNumParams())
        out.setNumParams (pendingCount);

    return true;
}

namespace
{
// Nesting deeper than any preset needs is cut off rather than followed down the stack.
constexpr int maxXmlDepth = 32;

/** The node's text as a JUCE string; false when it is not strict UTF-8 (entities can decode
    to anything, and JUCE's decoder trusts its input). */
bool toJuceChecked (const char* text, juce::String& out)
{
    const size_t length = std::strlen (text);
    if (! isValidUtf8 (text, length))
        return false;
    out = juce::String::fromUTF8 (text, (int) length);
    return true;
}

bool copyChildren (const pugi::xml_node& from, juce::XmlElement& to, int depth)
{
    for (const pugi::xml_node& child : from.children())
    {
        juce::String value;
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        {
            if (! toJuceChecked (child.value(), value))
                return false;
            to.addChildElement (juce::XmlElement::createTextElement (value));
            continue;
        }
        if (child.type() != pugi::node_element || depth >= maxXmlDepth)
            continue;
        juce::String name;
        if (! toJuceChecked (child.name(), name))
            return false;
        if (! juce::XmlElement::isValidXmlName (name))
            continue;
        auto element = std::make_unique<juce::XmlElement> (name);
        for (const pugi::xml_attribute& a : child.attributes())
        {
            juce::String attributeName;
            if (! toJuceChecked (a.name(), attributeName) || ! toJuceChecked (a.value(), value))
                return false;
            if (juce::XmlElement::isValidXmlName (attributeName))
                element->setAttribute (juce::Identifier (attributeName), value);
        }
        if (! copyChildren (child, *element, depth + 1))
            return false;
        to.addChildElement (element.release());
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t length)
{
    if (text == nullptr || length == 0 || ! isValidUtf8 (text, length))
        return {};
    pugi::xml_document document;
    if (! document.load_buffer (text, length, pugi::parse_default, pugi::encoding_utf8))
        return {};
    if (document.document_element().empty())
        return {};
    // Copied into a scratch parent so the root keeps its own attributes and children.
    juce::XmlElement scratch ("scratch");
    if (! copyChildren (document, scratch, 0))
        return {};
    for (auto* child : scratch.getChildIterator())
        if (! child->isTextElement())
            return std::make_unique<juce::XmlElement> (*child);
    return {};
}
