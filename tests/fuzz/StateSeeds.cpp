// Writes the state fuzzer's seed corpus into the directory given: real saves of a
// processor, and hostile variants of them that a damaged or forged project could hold.
#include "ExampleVoice.h"
#include "VandelProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::string;

// Every seed is built from the learned save: addSaves records its XML text in Corpus::learnedText,
// and the later add functions edit that text or its parsed document and wrap the result again in
// an eight-byte header and a trailing zero through blockFor. Corpus collects seeds in order and
// stops the program on a duplicate name, because each name becomes a file name. main must run
// addSaves before any other add function, and writeSeeds writes the list out only once it is
// complete.
constexpr juce::uint32 kMagic = 0x21324356;
// These bytes must be exactly how the learned save's text begins, because addDocumentShapes cuts
// kDeclaration.size() bytes off that text to reach the root tag.
const Bytes kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

struct Seed
{
    // Used unchanged as the file name of the seed inside the output directory.
    Bytes name;
    Bytes bytes;
};

// Writes the value little-endian over four bytes that must already exist; it never grows the
// string, so offset + 4 must not exceed its size.
void putWord (Bytes& bytes, size_t offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

// A block around the text with the length field the writer would give it.
Bytes blockFor (const Bytes& text, juce::uint32 magic = kMagic)
{
    // Layout: magic at bytes 0 to 3, text length at bytes 4 to 7, the text, then one zero byte the
    // length leaves out. A 100-byte text gives a 109-byte block with 100 in the length field,
    // which is the size - 9 the fuzzer checks.
    Bytes block (8, '\0');
    putWord (block, 0, magic);
    putWord (block, 4, (juce::uint32) text.size());
    return block + text + '\0';
}

Bytes blockFor (const juce::XmlElement& document)
{
    // The document is written on one line, so the header length always matches the text actually
    // put in the block.
    return blockFor (document.toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
}

Bytes textOf (const Bytes& block)
{
    // Reverses blockFor by dropping the eight header bytes and the trailing zero; the block must
    // be at least nine bytes long.
    return block.substr (8, block.size() - 9);
}

Bytes withLength (Bytes block, juce::uint32 length)
{
    // Only the length field changes, so the text and trailing zero stay as the writer left them.
    putWord (block, 4, length);
    return block;
}

Bytes repeated (const Bytes& piece, size_t times)
{
    Bytes out;
    out.reserve (piece.size() * times);

    for (size_t i = 0; i < times; ++i)
        out += piece;

    return out;
}

// The text with its first occurrence of one piece replaced; the piece must be there.
Bytes replaced (Bytes text, const Bytes& from, const Bytes& to)
{
    // Only the first match is replaced; later matches stay as they are.
    const auto at = text.find (from);

    if (at == Bytes::npos)
    {
        // Stopping here keeps a changed save format from quietly producing a seed identical to the
        // learned save.
        std::fprintf (stderr, "seed template lacks '%s'\n", from.c_str());
        std::exit (1);
    }

    return text.replace (at, from.size(), to);
}

Bytes save (VandelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Taking the size explicitly keeps the zero trailer and any zeros inside the block.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

void setParameter (VandelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    // The value is given in the parameter's own units and mapped to its 0 to 1 range, so -3.0f for
    // "output" sets the plain value, not a normalised one.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setSnapshot (VandelProcessor& processor, const VoiceProfile& profile)
{
    // The snapshot is assigned while profileLock is held, so it is never written outside that
    // lock.
    const juce::SpinLock::ScopedLockType lock (processor.profileLock);
    processor.profileSnapshot = profile;
}

// A profile at the edges of what learning could leave behind.
VoiceProfile extremeProfile()
{
    VoiceProfile p;

    for (int i = 0; i < kNumGridBands; ++i)
        p.tone[i] = i % 2 == 0 ? -199.9999f : 59.99f;

    p.lvp = -1.0e-30f;
    p.honk = 40.0f;
    p.bright = -200.0f;
    p.pvc = 1.0e-38f;
    // At the 48000 Hz rate used in addSaves, the first ring sits just under 24000, the Nyquist
    // frequency; the fourth lies far past it, and the third is close to zero.
    p.rings[0] = { 23999.99f, 24.0f };
    p.rings[1] = { 20.0f, -24.0f };
    p.rings[2] = { 0.01f, 0.001f };
    p.rings[3] = { 100000.0f, 100.0f };
    p.ringCount = 4;
    p.ringsSet = true;
    // pitchLo is far above pitchHi, so the range is inverted; honkSec is negative.
    p.pitchLo = 1.0e6f;
    p.pitchHi = 0.5f;
    p.learnedSec = 1.0e9f;
    p.honkSec = -5.0f;
    return p;
}

struct Corpus
{
    void add (const Bytes& name, const Bytes& bytes)
    {
        // A linear scan of every earlier seed; with a few hundred seeds this cost does not matter.
        for (const auto& seed : seeds)
        {
            if (seed.name == name)
            {
                std::fprintf (stderr, "two seeds named %s\n", name.c_str());
                std::exit (1);
            }
        }

        seeds.push_back ({ name, bytes });
    }
    void addText (const Bytes& name, const Bytes& text) { add (name, blockFor (text)); }

    // The learned save with its document changed; the variant keeps a writer's header.
    void addEdited (const Bytes& name, const std::function<void (juce::XmlElement&)>& change)
    {
        // The document is parsed again from learnedText on each call, so every edit starts from an
        // unchanged copy; learnedText must already be set by addSaves.
        auto document = juce::parseXML (juce::String::fromUTF8 (learnedText.data(), (int) learnedText.size()));
        change (*document);
        // The document is written again through blockFor, so even a heavily edited document gets a
        // correct length field.
        add (name, blockFor (*document));
    }

    Bytes learnedText;
    std::vector<Seed> seeds;
};

void addSaves (Corpus& corpus)
{
    {
        VandelProcessor p;
        p.prepareToPlay (48000.0, 512);
        corpus.add ("save-fresh", save (p));
    }

    {
        VandelProcessor p;
        p.prepareToPlay (48000.0, 512);
        // The example profile is written before the save; together with output at -3 dB this gives
        // the "learned" state that nearly every later seed is derived from.
        setSnapshot (p, vandel::test::exampleVoiceProfile());
        setParameter (p, "output", -3.0f);
        const auto learned = save (p);
        corpus.add ("save-learned", learned);
        corpus.learnedText = textOf (learned);

        auto four = vandel::test::exampleVoiceProfile();
        // The first two rings come from the example profile; two more are added, and ringCount is
        // raised to 4 so they are all saved. The output setting of -3 stays from the save above.
        four.rings[2] = { 3100.0f, 3.5f };
        four.rings[3] = { 4410.25f, 2.125f };
        four.ringCount = 4;
        setSnapshot (p, four);
        corpus.add ("save-four-rings", save (p));
    }

    {
        VandelProcessor p;
        p.prepareToPlay (48000.0, 512);
        // Parameters at or close to the ends of their ranges, with a value of 1e-7 that is nearly
        // zero.
        setParameter (p, "clarity", 0.0f);
        setParameter (p, "mud", 1.0f);
        setParameter (p, "resonance", 1.0e-7f);
        setParameter (p, "air", 0.9999999f);
        setParameter (p, "output", -12.0f);
        corpus.add ("save-odd-parameters", save (p));

        // The same processor is reused, so this save also keeps mud, resonance and air from the
        // odd-parameter save.
        setParameter (p, "clarity", 1.0f);
        setParameter (p, "output", 12.0f);
        setSnapshot (p, extremeProfile());
        corpus.add ("save-extreme-profile", save (p));
    }
}

void addHeaderDamage (Corpus& corpus)
{
    // Rebuilt from the learned text, so the header is the one blockFor writes.
    const auto learned = blockFor (corpus.learnedText);
    const auto size = learned.size();

    // Cuts 8 and 9 leave just the header, or the header and one text byte, and size - 1 drops only
    // the trailing zero. The cuts relative to size assume a long save; in a short one two cuts
    // could be equal and the duplicate check would end the run.
    for (const size_t cut : { (size_t) 1, (size_t) 4, (size_t) 8, (size_t) 9, (size_t) 12, (size_t) 30,
                              (size_t) 60, size / 3, size / 2, size - 30, size - 2, size - 1 })
        corpus.add ("truncated-" + std::to_string (cut), learned.substr (0, cut));

    corpus.add ("length-twice-the-block", withLength (learned, (juce::uint32) size * 2));
    corpus.add ("length-int-max", withLength (learned, 0x7fffffff));
    corpus.add ("length-zero", withLength (learned, 0));
    corpus.add ("length-top-bit", withLength (learned, 0x80000000));
    corpus.add ("length-all-ones", withLength (learned, 0xffffffff));
    // The true text length is size - 9, so this field claims one byte fewer than the text holds.
    corpus.add ("length-short-of-text", withLength (learned, (juce::uint32) size - 10));
    corpus.add ("length-ten", withLength (learned, 10));
    corpus.add ("length-one", withLength (learned, 1));
    // The explicit length of 18 keeps the zero byte and the two bytes after it; a plain literal
    // would stop at that zero.
    corpus.add ("trailing-bytes", learned + Bytes ("JUCEPrivateData\0\x01\x02", 18));

    corpus.add ("magic-vc1", blockFor (corpus.learnedText, 0x21314356));
    corpus.add ("magic-big-endian", blockFor (corpus.learnedText, 0x56433221));
    corpus.add ("magic-zero", blockFor (corpus.learnedText, 0));
    // These literal blocks are shorter than blockFor would make them: header-only has a length
    // field of 1 and no text at all, and the nine-byte ones hold one byte after the header, with
    // no room left for a trailing zero.
    corpus.add ("magic-only", Bytes ("VC2!", 4));
    corpus.add ("header-only", Bytes ("VC2!\x01\x00\x00\x00", 8));
    corpus.add ("header-and-zero", Bytes ("VC2!\x01\x00\x00\x00\x00", 9));
    corpus.add ("header-and-angle", Bytes ("VC2!\x01\x00\x00\x00<", 9));
}

void addBadText (Corpus& corpus)
{
    const auto& text = corpus.learnedText;

    // Invalid or surprising UTF-8 is put into values, into tag and attribute names, and at the end
    // of the text. Each seed goes through addText, so its header still matches its length.
    corpus.addText ("utf8-ff-fe-in-tone", replaced (text, "tone=\"", "tone=\"\xff\xfe"));
    corpus.addText ("utf8-lone-continuation", replaced (text, "lvp=\"", "lvp=\"\x80\x80"));
    corpus.addText ("utf8-overlong-slash", replaced (text, "rings=\"", "rings=\"\xc0\xaf"));
    corpus.addText ("utf8-surrogate", replaced (text, "honk=\"", "honk=\"\xed\xa0\x80"));
    corpus.addText ("utf8-in-tag-name", replaced (text, "<Vandel ", "<Vand\xc3\xa9l "));
    corpus.addText ("utf8-in-attribute-name", replaced (text, "lvp=", "l\xe2\x82\xacvp="));
    corpus.addText ("utf8-broken-at-end", text + "\xe2\x82");
    corpus.addText ("utf8-four-byte-lead-at-end", text + "\xf0");
    corpus.addText ("utf8-lead-inside-quote-end", replaced (text, "\" lvp=", "\xf0\" lvp="));
    // The explicit length of 6 is needed to keep the zero byte after the opening quote.
    corpus.addText ("zero-byte-inside-text", replaced (text, "lvp=\"", Bytes ("lvp=\"\0", 6)));
    corpus.addText ("byte-order-mark", "\xef\xbb\xbf" + text);
}

void addNesting (Corpus& corpus)
{
    const auto nested = [] (size_t levels, const Bytes& open, const Bytes& close)
    {
        // Builds the declaration, a root with one attribute, levels opening tags and then levels
        // closing tags. For example, nested (2, "<a>", "</a>") gives <a><a></a></a> inside the
        // root.
        return kDeclaration + "<Vandel bright=\"0\">" + repeated (open, levels) + repeated (close, levels) + "</Vandel>";
    };

    // 63 and 64 levels sit on either side of one nesting depth, and 100000 levels test deep
    // recursion during parsing.
    corpus.addText ("nested-63", nested (63, "<a>", "</a>"));
    corpus.addText ("nested-64", nested (64, "<a>", "</a>"));
    corpus.addText ("nested-100000", nested (100000, "<a>", "</a>"));
    corpus.addText ("nested-params-100000", nested (100000, "<PARAM id=\"mud\" value=\"0.1\">", "</PARAM>"));
    // The 100000 elements are never closed, and neither is the root.
    corpus.addText ("nested-unclosed-100000", kDeclaration + "<Vandel>" + repeated ("<a>", 100000));
    corpus.addText ("nested-self-closing-siblings", nested (1, repeated ("<a/>", 20000), ""));
    // The comment, the CDATA section and the attribute value hold text that looks like nested tags
    // but is not markup.
    corpus.addText ("nested-in-comment", nested (1, "<!--" + repeated ("<a>", 5000) + "-->", ""));
    corpus.addText ("nested-in-cdata", nested (1, "<![CDATA[" + repeated ("<a>", 5000) + "]]>", ""));
    corpus.addText ("nested-in-attribute", kDeclaration + "<Vandel x=\"" + repeated ("<a>", 5000) + "\"/>");
    // Quoted values contain '>' and "/>", so a reader that ignores quotes would end the tag too
    // early.
    corpus.addText ("nested-after-quote-in-tag", nested (40, "<a b='>' c=\"/>\">", "</a>"));
}

void addHugeValues (Corpus& corpus)
{
    // These are large attributes: about 4.4 MB of tone tokens (400000 × 11 bytes), 5 MB in an
    // unknown attribute, and about 4.2 MB of ring pairs.
    corpus.addEdited ("huge-tone-many-tokens", [] (juce::XmlElement& d) { d.setAttribute ("tone", juce::String (repeated ("-1.0000000 ", 400000))); });
    corpus.addEdited ("huge-other-attribute", [] (juce::XmlElement& d) { d.setAttribute ("x", juce::String (repeated ("A", 5000000))); });
    corpus.addEdited ("huge-rings", [] (juce::XmlElement& d) { d.setAttribute ("rings", juce::String (repeated ("1000.00:3.000 ", 300000))); });
    corpus.addEdited ("huge-tone-digits", [] (juce::XmlElement& d)
    {
        const auto token = "1" + repeated ("0", 100000);
        // 21 tone tokens, each a 1 followed by 100000 zeros.
        d.setAttribute ("tone", juce::String (repeated (token + " ", 20) + token));
    });
    corpus.addEdited ("huge-text-child", [] (juce::XmlElement& d) { d.addTextElement (juce::String (repeated ("z", 3000000))); });
}

void addProfileValues (Corpus& corpus)
{
    const auto tone = [] (int count, const Bytes& separator)
    {
        Bytes out;

        for (int i = 0; i < count; ++i)
            out += (i == 0 ? "" : separator) + std::to_string (-10 - i) + ".5000000";

        return juce::String (out);
    };

    corpus.addEdited ("tone-20-tokens", [&] (juce::XmlElement& d) { d.setAttribute ("tone", tone (20, " ")); });
    corpus.addEdited ("tone-22-tokens", [&] (juce::XmlElement& d) { d.setAttribute ("tone", tone (22, " ")); });
    corpus.addEdited ("tone-double-space", [&] (juce::XmlElement& d) { d.setAttribute ("tone", tone (20, " ").replaceFirstOccurrenceOf (" ", "  ")); });
    corpus.addEdited ("tone-leading-space", [&] (juce::XmlElement& d) { d.setAttribute ("tone", " " + tone (20, " ")); });
    corpus.addEdited ("tone-tabs", [&] (juce::XmlElement& d) { d.setAttribute ("tone", tone (21, "\t")); });
    corpus.addEdited ("tone-empty", [] (juce::XmlElement& d) { d.setAttribute ("tone", ""); });
    // Twenty spaces and nothing else split into 21 empty tokens.
    corpus.addEdited ("tone-21-empty-tokens", [] (juce::XmlElement& d) { d.setAttribute ("tone", juce::String (repeated (" ", 20))); });

    const char* ringTexts[][2] = {
        { "rings-odd-tokens", "1000 abc 1500:2 :3 2000:" },
        { "rings-five-valid", "1000:1 1100:2 1200:3 1300:4 1400:5" },
        { "rings-colons-only", ": :: ::: ::::" },
        { "rings-non-finite", "1e999:nan inf:-inf nan:1e999 -inf:inf" },
        { "rings-negative-and-zero", "-1000:6 0:0 -0:-0 1000:-100" },
        { "rings-at-and-past-nyquist", "24000:30 30000:12 47999:6 1e30:1e30" },
        { "rings-tiny", "1e-45:1e-45 1e-30:3 0.001:0.001 1:1000" },
        { "rings-float-max", "3.4028234e38:3.4028234e38 -3.4028234e38:-3.4028234e38" },
        { "rings-doubled-spaces", "1000:3  1200:2   " },
        { "rings-one-token", "1373.95:6.218" },
    };

    for (const auto& r : ringTexts)
    {
        const juce::String rings (r[1]);
        // The rings text is kept inside the lambda, so the edit does not depend on the loop's
        // array entry.
        corpus.addEdited (r[0], [rings] (juce::XmlElement& d) { d.setAttribute ("rings", rings); });
    }

    // Every numeric key and token at once takes the same strange text.
    const char* numbers[][2] = {
        { "1e999", "1e999" }, { "minus-1e999", "-1e999" }, { "inf", "inf" }, { "minus-inf", "-inf" },
        { "nan", "nan" }, { "minus-nan", "-NaN" }, { "minus-zero", "-0" }, { "denormal", "1e-45" },
        { "float-max", "3.4028234e38" }, { "float-max-exact", "340282346638528859811704183484516925440" },
        { "past-float-max", "3.4028236e38" }, { "minus-float-max", "-3.4028235e38" }, { "1e38", "1e38" },
        { "hex", "0x1F" }, { "leading-blanks", "   7.25" }, { "plus-sign", "+7" }, { "trailing-junk", "7abc" },
        { "dot", "." }, { "minus", "-" }, { "bare-exponent", "1e" }, { "exponent-sign-only", "1e+" },
        { "many-digits", "123456789012345678901234567890.123456789012345678901234567890" },
        { "huge-exponent", "1e2147483648" }, { "tiny", "1e-400" },
    };

    for (const auto& n : numbers)
    {
        const juce::String number (n[1]);
        corpus.addEdited (Bytes ("numbers-") + n[0], [number] (juce::XmlElement& d)
        {
            // Every numeric profile key, every tone token and both halves of each ring pair get
            // the same text. For "inf", rings becomes "inf:inf 1000:inf inf:3".
            for (const auto* key : { "lvp", "honk", "bright", "pvc", "pitchLo", "pitchHi", "learnedSec", "honkSec" })
                d.setAttribute (key, number);

            juce::StringArray tones;

            for (int i = 0; i < kNumGridBands; ++i)
                tones.add (number);

            d.setAttribute ("tone", tones.joinIntoString (" "));
            d.setAttribute ("rings", number + ":" + number + " 1000:" + number + " " + number + ":3");
        });

        corpus.addEdited (Bytes ("parameters-") + n[0], [number] (juce::XmlElement& d)
        {
            // The matching parameters- seed gives the value attribute of every child element the
            // same text instead.
            for (auto* param : d.getChildIterator())
                param->setAttribute ("value", number);
        });
    }

    const char* ringsSetTexts[] = { "true", "yes", "2", "-1", "0.5", "", "false", "abc" };

    for (const auto* text : ringsSetTexts)
    {
        const juce::String value (text);
        // The empty text gets the name "rings-set-empty".
        corpus.addEdited (Bytes ("rings-set-") + (*text != 0 ? text : "empty"),
                          [value] (juce::XmlElement& d) { d.setAttribute ("ringsSet", value); });
    }

    corpus.addEdited ("missing-bright", [] (juce::XmlElement& d) { d.removeAttribute ("bright"); });
    corpus.addEdited ("missing-pvc", [] (juce::XmlElement& d) { d.removeAttribute ("pvc"); });
    corpus.addEdited ("missing-pitch-hi", [] (juce::XmlElement& d) { d.removeAttribute ("pitchHi"); });
    corpus.addEdited ("missing-tone", [] (juce::XmlElement& d) { d.removeAttribute ("tone"); });
    corpus.addEdited ("missing-all-profile-keys", [] (juce::XmlElement& d)
    {
        for (const auto* key : { "tone", "lvp", "honk", "bright", "pvc", "rings", "ringsSet", "pitchLo", "pitchHi", "learnedSec", "honkSec" })
            d.removeAttribute (key);
    });
    corpus.addEdited ("missing-pvc-loud-tone", [] (juce::XmlElement& d)
    {
        d.removeAttribute ("pvc");
        // pvc is removed while the tone gets 21 tokens of 400.0 (20 repeated, plus one at the
        // end).
        d.setAttribute ("tone", juce::String (repeated ("400.0 ", 20) + "400.0"));
    });
    corpus.addEdited ("extra-attributes", [] (juce::XmlElement& d)
    {
        d.setAttribute ("version", "2");
        d.setAttribute ("Tone", "1");
        // Adds a name that differs from "tone" only in case, and a name with a prefix and colon.
        d.setAttribute ("base64:blob", "4.AAAAAA");
    });
}

void addParameterShapes (Corpus& corpus)
{
    corpus.addEdited ("parameters-none", [] (juce::XmlElement& d) { d.deleteAllChildElements(); });
    corpus.addEdited ("parameters-duplicated", [] (juce::XmlElement& d)
    {
        // Looks up child elements by index from 0 to 4, so the learned save must hold at least
        // five children. Each new element is handed to addChildElement, which takes ownership of
        // it.
        auto* copy = new juce::XmlElement (*d.getChildElement (1));
        copy->setAttribute ("value", "0.05");
        d.addChildElement (copy);
    });
    corpus.addEdited ("parameters-unknown-id", [] (juce::XmlElement& d) { d.getChildElement (0)->setAttribute ("id", "gain"); });
    corpus.addEdited ("parameters-id-case", [] (juce::XmlElement& d) { d.getChildElement (0)->setAttribute ("id", "AIR"); });
    corpus.addEdited ("parameters-no-value", [] (juce::XmlElement& d) { d.getChildElement (2)->removeAttribute ("value"); });
    corpus.addEdited ("parameters-no-id", [] (juce::XmlElement& d) { d.getChildElement (3)->removeAttribute ("id"); });
    corpus.addEdited ("parameters-tag-case", [] (juce::XmlElement& d) { d.getChildElement (4)->setTagName ("param"); });
    corpus.addEdited ("parameters-wrapped", [] (juce::XmlElement& d)
    {
        auto* wrapper = new juce::XmlElement ("GROUP");
        wrapper->addChildElement (new juce::XmlElement (*d.getChildElement (0)));
        d.addChildElement (wrapper);
    });
    corpus.addEdited ("parameters-with-children", [] (juce::XmlElement& d)
    {
        d.getChildElement (1)->addChildElement (new juce::XmlElement ("PARAM"));
        d.getChildElement (1)->addTextElement ("text");
    });
}

void addDocumentShapes (Corpus& corpus)
{
    const auto& text = corpus.learnedText;

    // The opening and closing root tags are both renamed, so each variant stays well-formed XML
    // with a different root name.
    for (const auto* tag : { "VANDEL", "vandel", "vAnDeL", "Vandal", "Vandel2", "PARAM" })
        corpus.addText (Bytes ("root-") + tag, replaced (replaced (text, "<Vandel ", Bytes ("<") + tag + " "), "</Vandel>", Bytes ("</") + tag + ">"));

    corpus.addText ("declaration-only", kDeclaration);
    // Cutting off kDeclaration.size() bytes assumes the text starts with exactly kDeclaration.
    corpus.addText ("no-declaration", text.substr (kDeclaration.size()));
    corpus.addText ("declaration-unclosed", "<?xml version=\"1.0\"" + text.substr (kDeclaration.size()));
    corpus.addText ("two-roots", text + text.substr (kDeclaration.size()));
    corpus.addText ("text-only", "Vandel");
    corpus.addText ("empty-root", kDeclaration + "<Vandel/>");
    corpus.addText ("multi-line", replaced (replaced (text, "><PARAM", ">\r\n  <PARAM"), "/><PARAM", "/>\n\t<PARAM"));
    corpus.addText ("comment-and-instruction", replaced (text, "<Vandel ", "<!-- saved --><?pi x?><Vandel "));
    corpus.addText ("cdata-and-text-children", replaced (text, "</Vandel>", "<![CDATA[a<b]]>loose text</Vandel>"));
    corpus.addText ("entities-in-attributes", replaced (text, "lvp=\"", "lvp=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x10FFFF;&#xD800;&#0;&#xFFFFFFFF;&#999999999999;"));
    corpus.addText ("entity-unknown", replaced (text, "lvp=\"", "lvp=\"&nope;"));
    corpus.addText ("entity-unterminated", replaced (text, "lvp=\"", "lvp=\"&amp"));
    // Internal DTD entities give a value, a nested value and a whole PARAM element, each filled in
    // only when the entity is expanded.
    corpus.addText ("doctype-entity", kDeclaration + "<!DOCTYPE Vandel [<!ENTITY v \"8.5\">]>" + replaced (text.substr (kDeclaration.size()), "lvp=\"", "lvp=\"&v;"));
    corpus.addText ("doctype-nested-entity", kDeclaration + "<!DOCTYPE Vandel [<!ENTITY v \"1&w;\"> <!ENTITY w \"2\">]>" + replaced (text.substr (kDeclaration.size()), "lvp=\"", "lvp=\"&v;"));
    corpus.addText ("doctype-element-entity", kDeclaration + "<!DOCTYPE Vandel [<!ENTITY p \"<PARAM id='mud' value='0.2'/>\">]>" + replaced (text.substr (kDeclaration.size()), "</Vandel>", "&p;</Vandel>"));
    // Keeps lvp=" and then two bytes of the value (find + 5 + 2), so the text ends inside an open
    // quote.
    corpus.addText ("unterminated-quote", text.substr (0, text.find ("lvp=\"") + 7));
    corpus.addText ("unterminated-comment", replaced (text, "<PARAM", "<!-- <PARAM"));
    corpus.addText ("unterminated-cdata", replaced (text, "</Vandel>", "<![CDATA[x"));
    // These three expect ringsSet="1" in the learned save; replaced stops the run if it is not
    // there.
    corpus.addText ("unquoted-attribute", replaced (text, "ringsSet=\"1\"", "ringsSet=1"));
    corpus.addText ("attribute-without-value", replaced (text, "ringsSet=\"1\"", "ringsSet"));
    corpus.addText ("single-quotes", replaced (text, "ringsSet=\"1\"", "ringsSet='1'"));
    corpus.addText ("space-after-angle", replaced (text, "<Vandel ", "< Vandel "));
    corpus.addText ("long-tag-name", replaced (text, "<PARAM ", "<" + repeated ("P", 100000) + " "));
}

bool writeSeeds (const juce::File& directory, const std::vector<Seed>& seeds)
{
    // Stops if the directory cannot be made; files already present under other names are left as
    // they are.
    if (! directory.createDirectory())
        return false;

    for (const auto& seed : seeds)
        if (! directory.getChildFile (seed.name).replaceWithData (seed.bytes.data(), seed.bytes.size()))
            return false;

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }

    // JUCE must be initialised before any processor is created in the add functions.
    juce::ScopedJuceInitialiser_GUI juce;

    Corpus corpus;
    // addSaves must run first, because every later step builds on corpus.learnedText.
    addSaves (corpus);
    addHeaderDamage (corpus);
    addBadText (corpus);
    addNesting (corpus);
    addHugeValues (corpus);
    addProfileValues (corpus);
    addParameterShapes (corpus);
    addDocumentShapes (corpus);

    // The argument is resolved against the working directory; an absolute path is kept as it is.
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! writeSeeds (directory, corpus.seeds))
    {
        std::fprintf (stderr, "cannot write seeds into %s\n", directory.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%zu seeds written to %s\n", corpus.seeds.size(), directory.getFullPathName().toRawUTF8());
    return 0;
}
