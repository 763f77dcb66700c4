/*
 * Checks how VandelProcessor writes and reads its state block. The block is an 8-byte header (a
 * magic word and a little-endian text length), then UTF-8 XML text and a closing zero byte. The
 * root element carries the learned voice profile as attributes and the parameters as PARAM
 * children. The tests cover an example session written byte for byte and read back, rounding in
 * the text forms, fallbacks for malformed profile attributes, refused blocks that change nothing,
 * and unknown content that is kept. They also check that a restored profile waits in
 * pendingProfile until the next audio block takes it over.
 */
#include <gtest/gtest.h>

#include "ProcessorDriver.h"
#include "EngineSignals.h"
#include "ExampleVoice.h"
#include "SavedState.h"

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using vandel::test::exampleVoiceProfile;
using vandel::test::setParameter;

// Twenty-one single-space-separated levels, the count the reader requires. The tone tests with 20
// or 22 tokens are rejected.
const char* const kExampleTone = "-22.6000004 -19.7999992 -16.8999996 -14.1999998 -12.6999998 -11.8999996 "
                                 "-10.3999996 -9.6000004 -10.1000004 -11.3000002 -12.3999996 -14.8999996 "
                                 "-15.8000002 -17.2000008 -18.5000000 -20.2999992 -22.8999996 -25.3999996 "
                                 "-27.6000004 -30.2000008 -33.7999992";

// The same knob values that appear as PARAM elements in exampleDocument.
void setExampleParameters (VandelProcessor& p)
{
    setParameter (p, "clarity", 0.8f);
    setParameter (p, "mud", 0.5f);
    setParameter (p, "resonance", 0.6f);
    setParameter (p, "air", 0.4f);
    setParameter (p, "output", -3.0f);
}

// The example session exactly as the writer emits it after the XML declaration. The attribute
// order and the digits of each float must match for the byte comparison. rootTag lets tests swap
// the element name.
juce::String exampleDocument (const juce::String& rootTag = "Vandel")
{
    return "<" + rootTag + " tone=\"" + kExampleTone + "\" lvp=\"8.600000381469727\" honk=\"-3.700000047683716\""
           " bright=\"-19.25\" pvc=\"-12.96492195129395\" rings=\"1373.95:6.218 2277.58:4.875\" ringsSet=\"1\""
           " pitchLo=\"174.6000061035156\" pitchHi=\"311.1000061035156\" learnedSec=\"30.0\" honkSec=\"24.3700008392334\">"
           "<PARAM id=\"air\" value=\"0.4000000059604645\"/><PARAM id=\"clarity\" value=\"0.800000011920929\"/>"
           "<PARAM id=\"mud\" value=\"0.5\"/><PARAM id=\"output\" value=\"-3.0\"/>"
           "<PARAM id=\"resonance\" value=\"0.6000000238418579\"/></" + rootTag + ">";
}

// Builds a state block by hand: the magic word and a length as two little-endian 32-bit words,
// then the text and one zero byte. A lengthField of 0 or more replaces the true text length, so
// tests can write a false one.
juce::MemoryBlock blockOf (const juce::String& xmlText, int lengthField = -1)
{
    const auto text = xmlText.toRawUTF8();
    const auto length = (juce::uint32) std::strlen (text);
    juce::MemoryBlock block;
    const juce::uint32 header[2] { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                   juce::ByteOrder::swapIfBigEndian (lengthField < 0 ? length : (juce::uint32) lengthField) };
    block.append (header, sizeof (header));
    block.append (text, length);
    // One byte from an empty string literal is its terminating zero, which closes the block.
    block.append ("", 1);
    return block;
}

juce::MemoryBlock save (VandelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    // Skips the 8-byte header and drops the closing zero, so the text is 9 bytes shorter than the
    // block.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

void restore (VandelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

float parameter (VandelProcessor& p, const char* id)
{
    // The tree's raw value is the plain parameter value, which is why output reads -3 rather than
    // a normalised number.
    return p.apvts.getRawParameterValue (id)->load();
}

// Every field must match exactly. Ring slots after the expected ringCount are not compared.
void expectSameProfile (const VoiceProfile& actual, const VoiceProfile& expected)
{
    for (int i = 0; i < kNumGridBands; ++i)
        EXPECT_EQ (actual.tone[i], expected.tone[i]) << "tone " << i;

    EXPECT_EQ (actual.lvp, expected.lvp);
    EXPECT_EQ (actual.honk, expected.honk);
    EXPECT_EQ (actual.bright, expected.bright);
    EXPECT_EQ (actual.pvc, expected.pvc);
    ASSERT_EQ (actual.ringCount, expected.ringCount);

    for (int i = 0; i < expected.ringCount; ++i)
    {
        EXPECT_EQ (actual.rings[i].freq, expected.rings[i].freq) << "ring " << i;
        EXPECT_EQ (actual.rings[i].gainDb, expected.rings[i].gainDb) << "ring " << i;
    }

    EXPECT_EQ (actual.ringsSet, expected.ringsSet);
    EXPECT_EQ (actual.pitchLo, expected.pitchLo);
    EXPECT_EQ (actual.pitchHi, expected.pitchHi);
    EXPECT_EQ (actual.learnedSec, expected.learnedSec);
    EXPECT_EQ (actual.honkSec, expected.honkSec);
}

void expectAllZero (const VoiceProfile& p)
{
    // A value-initialised VoiceProfile is what the reader gives when it rejects the profile
    // attributes as a whole.
    expectSameProfile (p, VoiceProfile {});
}
} // namespace

TEST (SavedState, ExampleSessionIsWrittenByteForByte)
{
    VandelProcessor p;
    setExampleParameters (p);
    // The profile is written from profileSnapshot, not from activeProfile.
    p.profileSnapshot = exampleVoiceProfile();

    const auto block = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    // The first four bytes are the magic text. The next four hold the little-endian length, which
    // is the block size minus the 8-byte header and the closing zero.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // The writer puts a single space between the XML declaration and the root element.
    EXPECT_EQ (xmlTextOf (block), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + exampleDocument());
}

TEST (SavedState, ExampleSessionReadsBackAndSavesAgainBeforeAnyBlock)
{
    VandelProcessor p;
    // The restore happens before prepareToPlay and before any block.
    restore (p, blockOf (exampleDocument()));

    EXPECT_EQ (parameter (p, "clarity"), 0.8f);
    EXPECT_EQ (parameter (p, "mud"), 0.5f);
    EXPECT_EQ (parameter (p, "resonance"), 0.6f);
    EXPECT_EQ (parameter (p, "air"), 0.4f);
    EXPECT_EQ (parameter (p, "output"), -3.0f);
    // Restoring only stages the profile. profilePending goes up, and pendingProfile and
    // profileSnapshot both hold the restored voice, so a save made before any block writes it
    // back.
    EXPECT_TRUE (p.profilePending.load());
    expectSameProfile (p.pendingProfile, exampleVoiceProfile());
    expectSameProfile (p.profileSnapshot, exampleVoiceProfile());

    // Saving again gives identical text, so every value written survives being read back.
    EXPECT_EQ (xmlTextOf (save (p)), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + exampleDocument());
}

TEST (SavedState, RoundTripRoundsOnlyTheTextForms)
{
    VandelProcessor p;
    setParameter (p, "clarity", 0.37f);
    setParameter (p, "output", 5.5f);

    VoiceProfile learned = exampleVoiceProfile();
    learned.tone[0] = 0.123456789f;
    learned.tone[1] = -0.000000049f;
    learned.rings[0] = { 1373.9512f, 6.21849f };
    learned.rings[1] = { 99.996f, -0.0004f };
    learned.pitchLo = 123.456789f;
    learned.honkSec = 1.0e-7f;
    learned.lvp = std::numeric_limits<float>::max();
    learned.honk = -std::numeric_limits<float>::max();
    learned.ringsSet = false;
    p.profileSnapshot = learned;

    VandelProcessor q;
    restore (q, save (p));

    EXPECT_EQ (parameter (q, "clarity"), parameter (p, "clarity"));
    EXPECT_EQ (parameter (q, "output"), parameter (p, "output"));

    // Tone levels are written with seven decimals, ring frequencies with two and ring gains with
    // three, so only these round; a tiny negative becomes -0. Every other field comes back exact,
    // even 1e-7 and the largest floats, and so do the parameters.
    VoiceProfile expected = learned;
    expected.tone[0] = 0.1234568f;
    expected.tone[1] = -0.0f;
    expected.rings[0] = { 1373.95f, 6.218f };
    expected.rings[1] = { 100.0f, -0.0f };
    expectSameProfile (q.pendingProfile, expected);
}

TEST (SavedState, ReaderFallBacks)
{
    // base holds every other profile attribute with valid values. Each case removes or damages one
    // item.
    const juce::String tone21 = kExampleTone;
    const juce::String tone20 = tone21.upToLastOccurrenceOf (" ", false, false);
    const juce::String base = " lvp=\"1.5\" honk=\"-2\" bright=\"-19.25\" pvc=\"-7\" ringsSet=\"1\" pitchLo=\"150\" pitchHi=\"300\"";

    struct Case
    {
        const char* name;
        juce::String attributes;
        std::function<void (const VoiceProfile&)> check;
    };

    // A tone list that is not exactly 21 tokens split by single spaces rejects the whole profile,
    // and so does a missing tone or bright.
    const Case cases[] {
        { "20 tone tokens", "tone=\"" + tone20 + "\"" + base, expectAllZero },
        { "22 tone tokens", "tone=\"" + tone21 + " 1\"" + base, expectAllZero },
        { "doubled space in tone", "tone=\"" + tone21.replaceFirstOccurrenceOf (" ", "  ") + "\"" + base, expectAllZero },
        { "no tone", base.substring (1), expectAllZero },
        { "no bright", "tone=\"" + tone21 + "\"" + base.replace (" bright=\"-19.25\"", ""), expectAllZero },
        { "odd ring tokens", "tone=\"" + tone21 + "\"" + base + " rings=\"1000 abc 1500:2 :3 2000:\"",
          [] (const VoiceProfile& p)
          {
              // The tokens 1000 and abc have no colon and are skipped. An empty side of a colon
              // reads as 0, and such a ring still counts.
              ASSERT_EQ (p.ringCount, 3);
              EXPECT_EQ (p.rings[0].freq, 1500.0f);
              EXPECT_EQ (p.rings[0].gainDb, 2.0f);
              EXPECT_EQ (p.rings[1].freq, 0.0f);
              EXPECT_EQ (p.rings[1].gainDb, 3.0f);
              EXPECT_EQ (p.rings[2].freq, 2000.0f);
              EXPECT_EQ (p.rings[2].gainDb, 0.0f);
          } },
        { "five rings", "tone=\"" + tone21 + "\"" + base + " rings=\"1:1 2:2 3:3 4:4 5:5\"",
          [] (const VoiceProfile& p)
          {
              // Only the first four rings are kept.
              ASSERT_EQ (p.ringCount, 4);
              EXPECT_EQ (p.rings[3].freq, 4.0f);
          } },
        { "no pvc", "tone=\"" + tone21 + "\"" + base.replace (" pvc=\"-7\"", ""),
          [] (const VoiceProfile& p)
          {
              // Without pvc it is recomputed as the power sum in dB of tone bands 13 to 17. The
              // 1e-20 keeps a zero sum away from log10.
              double power = 0.0;
              for (int j = 13; j <= 17; ++j)
                  power += std::pow (10.0, (double) exampleVoiceProfile().tone[j] / 10.0);
              EXPECT_EQ (p.pvc, (float) (10.0 * std::log10 (power + 1e-20)));
              EXPECT_NEAR (p.pvc, -12.9649f, 1e-4f);
          } },
        { "no pitchHi", "tone=\"" + tone21 + "\"" + base.replace (" pitchHi=\"300\"", ""),
          [] (const VoiceProfile& p)
          {
              // A missing pitchHi clears ringsSet and leaves pitchHi at 0, while pitchLo is still
              // read.
              EXPECT_FALSE (p.ringsSet);
              EXPECT_EQ (p.pitchHi, 0.0f);
              EXPECT_EQ (p.pitchLo, 150.0f);
          } },
        { "numbers in other notations and with trailing text", "tone=\"" + tone21 + "\"" + base.replace ("1.5", " 15e-1xyz").replace ("-2", "-.2e1")
                                                                + " learnedSec=\"abc\" honkSec=\"+3.25s\"",
          [] (const VoiceProfile& p)
          {
              // Numbers are read from their leading text. A leading space, exponent forms and
              // trailing letters are accepted. Text that does not begin with a number reads as 0.
              EXPECT_EQ (p.lvp, 1.5f);
              EXPECT_EQ (p.honk, -2.0f);
              EXPECT_EQ (p.learnedSec, 0.0f);
              EXPECT_EQ (p.honkSec, 3.25f);
              EXPECT_TRUE (p.ringsSet);
          } },
        // Numbers beyond float range would reach the filters as infinities; they read as 0.
        { "non-finite numbers", "tone=\"" + tone21.replace ("-22.6000004", "1e999").replace ("-33.7999992", "inf") + "\""
                                    + base.replace ("1.5", "nan").replace ("-2", "-1e39").replace ("-7", "-inf")
                                    + " rings=\"1e40:2 1000:1e2147483648\" learnedSec=\"INF\"",
          [] (const VoiceProfile& p)
          {
              // Each non-finite or out-of-range value reads as 0 by itself. Neighbouring tone
              // tokens keep their values, both rings stay counted and the profile is not rejected.
              EXPECT_EQ (p.tone[0], 0.0f);
              EXPECT_EQ (p.tone[20], 0.0f);
              EXPECT_EQ (p.tone[1], -19.8f);
              EXPECT_EQ (p.lvp, 0.0f);
              EXPECT_EQ (p.honk, 0.0f);
              EXPECT_EQ (p.pvc, 0.0f);
              ASSERT_EQ (p.ringCount, 2);
              EXPECT_EQ (p.rings[0].freq, 0.0f);
              EXPECT_EQ (p.rings[1].gainDb, 0.0f);
              EXPECT_EQ (p.learnedSec, 0.0f);
          } },
        { "levels whose summed power overflows", "tone=\"" + juce::String::repeatedString ("4000 ", 20) + "4000\"" + base.replace (" pvc=\"-7\"", ""),
          [] (const VoiceProfile& p)
          {
              // A level of 4000 dB is kept, but ten to the power 400 overflows a double, so the
              // recomputed pvc falls back to 0.
              EXPECT_EQ (p.tone[13], 4000.0f);
              EXPECT_EQ (p.pvc, 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandelProcessor p;
        // Every case carries the same PARAM, so the restore of parameters can be checked even when
        // the profile is rejected.
        restore (p, blockOf ("<Vandel " + c.attributes + "><PARAM id=\"mud\" value=\"0.25\"/></Vandel>"));

        EXPECT_EQ (parameter (p, "mud"), 0.25f) << "the parameters are restored whatever the profile holds";
        EXPECT_TRUE (p.profilePending.load());
        c.check (p.pendingProfile);
    }
}

TEST (SavedState, RefusedBlocksChangeNothing)
{
    const auto good = blockOf (exampleDocument());

    // A copy of the good block with one byte replaced.
    auto withByte = [&good] (size_t offset, juce::uint8 value)
    {
        auto b = good;
        static_cast<juce::uint8*> (b.getData())[offset] = value;
        return b;
    };

    // Blocks deeper or wider than any saved state: 100000 nested elements, the same depth behind
    // stray quote characters, and 300 sibling elements.
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    const auto deepBehindBrokenQuotes = juce::String::repeatedString ("<a b='>' c=n\"><a b='>' c=\"/>\">", 100000);
    const auto wide = juce::String::repeatedString ("<a/>", 300);

    // Byte 7 is the high byte of the little-endian length, so writing 0x80 there sets the top bit.
    // A 0xe2 before the closing zero starts a three-byte UTF-8 sequence that never completes.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withByte (0, 'X') },
        { "length 0", blockOf (exampleDocument(), 0) },
        { "length with the top bit set", withByte (7, 0x80) },
        { "not XML", blockOf ("Vandel clarity=0.1") },
        { "another root tag", blockOf (exampleDocument ("Vandal")) },
        { "cut inside an attribute value", blockOf (exampleDocument().substring (0, 40)) },
        { "elements nested beyond any saved document", blockOf ("<Vandel>" + deep) },
        { "elements nested behind unquoted attribute values", blockOf ("<Vandel>" + deepBehindBrokenQuotes) },
        { "more elements than any saved document holds", blockOf ("<Vandel>" + wide + "</Vandel>") },
        { "a document type with an entity that expands itself",
          blockOf ("<!DOCTYPE Vandel [<!ENTITY a \"x&a;\">]><Vandel lvp=\"&a;\"/>") },
        { "text that is not UTF-8", withByte (good.getSize() - 2, 0xe2) },
        { "text that ends inside a character reference", blockOf ("<Vandel lvp=\"1\">&#x4") },
        { "a binary attribute claiming two gigabytes", blockOf ("<Vandel base64:x=\"2000000000.\"/>") },
        { "an attribute named twice", blockOf ("<Vandel><PARAM id=\"mud\" value=\"0.2\" id=\"air\"/></Vandel>") },
    };

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        VandelProcessor p;
        setParameter (p, "air", 0.9f);
        p.profileSnapshot = exampleVoiceProfile();
        // before is saved after the setup. An equal save afterwards shows that neither the
        // parameters nor the profile moved.
        const auto before = save (p);
        p.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FALSE (p.profilePending.load());
        EXPECT_EQ (parameter (p, "air"), 0.9f);
        EXPECT_EQ (save (p), before);
    }
}

TEST (SavedState, RingsSetReadsAsAVarConvertsText)
{
    // A non-zero leading integer as the C library's atoi reads it, "true" or "yes".
    const std::pair<const char*, bool> cases[] {
        { "1", true }, { "0", false }, { "", false }, { "+1", true }, { " +7", true }, { "-1", true }, { "-0", false },
        { "2abc", true }, { "1e3", true }, { "0.5", false }, { "0x1", false }, { "abc", false }, { "+-1", false },
        { "true", true }, { " TRUE ", true }, { "Yes", true }, { "no", false }, { "truee", false },
        { "2147483648", true }, { "99999999999999999999", true }, { "18446744073709551616", true },
    };

    const auto document = [] (const juce::String& ringsSet)
    {
        // The smallest accepted profile: tone, bright and pitchHi are present, so only ringsSet
        // varies between cases.
        return "<Vandel tone=\"" + juce::String (kExampleTone) + "\" bright=\"-19.25\" pitchHi=\"311.1\"" + ringsSet + "/>";
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        VandelProcessor p;
        restore (p, blockOf (document (" ringsSet=\"" + juce::String (text) + "\"")));
        // Each case is checked against the table and against juce::var's own reading of the text,
        // so the reader agrees with both.
        EXPECT_EQ (p.pendingProfile.ringsSet, expected);
        EXPECT_EQ (p.pendingProfile.ringsSet, (bool) juce::var (juce::String (text)));
    }

    // Beyond the integer range atoi's answer depends on the C library; the reader follows it.
    for (const char* text : { "4294967296", "-4294967296", "-99999999999999999999" })
    {
        SCOPED_TRACE (text);
        VandelProcessor p;
        restore (p, blockOf (document (" ringsSet=\"" + juce::String (text) + "\"")));
        EXPECT_EQ (p.pendingProfile.ringsSet, (bool) juce::var (juce::String (text)));
    }

    VandelProcessor p;
    // An empty argument leaves the document without a ringsSet attribute.
    restore (p, blockOf (document ({})));
    EXPECT_FALSE (p.pendingProfile.ringsSet) << "a missing key reads false";
}

TEST (SavedState, ParameterValuesThatAreNotFiniteResetTheParameter)
{
    // The tree gives a parameter without a value its default; a plainly zero value reads as 0.
    VandelProcessor p;
    setParameter (p, "clarity", 0.1f);
    setParameter (p, "mud", 0.9f);
    setParameter (p, "resonance", 0.2f);
    setParameter (p, "air", 0.95f);
    setParameter (p, "output", 3.0f);
    restore (p, blockOf ("<Vandel><PARAM id=\"mud\" value=\"nan\"/><PARAM id=\"air\" value=\"1e2147483648\"/>"
                         "<PARAM id=\"clarity\" value=\"-1e39\"/><PARAM id=\"output\" value=\"inf\"/>"
                         "<PARAM id=\"resonance\" value=\"0.3e-4500000238418579\"/></Vandel>"));

    // nan, an exponent beyond range, -1e39 and inf all leave a parameter at its default: mud 0.5,
    // air 0.4, clarity 0.8 and output 0. The exponent that underflows reads as a plain 0.
    EXPECT_EQ (parameter (p, "mud"), 0.5f);
    EXPECT_EQ (parameter (p, "air"), 0.4f);
    EXPECT_EQ (parameter (p, "clarity"), 0.8f);
    EXPECT_EQ (parameter (p, "output"), 0.0f);
    EXPECT_EQ (parameter (p, "resonance"), 0.0f);
    EXPECT_TRUE (p.profilePending.load());

    restore (p, blockOf ("<Vandel><PARAM id=\"air\" value=\"1e-99999999\"/><PARAM id=\"clarity\" value=\"-0e99999999\"/>"
                         "<PARAM id=\"mud\" value=\"abc\"/></Vandel>"));

    // Underflow and -0 read as 0, and so does text with no number, instead of the default. The
    // saved text writes the value back as 0.0.
    EXPECT_EQ (parameter (p, "air"), 0.0f);
    EXPECT_EQ (parameter (p, "clarity"), 0.0f);
    EXPECT_EQ (parameter (p, "mud"), 0.0f) << "text that is no number reads as 0";
    EXPECT_TRUE (xmlTextOf (save (p)).contains ("<PARAM id=\"air\" value=\"0.0\"/>"));
}

TEST (SavedState, LengthFieldBeyondTheBlockReadsToItsEnd)
{
    VandelProcessor p;
    // A length field of 1 MiB, far past the block, does not refuse the block; the text is read up
    // to the block's end.
    const auto block = blockOf (exampleDocument(), 1 << 20);
    restore (p, block);

    EXPECT_EQ (parameter (p, "output"), -3.0f);
    expectSameProfile (p.pendingProfile, exampleVoiceProfile());
}

TEST (SavedState, RootTagInOtherLetterCaseIsAcceptedAndKept)
{
    VandelProcessor p;
    restore (p, blockOf (exampleDocument ("VANDEL")));

    EXPECT_EQ (parameter (p, "clarity"), 0.8f);
    expectSameProfile (p.pendingProfile, exampleVoiceProfile());
    // The root tag is matched without regard to letter case and written back as it was read.
    EXPECT_TRUE (xmlTextOf (save (p)).contains ("<VANDEL tone="));
}

TEST (SavedState, UnknownContentIsKeptAndKeysKeepTheirPlace)
{
    VandelProcessor p;
    // extra is an unknown attribute and NOTES an unknown child. Both must survive a save.
    restore (p, blockOf ("<Vandel honkSec=\"1.0\" extra=\"kept\" bright=\"-5.0\" tone=\"" + juce::String (kExampleTone)
                         + "\"><PARAM id=\"mud\" value=\"0.75\"/><NOTES text=\"hi\"/></Vandel>"));
    p.profileSnapshot.honkSec = 2.0f;

    const auto text = xmlTextOf (save (p));

    // Keys that were read keep their place and take the new values. Keys missing from the read
    // document, such as lvp, honk and pvc, are written after them.
    EXPECT_TRUE (text.contains ("<Vandel honkSec=\"2.0\" extra=\"kept\" bright=\"-5.0\" tone=\"")) << text;
    EXPECT_TRUE (text.contains (" lvp=\"0.0\" honk=\"0.0\" pvc=")) << text;
    EXPECT_TRUE (text.contains ("<NOTES text=\"hi\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"mud\" value=\"0.75\"/>")) << text;
}

TEST (SavedState, RelearnSavesAnEmptyVoice)
{
    VandelProcessor p;
    p.prepareToPlay (48000, 512);
    restore (p, blockOf (exampleDocument()));
    vandel::test::requestRelearn (p);

    VandelProcessor q;
    // A processor restored from the save made after Relearn gets the empty profile.
    restore (q, save (p));
    expectAllZero (q.pendingProfile);
    EXPECT_TRUE (xmlTextOf (save (p)).contains (" rings=\"\" ringsSet=\"0\""));
}

TEST (SavedState, RestoredVoiceIsTakenOverAtTheNextBlockWithoutLearningAgain)
{
    VandelProcessor p;
    p.prepareToPlay (48000, 512);
    restore (p, blockOf (exampleDocument()));
    EXPECT_EQ (p.activeProfile.learnedSec, 0.0f) << "nothing changes before the audio thread takes it over";

    // 200 blocks of quiet white noise. The first block alone must take the restored profile over.
    vandel::test::WhiteNoise noise (0.05);
    std::vector<float> signal (200 * 512);
    for (auto& s : signal)
        s = (float) noise.next();

    int blocks = 0;
    vandel::test::processSignal (p, signal.data(), (int) signal.size(), 512, [&] (const juce::AudioBuffer<float>&)
    {
        // Straight after the first block the pending flag is down and the active profile equals
        // the restored one.
        if (blocks++ == 0)
        {
            EXPECT_FALSE (p.profilePending.load());
            expectSameProfile (p.activeProfile, exampleVoiceProfile());
        }
    });

    // After 200 blocks the active profile and the snapshot still hold the restored voice, so
    // learning did not start again.
    expectSameProfile (p.activeProfile, exampleVoiceProfile());
    expectSameProfile (p.profileSnapshot, exampleVoiceProfile());
}

TEST (SavedState, ExtremeRestoredVoiceKeepsTheOutputFinite)
{
    // Every key at once, then each key alone beside an ordinary learned voice; with the knobs at their ends.
    const char* const keys[] { "", "tone", "lvp", "honk", "bright", "pvc", "ringFreq", "ringGain", "pitchLo", "pitchHi", "learnedSec", "honkSec" };

    for (const char* extreme : { "3.4028234e38", "-3.4028234e38", "1e30", "-1e30" })
    for (const char* key : keys)
    for (const float knobs : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (juce::String (extreme) + " in " + (*key == 0 ? "every key" : key) + ", knobs at " + juce::String (knobs));
        const juce::String x (extreme);
        // Gives the extreme value for the key under test, or for every key when key is empty, and
        // the usual value otherwise.
        auto value = [&] (const char* name, const juce::String& usual) { return *key == 0 || juce::String (key) == name ? x : usual; };
        // An extreme tone fills all 21 tokens with the same value.
        const auto tone = value ("tone", "") == x ? juce::String::repeatedString (x + " ", 20) + x : juce::String (kExampleTone);
        const auto doc = "<Vandel tone=\"" + tone + "\" lvp=\"" + value ("lvp", "8.6") + "\" honk=\"" + value ("honk", "-3.7")
                         + "\" bright=\"" + value ("bright", "-19.25") + "\" pvc=\"" + value ("pvc", "-12.96")
                         + "\" rings=\"" + value ("ringFreq", "1373.95") + ":" + value ("ringGain", "6.218") + " 1000:" + value ("ringGain", "4")
                         + " 2000:-5\" ringsSet=\"1\" pitchLo=\"" + value ("pitchLo", "174.6") + "\" pitchHi=\"" + value ("pitchHi", "311.1")
                         + "\" learnedSec=\"" + value ("learnedSec", "30") + "\" honkSec=\"" + value ("honkSec", "24.37") + "\"/>";

        VandelProcessor p;
        p.prepareToPlay (48000, 512);
        restore (p, blockOf (doc));

        // The knobs are set after the restore, so the restore cannot overwrite them.
        for (const char* id : { "clarity", "mud", "resonance", "air" })
            setParameter (p, id, knobs);

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        vandel::test::WhiteNoise noise (0.1);

        // 40 blocks of noise at 0.1, with every output sample checked to be finite.
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, (float) noise.next());

            p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << b;
        }

        for (const auto& gain : p.display.ringGainDb)
        {
            // Whatever the stored ring gain, the displayed notch gain stays between -8 dB and 0
            // dB.
            EXPECT_LE (gain.load(), 0.0f) << "a ring notch only cuts";
            EXPECT_GE (gain.load(), -8.0f);
        }

        if (juce::String (key) == "ringGain")
        {
            // Of these strengths only 1e30 at full "resonance" has a finite, positive depth.
            const float cut = x == "1e30" && knobs == 1.0f ? -8.0f : 0.0f;
            // The first two rings carry the extreme gain. The third ring's stored gain of -5 dB
            // asks for no cut, so it shows 0.
            EXPECT_EQ (p.display.ringGainDb[0].load(), cut);
            EXPECT_EQ (p.display.ringGainDb[1].load(), cut);
            EXPECT_EQ (p.display.ringGainDb[2].load(), 0.0f);
        }
    }
}
