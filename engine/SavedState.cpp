#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SavedState
{
namespace
{
constexpr juce::uint32 kMagic = 0x21324356;

const juce::Identifier kTone { "tone" };
const juce::Identifier kLvp { "lvp" };
const juce::Identifier kHonk { "honk" };
const juce::Identifier kBright { "bright" };
const juce::Identifier kPvc { "pvc" };
const juce::Identifier kRings { "rings" };
const juce::Identifier kRingsSet { "ringsSet" };
const juce::Identifier kPitchLo { "pitchLo" };
const juce::Identifier kPitchHi { "pitchHi" };
const juce::Identifier kLearnedSec { "learnedSec" };
const juce::Identifier kHonkSec { "honkSec" };

// Splits at every single space: empty text gives no token, doubled spaces give empty tokens.
juce::StringArray splitAtSpaces (const juce::String& text)
{
    juce::StringArray tokens;

    if (text.isEmpty())
        return tokens;

    auto start = text.getCharPointer();

    for (auto p = start;; ++p)
    {
        if (p.isEmpty() || *p == ' ')
        {
            tokens.add (juce::String (start, p));

            if (p.isEmpty())
                break;

            start = p + 1;
        }
    }

    return tokens;
}

// A missing key reads as empty text, and so as 0.
float numberProperty (const juce::ValueTree& root, const juce::Identifier& key)
{
    return readNumber (root[key].toString());
}

std::optional<float> finiteFloat (double value)
{
    // The float conversion rounds up to infinity from here on; below it, the top float is the nearest.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    constexpr double kFloatMax = (double) std::numeric_limits<float>::max();

    if (! (std::abs (value) < kFloatOverflow))
        return std::nullopt;

    return (float) std::clamp (value, -kFloatMax, kFloatMax);
}

enum class LongExponent
{
    none,
    beyondRange,
    zero
};

// Whether the text's leading number has an exponent of more digits than any double needs. Such a
// number is beyond range upwards, or plainly zero when the exponent is negative or every digit is 0.
// JUCE's reader overflows on these exponents.
LongExponent longExponent (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    bool digits = false, nonZeroDigits = false, point = false;

    for (;; ++p)
    {
        if (p.isDigit())
        {
            digits = true;
            nonZeroDigits = nonZeroDigits || *p != '0';
        }
        else if (*p == '.' && ! point)
        {
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! digits || (*p != 'e' && *p != 'E'))
        return LongExponent::none;

    ++p;
    const bool negativeExponent = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    int exponentDigits = 0;

    for (; p.isDigit(); ++p)
        ++exponentDigits;

    if (exponentDigits <= 6)
        return LongExponent::none;

    return negativeExponent || ! nonZeroDigits ? LongExponent::zero : LongExponent::beyondRange;
}

double widened (float value)
{
    return (double) value;
}
} // namespace

std::optional<float> readFiniteNumber (const juce::String& text)
{
    switch (longExponent (text))
    {
        case LongExponent::beyondRange: return std::nullopt;
        case LongExponent::zero: return text.trimStart().startsWithChar ('-') ? -0.0f : 0.0f;
        case LongExponent::none: break;
    }

    return finiteFloat (text.getDoubleValue());
}

float readNumber (const juce::String& text)
{
    return readFiniteNumber (text).value_or (0.0f);
}

void writeProfile (juce::ValueTree& root, const VoiceProfile& profile)
{
    juce::StringArray tone;

    for (float t : profile.tone)
        tone.add (juce::String (t, 7));

    juce::StringArray rings;

    for (int i = 0; i < profile.ringCount; ++i)
        rings.add (juce::String (profile.rings[i].freq, 2) + ":" + juce::String (widened (profile.rings[i].gainDb), 3));

    root.setProperty (kTone, tone.joinIntoString (" "), nullptr);
    root.setProperty (kLvp, widened (profile.lvp), nullptr);
    root.setProperty (kHonk, widened (profile.honk), nullptr);
    root.setProperty (kBright, widened (profile.bright), nullptr);
    root.setProperty (kPvc, widened (profile.pvc), nullptr);
    root.setProperty (kRings, rings.joinIntoString (" "), nullptr);
    root.setProperty (kRingsSet, profile.ringsSet, nullptr);
    root.setProperty (kPitchLo, widened (profile.pitchLo), nullptr);
    root.setProperty (kPitchHi, widened (profile.pitchHi), nullptr);
    root.setProperty (kLearnedSec, widened (profile.learnedSec), nullptr);
    root.setProperty (kHonkSec, widened (profile.honkSec), nullptr);
}

VoiceProfile readProfile (const juce::ValueTree& root)
{
    VoiceProfile p;
    const auto tone = splitAtSpaces (root[kTone].toString());

    if (tone.size() != kNumGridBands)
        return {};

    for (int i = 0; i < kNumGridBands; ++i)
        p.tone[i] = readNumber (tone[i]);

    p.lvp = numberProperty (root, kLvp);
    p.honk = numberProperty (root, kHonk);
    p.bright = numberProperty (root, kBright);

    if (root.hasProperty (kPvc))
    {
        p.pvc = numberProperty (root, kPvc);
    }
    else
    {
        double power = 0.0;

        for (int j = 13; j <= 17; ++j)
            power += std::pow (10.0, (double) p.tone[j] / 10.0);

        p.pvc = finiteFloat (10.0 * std::log10 (power + 1e-20)).value_or (0.0f);
    }

    for (const auto& token : splitAtSpaces (root[kRings].toString()))
    {
        if (p.ringCount == kMaxRings)
            break;

        const int colon = token.indexOfChar (':');

        if (colon < 0)
            continue;

        p.rings[p.ringCount].freq = readNumber (token.substring (0, colon));
        p.rings[p.ringCount].gainDb = readNumber (token.substring (colon + 1));
        ++p.ringCount;
    }

    p.ringsSet = (bool) root[kRingsSet];
    p.pitchLo = numberProperty (root, kPitchLo);
    p.pitchHi = numberProperty (root, kPitchHi);

    if (! root.hasProperty (kPitchHi))
        p.ringsSet = false;

    p.learnedSec = numberProperty (root, kLearnedSec);
    p.honkSec = numberProperty (root, kHonkSec);

    if (! root.hasProperty (kBright))
        return {};

    return p;
}

bool isReadableXmlText (const juce::String& xmlText)
{
    // Every element the reader makes starts at a '<' followed by neither '/', '!' nor '?'. Counting
    // all of them, quoted or not, bounds its depth whatever it makes of broken attributes.
    int elements = 0;
    bool inCharacterReference = false;

    for (auto p = xmlText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // The reader steps past the end of the text when it ends inside a character reference.
        if (*p == '&' && p[1] == '#')
            inCharacterReference = true;
        else if (*p == ';')
            inCharacterReference = false;

        if (*p != '<')
            continue;

        const auto next = p[1];

        if (next == '/' || next == '?')
            continue;

        if (next == '!')
        {
            const bool comment = p[2] == '-' && p[3] == '-';
            const bool characterData = juce::CharacterFunctions::compareUpTo (p + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0;

            if (! comment && ! characterData)
                return false;

            continue;
        }

        if (++elements > kMaxXmlElements)
            return false;
    }

    return ! inCharacterReference;
}

bool isReadableDocument (const juce::XmlElement& root)
{
    // Walked without recursion, like the text check: the depth is bounded, the width is not.
    juce::Array<const juce::XmlElement*> pending { &root };
    juce::StringArray names;

    while (! pending.isEmpty())
    {
        const auto* e = pending.removeAndReturn (pending.size() - 1);
        names.clearQuick();

        for (int i = 0; i < e->getNumAttributes(); ++i)
        {
            if (e->getAttributeName (i).startsWith ("base64:"))
                return false;

            names.add (e->getAttributeName (i));
        }

        names.sort (false);

        for (int i = 1; i < names.size(); ++i)
            if (names[i] == names[i - 1])
                return false;

        for (auto* child : e->getChildIterator())
            pending.add (child);
    }

    return true;
}

void makeParameterValuesReadable (juce::XmlElement& root, const juce::Identifier& idAttribute, const juce::Identifier& valueAttribute)
{
    const auto idName = idAttribute.toString();
    const auto valueName = valueAttribute.toString();

    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->hasAttribute (idName) && child->hasAttribute (valueName))
        {
            const auto value = child->getStringAttribute (valueName);

            // The parameter tree reads the value itself, so it gets no exponent too long for its reader.
            if (! readFiniteNumber (value).has_value())
                root.removeChildElement (child, true);
            else if (longExponent (value) == LongExponent::zero)
                child->setAttribute (valueName, 0.0);
        }

        child = next;
    }
}

std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // Text that is not UTF-8 does not parse: the XML reader steps over a broken sequence's missing
    // bytes and on past the end of the text.
    const int textBytes = std::min (sizeInBytes - 8, (int) length);

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, textBytes);

    if (! isReadableXmlText (text))
        return {};

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (rootType.toString()) || ! isReadableDocument (*xml))
        return {};

    return xml;
}
} // namespace SavedState
