/*
 * Exercises a preset record, its array, its change broadcaster and its XML form with GoogleTest.
 * Small helpers build records from a list of floats and a list of key/value pairs; each test then
 * runs one operation and checks the fields it should and should not have touched. The pairs live
 * in two parallel string vectors, so a helper folds them into one list before they are compared.
 * The XML tests either write a record, turn it into text and read it back, or start from
 * handwritten text. Record equality is itself under test and ignores several fields, so results
 * are mostly compared field by field.
 */
#include "KvPreset.h"
#include "KvPresetChangeMgr.h"
#include "KvPresetXml.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

// NaN compares unequal to itself, so an expected value of kNaN can never match in EXPECT_EQ. Tests
// have to look at such results with std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fills the vectors directly instead of calling setInfoValue, so duplicate keys stay in the record
// as given; setInfoValue would overwrite the first one. Name, info, plug name and version keep
// their defaults.
KvPreset makePreset (std::vector<float> values, const Pairs& pairs = {})
{
    KvPreset p;
    p.params = std::move (values);

    for (const auto& [k, v] : pairs)
    {
        p.infoKeys.push_back (k);
        p.infoValues.push_back (v);
    }

    return p;
}

// Stops at the shorter of the two vectors, so a key without a value is dropped: keys a, b with the
// single value 1 give just (a, 1). A test that cares about the ragged end has to look at the
// vectors themselves.
Pairs pairsOf (const KvPresetData& p)
{
    Pairs out;

    for (size_t i = 0; i < std::min (p.infoKeys.size(), p.infoValues.size()); ++i)
        out.emplace_back (p.infoKeys[i], p.infoValues[i]);

    return out;
}

using kvtest::bitsOf;
using kvtest::floatFromBits;

/** 1, 2, ..., n. */
std::vector<float> ramp (int n)
{
    std::vector<float> v;

    // No element is zero, so a zero in an expected result can only be fill, and a value tells its
    // origin: 4 came from index 3.
    for (int i = 0; i < n; ++i)
        v.push_back ((float) (i + 1));

    return v;
}

// The count must not be negative, because the cast to size_t would turn -1 into a huge insertion.
std::vector<float> withZeros (std::vector<float> v, int zeros)
{
    v.insert (v.end(), (size_t) zeros, 0.0f);
    return v;
}
} // namespace

//==============================================================================
TEST (KvPreset, Construction)
{
    const KvPreset empty;
    EXPECT_TRUE (empty.name.empty());
    EXPECT_EQ (empty.getNumParams(), 0);
    EXPECT_TRUE (empty.infoKeys.empty());
    EXPECT_TRUE (empty.infoValues.empty());
    EXPECT_TRUE (empty.info.empty());
    EXPECT_TRUE (empty.getPlugName().empty());
    EXPECT_EQ (empty.getVersion(), 0);

    // The count alone sizes the record: seven values, all 0.0f.
    const KvPreset named ("Warm", 7);
    EXPECT_EQ (named.name, "Warm");
    EXPECT_EQ (named.params, std::vector<float> (7, 0.0f));
    EXPECT_TRUE (named.getPlugName().empty());
    EXPECT_EQ (named.getVersion(), 0);
}

TEST (KvPreset, ConstructionFromDataCutsOrExtends)
{
    struct Case
    {
        int dataCount, count;
        std::vector<float> expected;
    };

    // The count decides the length, not the data. 123 values with count 14 keep 1 to 14; 5 values
    // with count 14 keep 1 to 5 and gain nine zeros; count 0 leaves nothing.
    const std::vector<Case> cases = {
        { 123, 14, ramp (14) },
        { 5, 14, withZeros (ramp (5), 9) },
        { 5, 5, ramp (5) },
        { 5, 0, {} },
        { 0, 3, { 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const KvPresetData data { "Factory", ramp (c.dataCount), { "k1", "k2" }, { "v1", "v2" }, "about" };
        const KvPreset p (data, c.count);

        SCOPED_TRACE (testing::Message() << c.dataCount << " values, count " << c.count);
        EXPECT_EQ (p.params, c.expected);
        EXPECT_EQ (p.name, "Factory");
        EXPECT_EQ (p.info, "about");
        EXPECT_EQ (pairsOf (p), (Pairs { { "k1", "v1" }, { "k2", "v2" } }));
        // The data sets neither of these, so a record built from it starts without an identity.
        EXPECT_TRUE (p.getPlugName().empty());
        EXPECT_EQ (p.getVersion(), 0);
    }
}

// Each field is checked on its own because operator== skips name, info, plug name and version and
// would not notice if one of them were lost.
TEST (KvPreset, CopyCarriesAllSevenFields)
{
    KvPreset src = makePreset ({ 1.0f, -2.0f }, { { "a", "1" } });
    src.name = "Name";
    src.setInfo ("Info");
    src.setPlugName ("Ostavel 7 EQ");
    src.setVersion (710);

    auto check = [] (const KvPreset& p)
    {
        EXPECT_EQ (p.name, "Name");
        EXPECT_EQ (p.params, (std::vector<float> { 1.0f, -2.0f }));
        EXPECT_EQ (pairsOf (p), (Pairs { { "a", "1" } }));
        EXPECT_EQ (p.info, "Info");
        EXPECT_EQ (p.getPlugName(), "Ostavel 7 EQ");
        EXPECT_EQ (p.getVersion(), 710);
    };

    const KvPreset copied (src);
    check (copied);

    // The target starts with another name and nine values, so leftovers would show if assignment
    // merged instead of replacing.
    KvPreset assigned ("Other", 9);
    assigned = src;
    check (assigned);

    // Self-assignment has to leave the record intact. An operator that cleared the target before
    // reading the source would lose everything here.
    auto& alias = assigned;
    assigned = alias;
    check (assigned);

    // Resizing keeps the leading values and fills new places with zero: 2 to 4 adds two zeros, and
    // 4 to 1 keeps the first value.
    KvPreset resized (src);
    resized.setNumParams (4);
    EXPECT_EQ (resized.params, (std::vector<float> { 1.0f, -2.0f, 0.0f, 0.0f }));
    resized.setNumParams (1);
    EXPECT_EQ (resized.params, (std::vector<float> { 1.0f }));
}

//==============================================================================
TEST (KvPreset, EqualityRule)
{
    struct Case
    {
        const char* what;
        std::vector<float> leftValues;
        Pairs leftPairs;
        std::vector<float> rightValues;
        Pairs rightPairs;
        bool equal;
    };

    // Values must agree in count and as floats, not as bits, which is why +0 equals -0 while NaN
    // equals nothing. Pairs must agree in count; then each left key is looked up on the right and
    // the first occurrences are compared. With k=1, k=2 against k=1, k=3 both lookups of k find 1
    // on each side, so the records are equal and the 2 and 3 are never seen.
    const std::vector<Case> cases = {
        { "same values, no pairs", { 1, 2 }, {}, { 1, 2 }, {}, true },
        { "empty records", {}, {}, {}, {}, true },
        { "one value differs", { 1, 2 }, {}, { 1, 3 }, {}, false },
        { "different lengths", { 1, 2 }, {}, { 1, 2, 0 }, {}, false },
        { "+0 and -0", { 0.0f }, {}, { -0.0f }, {}, true },
        { "NaN on both sides", { kNaN }, {}, { kNaN }, {}, false },
        { "NaN against a number", { kNaN }, {}, { 0.0f }, {}, false },
        { "infinities", { kInf, -kInf }, {}, { kInf, -kInf }, {}, true },
        { "pair order irrelevant", { 1 }, { { "a", "1" }, { "b", "2" } }, { 1 }, { { "b", "2" }, { "a", "1" } }, true },
        { "pair value differs", { 1 }, { { "a", "1" } }, { 1 }, { { "a", "2" } }, false },
        { "pair key differs", { 1 }, { { "a", "1" } }, { 1 }, { { "c", "1" } }, false },
        { "pair values compare bytes", { 1 }, { { "a", "x" } }, { 1 }, { { "a", "X" } }, false },
        { "keys compare bytes", { 1 }, { { "a", "1" } }, { 1 }, { { "A", "1" } }, false },
        { "different pair counts", { 1 }, { { "a", "1" } }, { 1 }, { { "a", "1" }, { "b", "2" } }, false },
        { "pairs against none", {}, { { "a", "" } }, {}, {}, false },
        { "first occurrence decides", {}, { { "k", "1" }, { "k", "2" } }, {}, { { "k", "1" }, { "k", "3" } }, true },
        { "first occurrence differs", {}, { { "k", "1" }, { "k", "2" } }, {}, { { "k", "2" }, { "k", "1" } }, false },
        // The rule walks the left record's keys only, so it is not symmetric for duplicates.
        { "left duplicates cover right", {}, { { "a", "1" }, { "a", "1" } }, {}, { { "a", "1" }, { "b", "2" } }, true },
        { "right key missing on left", {}, { { "a", "1" }, { "b", "2" } }, {}, { { "a", "1" }, { "a", "1" } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const KvPreset left = makePreset (c.leftValues, c.leftPairs);
        const KvPreset right = makePreset (c.rightValues, c.rightPairs);
        EXPECT_EQ (left == right, c.equal);
        // Inequality has to be the exact negation in each case, NaN included, so the two operators
        // cannot drift apart.
        EXPECT_EQ (left != right, ! c.equal);
    }
}

// Records that differ in all four fields are still equal in both directions. Code that cares about
// one of them has to compare it separately.
TEST (KvPreset, EqualityIgnoresNameInfoPlugNameAndVersion)
{
    const KvPreset base = makePreset ({ 0.25f, -3.0f });

    KvPreset other = base;
    other.name = "Different";
    other.setInfo ("Different info");
    other.setPlugName ("Ostavel 7");
    other.setVersion (710);

    EXPECT_TRUE (base == other);
    EXPECT_TRUE (other == base);
}

// One NaN is enough to make the whole record unequal to itself. An early return for identical
// addresses in operator== would break this rule.
TEST (KvPreset, RecordWithNaNIsNotEqualToItself)
{
    const KvPreset p = makePreset ({ 1.0f, kNaN, 2.0f });
    EXPECT_FALSE (p == p);
}

//==============================================================================
TEST (KvPreset, InfoValues)
{
    KvPreset p = makePreset ({}, { { "k", "1" }, { "k", "2" } });

    // With a duplicate key the first occurrence is the one written, and also the one getInfoValue
    // reads. The second pair keeps its 2 but cannot be reached by lookup.
    p.setInfoValue ("k", "x");
    EXPECT_EQ (pairsOf (p), (Pairs { { "k", "x" }, { "k", "2" } }));

    std::string out;
    ASSERT_TRUE (p.getInfoValue ("k", out));
    EXPECT_EQ (out, "x");

    // An unknown key is appended at the end, so the existing pairs keep their order.
    p.setInfoValue ("new", "v");
    EXPECT_EQ (pairsOf (p), (Pairs { { "k", "x" }, { "k", "2" }, { "new", "v" } }));

    // A failed lookup returns false and leaves the output string alone, so a caller can preload a
    // default. "K" misses because keys are compared by bytes.
    out = "untouched";
    EXPECT_FALSE (p.getInfoValue ("K", out));
    EXPECT_EQ (out, "untouched");

    const KvPreset none;
    EXPECT_FALSE (none.getInfoValue ("", out));
    EXPECT_EQ (out, "untouched");

    // UTF-8 keys and values are plain bytes.
    p.setInfoValue ("gr\xc3\xbc\xc3\x9f", "\xe2\x82\xac");
    ASSERT_TRUE (p.getInfoValue ("gr\xc3\xbc\xc3\x9f", out));
    EXPECT_EQ (out, "\xe2\x82\xac");
}

TEST (KvPreset, SetInfoValueKeepsRaggedPairsAligned)
{
    KvPreset p;
    p.infoKeys = { "a", "b" };
    p.infoValues = { "1" };

    // A key without a paired value has no value to give.
    std::string out = "untouched";
    EXPECT_FALSE (p.getInfoValue ("b", out));
    EXPECT_EQ (out, "untouched");

    // A new pair lands beside its own key, not beside "b".
    p.setInfoValue ("c", "3");
    EXPECT_EQ (p.infoKeys, (std::vector<std::string> { "a", "b", "c" }));
    // The value list is padded before the new pair is appended: "b" gets an empty value, so "c"
    // and "3" share index 2. Without the padding "3" would land at index 1 and be read as the
    // value of "b".
    EXPECT_EQ (p.infoValues, (std::vector<std::string> { "1", "", "3" }));

    KvPreset q;
    q.infoKeys = { "a", "b" };
    q.infoValues = { "1" };
    // Setting a key that lacks its value fills the gap at its own index instead of appending a
    // second "b".
    q.setInfoValue ("b", "2");
    EXPECT_EQ (pairsOf (q), (Pairs { { "a", "1" }, { "b", "2" } }));
}

//==============================================================================
TEST (KvPreset, CopyParamRange)
{
    const KvPreset full = makePreset (ramp (10));

    KvPreset section ("EQ", 2);
    // The target takes on the size of the range, whatever it held before. Start 3 and count 4 take
    // indexes 3 to 6, which hold 4 to 7.
    section.copyParamRange (full, 3, 4);
    EXPECT_EQ (section.params, (std::vector<float> { 4, 5, 6, 7 }));

    // A start equal to the source size is valid as long as the count is zero, and it empties the
    // target.
    section.copyParamRange (full, 10, 0);
    EXPECT_TRUE (section.params.empty());

    section.copyParamRange (full, 0, 10);
    EXPECT_EQ (section.params, ramp (10));
}

TEST (KvPreset, PutParamRangeWritesOnlyWhatFits)
{
    struct Case
    {
        int first;
        std::vector<float> expected;
    };

    const KvPreset source = makePreset ({ 1, 2, 3 });
    // The target never grows. Three values put at 3 in a record of five write 1 and 2 and drop the
    // 3; a start of 5 or more writes nothing. A negative start also writes nothing at all: -1 does
    // not shift 2 and 3 into the first two places.
    const std::vector<Case> cases = {
        { 0, { 1, 2, 3, 0, 0 } },
        { 2, { 0, 0, 1, 2, 3 } },
        { 3, { 0, 0, 0, 1, 2 } },
        { 4, { 0, 0, 0, 0, 1 } },
        { 5, { 0, 0, 0, 0, 0 } },
        { 9, { 0, 0, 0, 0, 0 } },
        { -1, { 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        KvPreset target ("full", 5);
        target.putParamRange (source, c.first);
        EXPECT_EQ (target.params, c.expected);
    }
}

TEST (KvPreset, CopyParamsByMap)
{
    const KvPreset source = makePreset ({ 10, 11, 12, 13 });
    KvPreset dest = makePreset ({ -1, -1, -1, -1, -1 });

    // Each row is a source index and a target index. Sources are copied in ascending order, not in
    // row order, and the first row for a source decides. Source 0 puts 10 at 4, source 1 is not
    // copied, source 2 puts 12 at 1, and source 3 then overwrites that with 13. Targets that no
    // copy reaches keep their -1.
    const int32_t map[][2] = {
        { 0, 4 },
        { 1, -1 }, // the first pair for 1 says "not copied" ...
        { 1, 0 },  // ... so this one is ignored
        { 3, 1 },  // source 3 is copied after source 2, so it wins target 1
        { 2, 1 },
        { 0, 3 },  // a second pair for 0 is ignored
        { 7, 2 },  // no such source value
    };

    // The map is passed as a flat pointer, but the count is in rows, so it is 7 here and not 14.
    KvPreset::copyParamsByMap (dest, source, &map[0][0], (int) std::size (map));
    EXPECT_EQ (dest.params, (std::vector<float> { -1, 13, -1, -1, 10 }));

    KvPreset::copyParamsByMap (dest, source, &map[0][0], 0);
    EXPECT_EQ (dest.params, (std::vector<float> { -1, 13, -1, -1, 10 }));
}

TEST (KvPreset, AssignFrom)
{
    // Gives each half of the test a fresh record, since assignFrom changes its target.
    auto makeTarget = []
    {
        KvPreset p = makePreset ({ 1, 2, 3, 4 }, { { "keep", "k" }, { "over", "old" } });
        p.name = "Target";
        p.setInfo ("target info");
        p.setPlugName ("Ostavel 7");
        p.setVersion (700);
        return p;
    };

    const KvPresetData longer { "Src", { 9, 8, 7, 6, 5, 4 }, { "over", "add" }, { "new", "a" }, "src info" };
    KvPreset a = makeTarget();
    // The target keeps its own length, so the source's 5 and 4 are dropped. Pairs are merged:
    // "over" gets its new value in place, "add" goes to the end and "keep" stays. Name, info, plug
    // name and version still belong to the target.
    a.assignFrom (longer);
    EXPECT_EQ (a.params, (std::vector<float> { 9, 8, 7, 6 }));
    EXPECT_EQ (pairsOf (a), (Pairs { { "keep", "k" }, { "over", "new" }, { "add", "a" } }));
    EXPECT_EQ (a.name, "Target");
    EXPECT_EQ (a.info, "target info");
    EXPECT_EQ (a.getPlugName(), "Ostavel 7");
    EXPECT_EQ (a.getVersion(), 700);

    // Only complete pairs of the source count.
    const KvPresetData shorter { "Src", { 9, 8 }, { "x", "y" }, { "1" }, "" };
    KvPreset b = makeTarget();
    // A shorter source replaces just the first two values and leaves 3 and 4 standing. "y" has no
    // value and is not merged.
    b.assignFrom (shorter);
    EXPECT_EQ (b.params, (std::vector<float> { 9, 8, 3, 4 }));
    EXPECT_EQ (pairsOf (b), (Pairs { { "keep", "k" }, { "over", "old" }, { "x", "1" } }));
}

//==============================================================================
TEST (KvPresetArray, GetCopyAndSet)
{
    KvPresetArray array;
    array.add (KvPreset ("a", 1));
    array.add (KvPreset ("b", 2));

    // An index of 2 equals the size and is the first one past the end. Indexes out of range give
    // an empty record instead of an error, so a caller cannot tell them from a stored empty
    // preset.
    for (int index : { -1, 2, 100 })
    {
        const KvPreset copy = array.getCopy (index);
        EXPECT_TRUE (copy.name.empty()) << index;
        EXPECT_EQ (copy.getNumParams(), 0) << index;
    }

    EXPECT_EQ (array.getCopy (1).name, "b");

    // A negative index is ignored, whereas an index past the end appends, as shown further down.
    array.set (-1, KvPreset ("neg", 0));
    EXPECT_EQ (array.size(), 2);

    array.set (0, KvPreset ("replaced", 3));
    EXPECT_EQ (array.size(), 2);
    EXPECT_EQ (array.getCopy (0).name, "replaced");

    // The record goes directly behind the last one, without a gap: index 7 is asked for, but it
    // ends up at 2.
    array.set (array.size() + 5, KvPreset ("appended", 0));
    ASSERT_EQ (array.size(), 3);
    EXPECT_EQ (array.getCopy (2).name, "appended");

    KvPresetArray copy;
    copy = array;
    // Clearing the source after the assignment shows that the copy owns its records; shared
    // storage would be empty now.
    array.clear();
    ASSERT_EQ (copy.size(), 3);
    EXPECT_EQ (copy.getCopy (0).getNumParams(), 3);
    EXPECT_EQ (array.size(), 0);
}

//==============================================================================
TEST (KvPresetChangeMgr, DerivedManagerBroadcasts)
{
    struct ProductChangeMgr : KvPresetChangeMgr {};
    struct Listener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    };

    // The derived object is owned and destroyed through a base pointer, which is defined only
    // because the base has a virtual destructor.
    std::unique_ptr<KvPresetChangeMgr> mgr = std::make_unique<ProductChangeMgr>();
    Listener listener;
    mgr->addChangeListener (&listener);
    // The synchronous call runs the callback before it returns, so the count can be checked
    // without a running message loop.
    mgr->sendSynchronousChangeMessage();
    // The listener is declared after the manager and so is destroyed first. Left registered, it
    // would leave a dangling pointer in the manager.
    mgr->removeChangeListener (&listener);
    EXPECT_EQ (listener.calls, 1);
}

//==============================================================================
namespace
{
/** Text from outside goes through the same parser the host state uses. */
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    // Gives null for text that does not parse. The mutation test relies on this; callers that
    // dereference the result directly must pass well-formed text.
    return parseXmlText (text.data(), text.size());
}

/** Serialises and parses again, as the host state does. */
std::unique_ptr<juce::XmlElement> throughText (const juce::XmlElement& e)
{
    // The string is held in a local so that its data pointer stays valid during the parse.
    const std::string text = e.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    return parseXmlText (text.data(), text.size());
}

// Keeps document order and repeated tags, so a comparison covers the sequence of children as well
// as their presence.
std::vector<std::string> childTags (const juce::XmlElement& e)
{
    std::vector<std::string> tags;

    for (auto* c : e.getChildIterator())
        tags.push_back (c->getTagName().toStdString());

    return tags;
}

// Index i carries the value i + 1, so reading the result back gives ramp (n).
std::string paramsXml (int n)
{
    std::string s;

    for (int i = 0; i < n; ++i)
        s += "<param index=\"" + std::to_string (i) + "\" value=\"" + std::to_string (i + 1) + "\"/>";

    return s;
}
} // namespace

TEST (KvPresetXml, WrittenLayout)
{
    KvPreset p = makePreset ({ 0.5f, 1.0f, -20.0f });
    p.setPlugName ("Ostavel 7");
    p.setVersion (710);
    // Name and info are set on purpose, so that the exact child list below proves they are not
    // written.
    p.name = "not written";
    p.setInfo ("not written either");

    const auto e = presetToXml (p);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getTagName(), "preset");
    EXPECT_EQ (e->getNumAttributes(), 0);
    EXPECT_EQ (childTags (*e), (std::vector<std::string> { "version", "plugName", "params" }));
    EXPECT_EQ (e->getChildElementAllSubText ("version", {}), "710");
    EXPECT_EQ (e->getChildElementAllSubText ("plugName", {}), "Ostavel 7");

    const auto* params = e->getChildByName ("params");
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->getNumChildElements(), 3);

    // Whole numbers keep a decimal point in the text: 1.0f is written as 1.0 and not as 1.
    const std::vector<std::pair<const char*, const char*>> expected = { { "0", "0.5" }, { "1", "1.0" }, { "2", "-20.0" } };

    for (int i = 0; i < 3; ++i)
    {
        const auto* param = params->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "param");
        EXPECT_EQ (param->getStringAttribute ("index"), expected[(size_t) i].first);
        EXPECT_EQ (param->getStringAttribute ("value"), expected[(size_t) i].second);
    }
}

TEST (KvPresetXml, EmptyRecordWritesVersionAndEmptyParamsOnly)
{
    // An empty plug name is left out, but the version is written even when it is 0, and params
    // even when it has no children.
    const auto e = presetToXml (KvPreset());
    EXPECT_EQ (childTags (*e), (std::vector<std::string> { "version", "params" }));
    EXPECT_EQ (e->getChildElementAllSubText ("version", {}), "0");
    EXPECT_EQ (e->getChildByName ("params")->getNumChildElements(), 0);
}

TEST (KvPresetXml, InfoPairsWrittenInOrderSkippingIncompleteAndInvalidKeys)
{
    KvPreset p;
    // Keys become tag names, so one with a blank, one with a leading digit and an empty one cannot
    // be written and are dropped with their values. "orphan" is the sixth key against five values.
    // That leaves EqSel and Comp, in their original order after params.
    p.infoKeys = { "EqSel", "bad key", "1abc", "", "Comp", "orphan" };
    p.infoValues = { "Warm", "x", "y", "z", "a < b & \"c\"" };

    const auto e = presetToXml (p);
    EXPECT_EQ (childTags (*e), (std::vector<std::string> { "version", "params", "EqSel", "Comp" }));

    // The value of Comp holds characters that XML has to escape, so the trip through real text
    // matters here; reading the element tree directly would not test the escaping.
    const auto back = throughText (*e);
    ASSERT_NE (back, nullptr);
    KvPreset read;
    ASSERT_TRUE (presetFromXml (*back, read));
    EXPECT_EQ (pairsOf (read), (Pairs { { "EqSel", "Warm" }, { "Comp", "a < b & \"c\"" } }));
}

TEST (KvPresetXml, RoundTripIsBitExact)
{
    // Covers both zeros, the smallest and largest subnormals, the float limits and both
    // infinities. NaN has to stay out, because the closing read == p would fail even after a
    // perfect round trip.
    std::vector<float> values = {
        0.0f, -0.0f, 1.0f, -20.0f, 0.5f, 0.1f, 1.0f / 3.0f, -123456.789f, 1e-30f, -1e-30f, 1e30f,
        1e6f, 999999.94f, 1e-5f, 9.99999e-6f, 16777217.0f, 2147483648.0f, 1e15f, -1e16f,
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        floatFromBits (0x007fffffu), std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::epsilon(), 1.0f + std::numeric_limits<float>::epsilon(), kInf, -kInf,
    };

    // Plus a spread of arbitrary finite bit patterns across all exponents.
    juce::Random random (20240611);

    for (int i = 0; i < 20000; ++i)
    {
        const float f = floatFromBits ((uint32_t) random.nextInt());

        // A random pattern whose exponent bits are all set, about one in 256, is an infinity or a
        // NaN and is dropped. The seed is fixed, so each run tests the same values and a failure
        // can be repeated.
        if (std::isfinite (f))
            values.push_back (f);
    }

    // The empty value and the repeated key must come back as well, in the same order; a reader
    // that stored pairs through setInfoValue would fold the two "dup" entries into one.
    KvPreset p = makePreset (values, { { "EqSel", "Warm \xe2\x82\xac" }, { "empty", "" }, { "dup", "1" }, { "dup", "2" } });
    p.setPlugName ("Ostavel 7 \xc3\x9c");
    p.setVersion (-710);

    const auto back = throughText (*presetToXml (p));
    ASSERT_NE (back, nullptr);
    KvPreset read;
    ASSERT_TRUE (presetFromXml (*back, read));

    ASSERT_EQ (read.getNumParams(), p.getNumParams());

    int mismatches = 0;

    // Bits are compared because a float comparison would accept 0 for -0. The counter rises on
    // each mismatch, while only the first ten are printed, so a broken formatter does not flood
    // the log.
    for (size_t i = 0; i < values.size(); ++i)
        if (bitsOf (read.params[i]) != bitsOf (values[i]) && mismatches++ < 10)
            ADD_FAILURE() << "value " << i << ": wrote bits " << std::hex << bitsOf (values[i])
                          << ", read " << bitsOf (read.params[i]);

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (pairsOf (read), pairsOf (p));
    EXPECT_EQ (read.getPlugName(), p.getPlugName());
    EXPECT_EQ (read.getVersion(), -710);
    EXPECT_TRUE (read.name.empty());
    EXPECT_TRUE (read.info.empty());
    EXPECT_TRUE (read == p);
}

// Only the NaN property is promised, not its bit pattern. The 1.0f behind it shows that the NaN
// does not shift or swallow later values.
TEST (KvPresetXml, NaNSurvivesAsNaN)
{
    const auto back = throughText (*presetToXml (makePreset ({ kNaN, 1.0f })));
    KvPreset read;
    ASSERT_TRUE (presetFromXml (*back, read));
    ASSERT_EQ (read.getNumParams(), 2);
    EXPECT_TRUE (std::isnan (read.params[0]));
    EXPECT_EQ (read.params[1], 1.0f);
}

// The order of numParam and params does not matter, so the count takes effect once the values are
// known: 50 cuts 123 values, and 130 adds seven zeros even when it comes last. A negative count or
// one past the limit is ignored, but text without digits reads as 0 and therefore empties the
// values.
TEST (KvPresetXml, Reading)
{
    // The last three members have defaults, so a row that tests just the values can stop after
    // them.
    struct Case
    {
        const char* what;
        std::string xml;
        std::vector<float> params;
        Pairs pairs = {};
        int version = 0;
        std::string plugName = {};
    };

    const std::string p123 = paramsXml (123);
    // The highest accepted index sets the length and gaps read as zero: indexes 3 and 0 give 1, 0,
    // 0, 4. An entry is skipped if its index is negative or too large, or if either attribute is
    // missing. Numbers are read as far as they go, so " 1.9" is index 1 and "2.5kHz" is 2.5. Tags
    // match in either case, attribute names exactly. Other children of the root become pairs,
    // including name and info, with nested text joined in order: a, c, d give "acd".
    const std::vector<Case> cases = {
        { "upper-case tags", "<PRESET><VERSION>710</VERSION><PlugName>Ostavel 7</PlugName><PARAMS>" + paramsXml (2) + "</PARAMS></PRESET>",
          { 1, 2 }, {}, 710, "Ostavel 7" },
        { "missing everything", "<preset/>", {} },
        { "index -1 skipped", "<preset><params><param index=\"-1\" value=\"5\"/><param index=\"1\" value=\"7\"/></params></preset>",
          { 0, 7 } },
        { "index 200 extends 123 values", "<preset><params>" + p123 + "<param index=\"200\" value=\"9\"/></params></preset>",
          [] { auto v = withZeros (ramp (123), 200 - 123); v.push_back (9); return v; }() },
        { "params with gaps", "<preset><params><param index=\"3\" value=\"4\"/><param index=\"0\" value=\"1\"/></params></preset>",
          { 1, 0, 0, 4 } },
        { "numParam 50 cuts", "<preset><numParam>50</numParam><params>" + p123 + "</params></preset>", ramp (50) },
        { "numParam 130 extends", "<preset><params>" + p123 + "</params><numParam>130</numParam></preset>",
          withZeros (ramp (123), 7) },
        { "numParam -3 ignored", "<preset><numParam>-3</numParam><params>" + p123 + "</params></preset>", ramp (123) },
        { "numParam without params", "<preset><NumParam> 3</NumParam></preset>", { 0, 0, 0 } },
        { "numParam without digits reads 0", "<preset><numParam>abc</numParam><params>" + paramsXml (3) + "</params></preset>", {} },
        { "numParam past the limit ignored", "<preset><numParam>2000000000</numParam><params>" + paramsXml (2) + "</params></preset>",
          { 1, 2 } },
        { "missing value or index skipped", "<preset><params><param index=\"0\"/><param value=\"3\"/><param index=\"1\" value=\"2\"/></params></preset>",
          { 0, 2 } },
        { "attribute names are exact", "<preset><params><param INDEX=\"0\" value=\"3\"/><param index=\"0\" Value=\"3\"/></params></preset>", {} },
        { "any child tag of params", "<preset><params><value index=\"0\" value=\"3\"/>text</params></preset>", { 3 } },
        { "second params ignored", "<preset><params>" + paramsXml (1) + "</params><params><param index=\"2\" value=\"5\"/></params></preset>",
          { 1 } },
        { "name and info become pairs", "<preset><name>x</name><info>about</info><a>1</a><a>2</a></preset>", {},
          { { "name", "x" }, { "info", "about" }, { "a", "1" }, { "a", "2" } } },
        { "nested text of a pair", "<preset><k>a<b>c</b>d</k></preset>", {}, { { "k", "acd" } } },
        { "non-numeric value reads 0", "<preset><params><param index=\"0\" value=\"abc\"/><param index=\"1\" value=\"\"/></params></preset>",
          { 0, 0 } },
        { "non-numeric index reads 0", "<preset><params><param index=\"x\" value=\"4\"/></params></preset>", { 4 } },
        { "partly numeric", "<preset><params><param index=\" 1.9\" value=\"2.5kHz\"/></params></preset>", { 0, 2.5f } },
        { "version with blanks and sign", "<preset><version> -7 </version></preset>", {}, {}, -7 },
        { "version saturates", "<preset><version>99999999999999999999</version></preset>", {}, {}, std::numeric_limits<int>::max() },
        { "version without digits", "<preset><version>v7</version></preset>", {}, {}, 0 },
        { "huge index skipped", "<preset><params><param index=\"99999999999\" value=\"1\"/><param index=\"2147483647\" value=\"1\"/>"
                                "<param index=\"100000\" value=\"1\"/><param index=\"0\" value=\"2\"/></params></preset>",
          { 2 } },
        { "out-of-range values", "<preset><params><param index=\"0\" value=\"1e400\"/><param index=\"1\" value=\"-1e39\"/>"
                                 "<param index=\"2\" value=\"3.4028235e38\"/><param index=\"3\" value=\"1e-400\"/>"
                                 "<param index=\"4\" value=\"-inf\"/></params></preset>",
          { kInf, -kInf, std::numeric_limits<float>::max(), 0.0f, -kInf } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto e = parse (c.xml);
        // A failed ASSERT leaves the whole test, so the rows after it do not run. It is needed
        // because the element is dereferenced below.
        ASSERT_NE (e, nullptr);

        // Starting from a filled record shows that reading replaces everything: even a bare root
        // element has to remove the name, the four values and the pair.
        KvPreset read ("stale", 4);
        read.setInfoValue ("stale", "1");
        ASSERT_TRUE (presetFromXml (*e, read));

        // This compares floats, so it would not notice a wrong sign on a zero; the round-trip test
        // covers that.
        EXPECT_EQ (read.params, c.params);
        EXPECT_EQ (pairsOf (read), c.pairs);
        EXPECT_EQ (read.getVersion(), c.version);
        EXPECT_EQ (read.getPlugName(), c.plugName);
        EXPECT_TRUE (read.name.empty());
        EXPECT_TRUE (read.info.empty());
    }
}

TEST (KvPresetXml, ReadingNaNText)
{
    // Kept apart from the table of cases because comparing vectors that hold NaN always fails. The
    // text is accepted in either case and with a sign.
    const auto e = parse ("<preset><params><param index=\"0\" value=\"nan\"/><param index=\"1\" value=\"-NaN\"/></params></preset>");
    KvPreset read;
    ASSERT_TRUE (presetFromXml (*e, read));
    ASSERT_EQ (read.getNumParams(), 2);
    EXPECT_TRUE (std::isnan (read.params[0]));
    EXPECT_TRUE (std::isnan (read.params[1]));
}

TEST (KvPresetXml, IndexJustBelowLimitIsTaken)
{
    // The limit is a count, so the last valid index is one below it and yields a record of exactly
    // that many values, all zero but the last.
    const auto e = parse ("<preset><params><param index=\"" + std::to_string (kvPresetXmlMaxParams - 1) + "\" value=\"3\"/></params></preset>");
    KvPreset read;
    ASSERT_TRUE (presetFromXml (*e, read));
    ASSERT_EQ (read.getNumParams(), kvPresetXmlMaxParams);
    EXPECT_EQ (read.params.back(), 3.0f);
}

TEST (KvPresetXml, WrongRootTagGivesEmptyRecord)
{
    // The root tag has to match as a whole, so "presets" is refused, and so is a bare params
    // element without its parent.
    for (const char* xml : { "<presets><version>7</version></presets>", "<state><params><param index=\"0\" value=\"1\"/></params></state>",
                             "<params><param index=\"0\" value=\"1\"/></params>" })
    {
        KvPreset read = makePreset ({ 1, 2 }, { { "a", "1" } });
        read.setPlugName ("old");
        read.setVersion (3);

        // A refusal also clears the record instead of leaving the old contents. A caller that
        // wants to keep them on failure has to read into a temporary.
        EXPECT_FALSE (presetFromXml (*parse (xml), read)) << xml;
        EXPECT_EQ (read.getNumParams(), 0) << xml;
        EXPECT_TRUE (read.infoKeys.empty()) << xml;
        EXPECT_TRUE (read.getPlugName().empty()) << xml;
        EXPECT_EQ (read.getVersion(), 0) << xml;
    }
}

TEST (KvPresetXml, MutatedDocumentsNeverCrashOrGrowPastLimit)
{
    KvPreset p = makePreset (ramp (40), { { "EqSel", "Warm" }, { "Comp", "Punch" } });
    p.setPlugName ("Ostavel 7");
    p.setVersion (710);
    const std::string original = presetToXml (p)->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    // Mixes markup, number characters and letters from nan and inf, so that edits often hit tags
    // and values. The last two bytes break UTF-8: one opens a two-byte sequence and the other
    // never occurs in it.
    const std::string alphabet = "<>/=\"' -+.0123456789eEnaNIiPp&;x\xc3\xff";

    juce::Random random (77);
    int parsed = 0;
    kvtest::ScopedQuietJuceAssertions quiet; // JUCE's parser asserts on the malformed names

    for (int round = 0; round < 3000; ++round)
    {
        std::string text = original;
        const int edits = 1 + random.nextInt (6);

        for (int i = 0; i < edits; ++i)
        {
            // The bound must be positive. At most six characters can be erased from a much longer
            // text, so it never becomes empty and the position stays inside it for all three kinds
            // of edit.
            const auto pos = (size_t) random.nextInt ((int) text.size());
            const char ch = alphabet[(size_t) random.nextInt ((int) alphabet.size())];

            switch (random.nextInt (3))
            {
                case 0: text[pos] = ch; break;
                case 1: text.insert (pos, 1, ch); break;
                default: text.erase (pos, 1); break;
            }
        }

        if (const auto e = parse (text))
        {
            KvPreset read;
            // The result is not checked, since an edit may damage the root tag; the empty record
            // that follows still has to meet both conditions below.
            presetFromXml (*e, read);
            // A few inserted digits can turn index 39 into 39999999. The reader has to skip such
            // an entry instead of allocating values up to it.
            ASSERT_LE (read.getNumParams(), kvPresetXmlMaxParams);
            ASSERT_EQ (read.infoKeys.size(), read.infoValues.size());
            ++parsed;
        }
    }

    // Most single edits still leave a document, so the reader really was exercised.
    EXPECT_GT (parsed, 300);
}
