/*
 * Reads the plug-in's saved component state for a text report. savedDocument decodes the binary
 * state into its "Vandel" XML root. staticGainsFor rebuilds a processor from the same state to
 * read the band gains it applies, and formatSummary turns both into labelled lines, writing "n/a"
 * for whatever is absent.
 */
#include "StateSummary.h"

#include "VandelProcessor.h"

#include <cmath>

namespace vandel::render
{
std::unique_ptr<juce::XmlElement> savedDocument (const juce::MemoryBlock& componentState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());

    // A block that decodes to XML with a different root tag is treated the same as one that does
    // not decode.
    if (xml == nullptr || ! xml->hasTagName ("Vandel"))
        return {};

    return xml;
}

std::optional<StaticGains> staticGainsFor (const juce::MemoryBlock& componentState, double sampleRate, int blockSize)
{
    const auto document = savedDocument (componentState);

    // Without a "tone" attribute no processor is built and no gains are reported.
    if (document == nullptr || ! document->hasAttribute ("tone"))
        return std::nullopt;

    VandelProcessor processor;
    // Order matters: restore the state, then prepare, then run one silent stereo block so the
    // display gains are filled in.
    processor.setStateInformation (componentState.getData(), (int) componentState.getSize());
    processor.prepareToPlay (sampleRate, blockSize);

    // One block takes the restored voice over and applies its correction at once.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);

    StaticGains gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = processor.display.staticGainDb[k].load();

    return gains;
}

juce::String formatSummary (const juce::XmlElement* document, const std::optional<StaticGains>& gains)
{
    const auto number = [document] (const char* key) -> std::optional<double>
    {
        if (document == nullptr || ! document->hasAttribute (key))
            return std::nullopt;

        return document->getDoubleAttribute (key);
    };

    juce::String out;

    if (const auto learned = number ("learnedSec"))
        out << "learned:      " << juce::String (*learned, 2) << " s of singing, "
            << (*learned >= (double) kLearnSeconds ? "finished" : "still learning") << "\n";
    else
        out << "learned:      n/a\n";

    if (document != nullptr && document->hasAttribute ("rings"))
    {
        juce::StringArray rings;

        // A token such as "440:-3.5" becomes "440 Hz -3.5 dB"; tokens without ':' are dropped.
        for (const auto& token : juce::StringArray::fromTokens (document->getStringAttribute ("rings"), " ", ""))
            if (token.containsChar (':'))
                rings.add (token.upToFirstOccurrenceOf (":", false, false) + " Hz "
                           + token.fromFirstOccurrenceOf (":", false, false) + " dB");

        const bool final = document->getBoolAttribute ("ringsSet");
        out << "rings:        " << (rings.isEmpty() ? juce::String ("none") : rings.joinIntoString (", "))
            << (final ? " (final)" : " (still searching)") << "\n";
    }
    else
    {
        out << "rings:        n/a\n";
    }

    const auto lo = number ("pitchLo"), hi = number ("pitchHi");

    // A missing or non-positive upper pitch reads as n/a.
    if (lo && hi && *hi > 0.0)
        out << "pitch range:  " << juce::String (*lo, 1) << " to " << juce::String (*hi, 1) << " Hz\n";
    else
        out << "pitch range:  n/a\n";

    out << "static gains:";

    if (gains)
    {
        for (size_t k = 0; k < gains->size(); ++k)
        {
            // Band centres are 2/3 octave apart from 100 Hz: k = 3 gives 400 Hz, and k = 10 gives
            // about 10159 Hz.
            const double hz = 100.0 * std::pow (2.0, 2.0 * (double) k / 3.0);
            auto db = juce::String ((*gains)[k], 1);

            // A small negative gain rounds to "-0.0"; normalising it makes it print as "+0.0".
            if (db == "-0.0")
                db = "0.0";

            out << (k == 0 ? " " : ", ") << juce::roundToInt (hz) << " Hz " << (db.startsWithChar ('-') ? "" : "+") << db;
        }

        out << " dB\n";
    }
    else
    {
        out << " n/a\n";
    }

    return out;
}
} // namespace vandel::render
