// Host state: the "VC2!" XML chunk and the raw form. Whatever bytes a host hands back, the
// instance keeps working with sane values, and a damaged chunk changes nothing.

#include "KvProcessor.h"
#include "KvfxC.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Saves processor state in the XML chunk form and the raw float form, damages or varies the bytes,
// loads them back and compares the parameters with a known set. Helpers fill a processor with that
// set, build chunks around arbitrary XML, and check that a loaded instance stays in range and
// still processes audio. The tests also read the product's log to tell a refused or padded block
// from one loaded normally, so the log has to start fresh before each test.
const char* const product = TpProcessor::productInfo.productName;

// Overwrites bytes 4 to 7, the chunk's length field, in little-endian order whatever the machine's
// own order. The chunk must already hold at least 8 bytes; memcpy avoids relying on the alignment
// of that address.
void writeLength (void* chunk, uint32_t length)
{
    const uint32_t le = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (chunk) + 4, &le, 4);
}

// Plain values, position = parameter index. Every one is exactly representable as a float, so the
// XML tests can compare with ==, and none is 0, so a parameter wrongly reset to 0 shows up. The
// count must equal the product's parameter count, which the raw-form log lines give as 11.
const std::vector<float> stored { 1.0f, -7.25f, 812.5f, 2.0f, 0.125f, 1.0f, 2.0f, 1.0f, 2500.0f, 0.5f, -3.5f };

using kvtest::makeProcessor;

std::unique_ptr<TpProcessor> makeProcessorHoldingStored()
{
    auto p = makeProcessor();
    for (int i = 0; i < (int) stored.size(); ++i)
        p->setParamValue (i, stored[(size_t) i]);
    return p;
}

// Wraps XML in a well-formed chunk, so that a refusal can only come from the text itself. For
// "<presets><preset/></presets>" the declaration and its space take 39 bytes and the XML 28: the
// length field says 67 and the block is 76 bytes.
juce::MemoryBlock chunkOf (const juce::String& xmlText)
{
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xmlText;
    const size_t n = text.getNumBytesAsUTF8();
    // 8 header bytes, the text and one closing zero. The byte count leaves out the terminator, so
    // that last byte is zero only because the block is created zero-filled.
    juce::MemoryBlock block (8 + n + 1, true);
    auto* bytes = static_cast<char*> (block.getData());
    std::memcpy (bytes, "VC2!", 4);
    writeLength (bytes, (uint32_t) n);
    std::memcpy (bytes + 8, text.toRawUTF8(), n);
    return block;
}

/** Every value within its descriptor's range and a processed block finite. */
void expectSaneAndWorking (TpProcessor& p, const std::string& label)
{
    for (int i = 0; i < p.getNumEffectParams(); ++i)
    {
        const FxUIParam* d = p.getEffectParam (i);
        const float v = p.getParamValue (i);
        EXPECT_TRUE (std::isfinite (v)) << label << " param " << i;
        EXPECT_GE (v, d->getMin()) << label << " param " << i;
        EXPECT_LE (v, d->getMax()) << label << " param " << i;
    }
    // Four channels: the main pair and the side-chain pair. Only the first two are checked
    // afterwards, as these carry the output.
    juce::AudioBuffer<float> buffer (4, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            buffer.setSample (c, i, std::sin (0.1f * (float) i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // ASSERT stops at the first bad sample instead of reporting up to 512 of them. It leaves only
    // this helper; the calling test carries on with its next case.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << label;
}

class KvHostStateTest : public testing::Test
{
protected:
    // The tests count log lines or look for a line's presence, so text left by an earlier test
    // would falsify them.
    void SetUp() override { kvtest::writePrefsForAFreshLog (product); }
};
} // namespace

TEST_F (KvHostStateTest, ChunkRoundTripIsExactAndHasTheDocumentedLayout)
{
    auto a = makeProcessorHoldingStored();
    juce::MemoryBlock chunk;
    a->getStateInformation (chunk);

    const auto* bytes = static_cast<const char*> (chunk.getData());
    // Has to be an ASSERT: the checks below read the header and index the last byte. 9 is the
    // 8-byte header plus the closing zero, so more than 9 means there is some text.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts the text alone, without the header and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) (chunk.getSize() - 9));
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    const juce::String text = juce::String::fromUTF8 (bytes + 8);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <preset><version>701</version><plugName>Kv Test</plugName><params>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto b = makeProcessor();
    b->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Exact comparison: the decimal text in the XML must give back the same float, not merely a
    // close one.
    for (int i = 0; i < (int) stored.size(); ++i)
        EXPECT_EQ (b->getParamValue (i), stored[(size_t) i]) << i;
}

// One processor goes through all the cases without being refilled, so a change caused by one chunk
// would also show in the cases after it.
TEST_F (KvHostStateTest, DamagedOrForeignChunksChangeNothing)
{
    auto p = makeProcessorHoldingStored();
    juce::MemoryBlock good;
    p->getStateInformation (good);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Each edit works on a new copy of the good chunk, so damage does not pile up from case to
    // case.
    auto withBytes = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        juce::MemoryBlock b (good);
        change (b);
        return b;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // The offsets follow from the layout checked in the round-trip test. Length 60 ends the text
    // just after the "<" of "</version>", byte 70 lies inside that closing tag, and byte 60 inside
    // the opening "<version>" tag. 0x80000010 is negative when read as a signed 32-bit number. The
    // raw floats are a valid raw state but lack the "VC2!" magic.
    const std::vector<Case> cases {
        { "empty", {} },
        { "header only", juce::MemoryBlock (goodBytes, 8) },
        { "truncated", juce::MemoryBlock (goodBytes, good.getSize() / 2) },
        { "wrong magic", withBytes ([] (auto& b) { static_cast<char*> (b.getData())[2] = '3'; }) },
        { "length 0", withBytes ([] (auto& b) { writeLength (b.getData(), 0); }) },
        { "negative length", withBytes ([] (auto& b) { writeLength (b.getData(), 0x80000010u); }) },
        { "length cuts the text", withBytes ([] (auto& b) { writeLength (b.getData(), 60); }) },
        { "malformed XML", chunkOf ("<preset><params><param index=\"1\" value=\"3\"></preset>") },
        { "other root", chunkOf ("<presets><preset/></presets>") },
        { "zero inside the text", withBytes ([] (auto& b) { static_cast<char*> (b.getData())[70] = 0; }) },
        { "garbage that hangs a naive parser", chunkOf ("<0reset><versi/ver<?xml version=\"2.0\"od)n <0reset><versi/ver<?xml verPsioms></preset>") },
        { "not UTF-8", withBytes ([] (auto& b) { static_cast<char*> (b.getData())[60] = (char) 0xff; }) },
        { "raw floats", juce::MemoryBlock (stored.data(), stored.size() * sizeof (float)) },
    };
    for (const auto& c : cases)
    {
        p->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        for (int i = 0; i < (int) stored.size(); ++i)
            EXPECT_EQ (p->getParamValue (i), stored[(size_t) i]) << c.name << " param " << i;
        expectSaneAndWorking (*p, c.name);
    }
    // Exactly one message per case, the empty block included, shows that each was refused as
    // unreadable rather than loaded with values that happened to match.
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), "setStateInformation: can't read chunk as XML"), (int) cases.size());
}

TEST_F (KvHostStateTest, ReadableChunksWithOddContentLoadSaneValues)
{
    // A "param" index past the record's end first extends it with zeros, so the values before
    // it are loaded as 0 and limited to their ranges (the tone's range starts at 20 Hz).
    struct Case
    {
        const char* name;
        const char* xml;
        std::vector<float> expected; // -999: the value kept from before
    };
    const float kept = -999.0f;
    // The highest index used decides how far the zeros reach: with index 3 as the last one,
    // parameters 4 and 5 are kept, while index 200 also turns parameter 5 into 0. Index -1 has no
    // effect, and a param without a value does not extend the record, so even parameter 0 is kept.
    // Out-of-range values land on the nearest limit, 1e30 on 24 and 99 on 3.
    const std::vector<Case> cases {
        { "root in capitals", "<PRESET><params><param index=\"1\" value=\"-3\"/></params></PRESET>", { 0.0f, -3.0f, kept, kept, kept, kept } },
        { "no params", "<preset><version>701</version></preset>", { kept, kept, kept, kept, kept, kept } },
        { "missing and extra params", "<preset><params><param index=\"4\" value=\"0.5\"/><param index=\"200\" value=\"9\"/><param index=\"-1\" value=\"9\"/></params></preset>", { 0.0f, 0.0f, 20.0f, 0.0f, 0.5f, 0.0f } },
        { "values out of range", "<preset><params><param index=\"1\" value=\"1e30\"/><param index=\"2\" value=\"-5\"/><param index=\"3\" value=\"99\"/></params></preset>", { 0.0f, 24.0f, 20.0f, 3.0f, kept, kept } },
        { "text values", "<preset><params><param index=\"1\" value=\"loud\"/></params></preset>", { 0.0f, 0.0f, kept, kept, kept, kept } },
        { "param without value", "<preset><params><param index=\"1\"/></params></preset>", { kept, kept, kept, kept, kept, kept } },
        { "numParam cuts the list", "<preset><numParam>1</numParam><params><param index=\"0\" value=\"0\"/><param index=\"1\" value=\"5\"/></params></preset>", { 0.0f, kept, kept, kept, kept, kept } },
        { "unknown info pairs", "<preset><name>x</name><Zoom>3</Zoom></preset>", { kept, kept, kept, kept, kept, kept } },
        { "NaN and infinity", "<preset><params><param index=\"1\" value=\"nan\"/><param index=\"2\" value=\"inf\"/><param index=\"4\" value=\"-inf\"/></params></preset>", {} },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, because these chunks do load and would change what "kept"
        // means for the next one.
        auto p = makeProcessor();
        for (int i = 0; i < (int) stored.size(); ++i)
            p->setParamValue (i, stored[(size_t) i]);
        const auto chunk = chunkOf (c.xml);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        // The cases name the first six parameters; NaN or infinite stored values (no expected
        // values): only that they stay finite and in range (below).
        for (int i = 0; i < (int) c.expected.size(); ++i)
        {
            const float expected = c.expected[(size_t) i] == kept ? stored[(size_t) i] : c.expected[(size_t) i];
            EXPECT_EQ (p->getParamValue (i), expected) << c.name << " param " << i;
        }
        expectSaneAndWorking (*p, c.name);
    }
}

TEST_F (KvHostStateTest, RawFormRoundTripAndDamagedSizes)
{
    auto a = makeProcessorHoldingStored();
    juce::MemoryBlock raw;
    a->getRawStateInformation (raw);
    // The raw form is nothing but one 4-byte float per parameter, 44 bytes here, with no header or
    // count.
    ASSERT_EQ (raw.getSize(), stored.size() * 4);
    float first;
    std::memcpy (&first, raw.getData(), 4);
    EXPECT_EQ (first, 1.0f); // bypass on, normalised

    auto b = makeProcessor();
    b->setRawStateInformation (raw.getData(), (int) raw.getSize());
    // Raw values are normalised, so converting to plain and back may round. The tolerance is
    // relative: 0.025 for the stored 2500.
    for (int i = 0; i < (int) stored.size(); ++i)
        EXPECT_NEAR (b->getParamValue (i), stored[(size_t) i], std::abs (stored[(size_t) i]) * 1e-5f) << i;

    // A short block: the missing trailing values become 0 limited to their ranges.
    b->setRawStateInformation (raw.getData(), 8 + 3);
    // 11 bytes hold two whole floats; the three left over are dropped. Parameter 2 therefore gets
    // 0 raised to its minimum of 20, and parameter 5 a plain 0.
    EXPECT_EQ (b->getParamValue (2), 20.0f);
    EXPECT_EQ (b->getParamValue (5), 0.0f);
    EXPECT_TRUE (kvtest::readLog (product).contains ("rawStateToPreset: got 2 floats, expected 11 params"));

    // A long block: values beyond the parameters are ignored.
    juce::MemoryBlock longer (raw);
    // 44 + 4 bytes make 12 floats, one more than there are parameters.
    longer.append ("\0\0\x80\x3f", 4);
    b->setRawStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_TRUE (kvtest::readLog (product).contains ("rawStateToPreset: got 12 floats, expected 11 params"));
    expectSaneAndWorking (*b, "raw");
}

TEST_F (KvHostStateTest, AnyRawBlockLoadsPaddedAndLimited)
{
    // A host hands back whatever it kept: a block of an earlier version with fewer parameters,
    // a longer one, or damaged values. Missing values and values that are no number take the
    // padding value (plain 0.0 limited to the parameter's range), other values are limited to
    // 0..1; nothing is refused and no NaN reaches the engine.
    auto a = makeProcessorHoldingStored();
    juce::MemoryBlock raw;
    a->getRawStateInformation (raw);
    const int n = (int) stored.size();
    // Copies the whole block and replaces one normalised value; index must be within 0 to 10, as
    // the write is not bounded.
    const auto withValue = [&] (int index, float v)
    {
        juce::MemoryBlock b (raw);
        std::memcpy (static_cast<char*> (b.getData()) + 4 * index, &v, 4);
        return b;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Used only to read the descriptors' ranges, so the expected limits follow the product.
    const auto probe = makeProcessor();
    const float toneMin = probe->getEffectParam (2)->getMin(), toneMax = probe->getEffectParam (2)->getMax();
    const float eqFreqMin = probe->getEffectParam (8)->getMin();

    // Both markers are compared exactly and then replaced by a real value, so neither may equal a
    // plain value that a case expects.
    constexpr float kept = -1000.0f; // the value stored in the block
    constexpr float padded = -2000.0f; // plain 0.0 limited to the range
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        std::vector<std::pair<int, float>> expected; // index -> plain; others: `others`
        float others;
        const char* logLine; // nullptr: no Error line about the count
    };
    // The count is of whole floats: 46 bytes still give 11 and log nothing, while 43 bytes give 10
    // and pad parameter 10. A NaN is padded, not clamped, so parameter 1 becomes 0, whereas minus
    // infinity takes it to its minimum of -24.
    const std::vector<Case> cases = {
        { "whole", raw, {}, kept, nullptr },
        { "two spare bytes", [&] { juce::MemoryBlock b (raw); b.append ("\x01\x02", 2); return b; }(), {}, kept, nullptr },
        { "a spare float", [&] { juce::MemoryBlock b (raw); b.append ("\0\0\x80\x3f", 4); return b; }(), {}, kept, "got 12 floats, expected 11 params" },
        { "empty", juce::MemoryBlock(), { { 1, 0.0f }, { 2, toneMin }, { 8, eqFreqMin } }, padded, "got 0 floats, expected 11 params" },
        { "two floats and three bytes", juce::MemoryBlock (raw.getData(), 11), { { 0, 1.0f }, { 1, -7.25f }, { 2, toneMin } },
          padded, "got 2 floats, expected 11 params" },
        { "one byte short", juce::MemoryBlock (raw.getData(), raw.getSize() - 1), { { 10, 0.0f } }, kept,
          "got 10 floats, expected 11 params" },
        { "a NaN", withValue (1, nan), { { 1, 0.0f } }, kept, nullptr },
        { "a NaN in a logarithmic parameter", withValue (2, -nan), { { 2, toneMin } }, kept, nullptr },
        { "an infinity", withValue (2, inf), { { 2, toneMax } }, kept, nullptr },
        { "a negative infinity", withValue (1, -inf), { { 1, -24.0f } }, kept, nullptr },
        { "a value above 1", withValue (1, 1.0001f), { { 1, 24.0f } }, kept, nullptr },
        { "a value below 0", withValue (3, -1e-7f), { { 3, 0.0f } }, kept, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto b = makeProcessor();
        // Taken after the processor is made, so the text cut out below holds only what this case
        // logs.
        const int logBefore = kvtest::readLog (product).length();
        // Values away from 0, so a parameter the load failed to write cannot pass for one padded
        // with 0.
        b->setParamValue (1, 12.0f);
        b->setParamValue (10, 6.0f);
        b->setRawStateInformation (c.block.getData(), (int) c.block.getSize());
        for (int i = 0; i < n; ++i)
        {
            // Starts from the case's general rule, lets an entry for this index override it, then
            // turns a marker into a number. In "one byte short", parameter 10 takes its entry 0,
            // and the others resolve to the stored values.
            float want = c.others;
            for (const auto& [index, v] : c.expected)
                if (index == i)
                    want = v;
            if (want == kept)
                want = stored[(size_t) i];
            else if (want == padded)
                want = juce::jlimit (b->getEffectParam (i)->getMin(), b->getEffectParam (i)->getMax(), 0.0f);
            // For an expected 0 the tolerance is 0 as well, so padded zeros must match exactly.
            EXPECT_NEAR (b->getParamValue (i), want, std::abs (want) * 1e-5f) << "param " << i;
        }
        expectSaneAndWorking (*b, c.name);
        const juce::String log = kvtest::readLog (product).substring (logBefore);
        EXPECT_TRUE (log.contains ("setRawStateInformation, " + juce::String ((int) c.block.getSize()) + " bytes"));
        if (c.logLine != nullptr)
            EXPECT_TRUE (log.contains (juce::String ("rawStateToPreset: ") + c.logLine)) << log;
        else
            EXPECT_FALSE (log.contains ("rawStateToPreset")) << log;
    }

    // Random settings: the state of one instance restored into another comes back bit for bit.
    juce::Random random (5);
    // The fixed seed repeats the same 20 rounds on every run. The two saved blocks are compared
    // with each other, not with the random numbers, so rounding done when a value is first set
    // does not matter, but any drift from loading and saving again does.
    for (int round = 0; round < 20; ++round)
    {
        auto c = makeProcessor(), d = makeProcessor();
        for (int i = 0; i < n; ++i)
            c->setParamNormalized (i, random.nextFloat());
        juce::MemoryBlock first, second;
        c->getRawStateInformation (first);
        d->setRawStateInformation (first.getData(), (int) first.getSize());
        d->getRawStateInformation (second);
        EXPECT_EQ (second, first);
    }
}
