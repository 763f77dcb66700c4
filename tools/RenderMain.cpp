/*
 * Command-line tool that either writes a fixture voice as a mono 24-bit WAV, or renders an audio
 * file through a hosted VST3 build of the plug-in. For a render, the input file is read and
 * checked first. Parameter values are then checked and normalised against a local
 * VandelProcessor's layout, and only then is the plug-in loaded. The plug-in runs block by block
 * under a play head that always reports playing, with bypass switched by time spans. Its output is
 * written as a 32-bit WAV, followed by a summary built from the plug-in's saved state.
 */
#include "PluginHost.h"
#include "RenderOptions.h"
#include "StateSummary.h"
#include "VoiceFixture.h"

#include "VandelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

using namespace vandel;
using render::RenderOptions;

namespace
{
int fail (int code, const juce::String& message)
{
    // Message goes to stderr. Code 2 marks bad options or parameter values, and code 1 marks any
    // other failure.
    std::fprintf (stderr, "vandel-render: %s\n", message.toRawUTF8());
    return code;
}

// A host bouncing a project: the transport plays from the first sample.
class BouncePlayHead final : public juce::AudioPlayHead
{
public:
    explicit BouncePlayHead (double rate) : sampleRate (rate) {}

    // Always reports playing, at whatever position the render loop set before the current block.
    // The rate is never zero here, because renderFile rejects rates at or below zero before
    // building this object.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        return info;
    }

    juce::int64 position = 0;

private:
    double sampleRate;
};

juce::File defaultBundle()
{
    // The home-directory install is preferred; otherwise test::builtBundle is used.
    const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Vandel.vst3");
    return installed.exists() ? installed : test::builtBundle();
}

// Any count other than 1 is called stereo.
juce::String channelName (int channels) { return channels == 1 ? "mono" : "stereo"; }

// The host-side parameter for a plug-in parameter identifier, matched by the VST3 wrapper's ID or by name.
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // The string hash with its sign bit cleared, written as a decimal string.
    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    if (auto* p = test::findParameter (plugin, vst3Id))
        return p;

    // Fallback: a case-insensitive match on the parameter's name, read up to 64 characters.
    for (auto* p : plugin.getParameters())
        if (p->getName (64).equalsIgnoreCase (id))
            return p;

    return nullptr;
}

int writeFixture (const RenderOptions& options)
{
    // Any voice name other than dark or boomy falls back to neutral.
    auto settings = options.fixtureVoice == "dark"    ? test::darkVoice (options.fixtureRate, options.fixtureSeconds)
                  : options.fixtureVoice == "boomy"   ? test::boomyVoice (options.fixtureRate, options.fixtureSeconds)
                                                      : test::neutralVoice (options.fixtureRate, options.fixtureSeconds);
    // Breath at -50 dBFS and sibilants are always added, whatever preset was chosen.
    settings.breathDbfs = -50.0;
    settings.sibilants = true;

    if (! test::writeWav (options.output, test::renderVoiceBuffer (settings, 1), settings.sampleRate, 24))
        return fail (1, "cannot write " + options.output.getFullPathName());

    std::printf ("wrote %s: %s voice, %.2f s at %.0f Hz, mono\n", options.output.getFullPathName().toRawUTF8(),
                 options.fixtureVoice.toRawUTF8(), settings.seconds, settings.sampleRate);
    return 0;
}

int renderFile (const RenderOptions& options)
{
    if (! options.input.existsAsFile())
        return fail (1, "no input file " + options.input.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
        return fail (1, "cannot read " + options.input.getFullPathName() + " as audio");

    const int numIn = (int) reader->numChannels;
    const double rate = reader->sampleRate;

    if (numIn < 1 || numIn > 2)
        return fail (1, options.input.getFileName() + " has " + juce::String (numIn) + " channels; mono or stereo is needed");

    // The length cap keeps the cast to int below from losing samples.
    if (reader->lengthInSamples > (1 << 30) || rate <= 0.0)
        return fail (1, options.input.getFileName() + " is too long or has no sample rate");

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> input (numIn, length);

    // The right channel is read only from stereo files.
    if (! reader->read (&input, 0, length, 0, true, numIn > 1))
        return fail (1, "cannot read the samples of " + options.input.getFullPathName());

    // Releases the input file before the long render.
    reader.reset();

    // Ranges come from the engine's own layout; the values go to the hosted plug-in.
    std::vector<std::pair<juce::String, float>> normalisedSettings;

    {
        // The reference processor only supplies ranges and is destroyed before the plug-in is
        // loaded. A bad value therefore ends the program with code 2 before any plug-in is loaded.
        VandelProcessor reference;

        for (const auto& setting : options.parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (reference.apvts.getParameter (setting.id));

            if (ranged == nullptr)
                return fail (2, "unknown parameter '" + setting.id + "' (clarity, mud, resonance, air, output)");

            const auto& range = ranged->getNormalisableRange();

            if (setting.value < range.start || setting.value > range.end)
                return fail (2, setting.id + "=" + juce::String (setting.value) + " lies outside " + juce::String (range.start)
                                    + " to " + juce::String (range.end));

            // Converts to the 0 to 1 form that host-side parameters take in setValue.
            normalisedSettings.emplace_back (setting.id, ranged->convertTo0to1 ((float) setting.value));
        }
    }

    const auto bundle = options.plugin == juce::File() ? defaultBundle() : options.plugin;
    juce::String error;
    auto plugin = test::loadPlugin (bundle, rate, options.blockSize, error);

    if (plugin == nullptr)
        return fail (1, "cannot load " + bundle.getFullPathName() + ": " + error);

    // Stereo input always gives stereo output; mono input gives stereo output only when stereoOut
    // is set.
    const int numOut = numIn == 2 || options.stereoOut ? 2 : 1;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (numIn == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (numOut == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());

    if (! plugin->setBusesLayout (layout))
        return fail (1, "the plug-in does not accept " + channelName (numIn) + " in, " + channelName (numOut) + " out");

    for (const auto& [id, normalised] : normalisedSettings)
    {
        auto* hosted = hostedParameter (*plugin, id);

        if (hosted == nullptr)
            return fail (1, "the plug-in has no parameter '" + id + "'");

        hosted->setValue (normalised);
    }

    auto* bypass = plugin->getBypassParameter();

    if (! options.bypass.empty() && bypass == nullptr)
        return fail (1, "the plug-in has no bypass parameter");

    BouncePlayHead playHead (rate);
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (rate, options.blockSize);

    const int block = options.blockSize;
    // A mono-in, stereo-out buffer has two channels, and the second is cleared before every block.
    const int bufferChannels = std::max (numIn, numOut);
    juce::AudioBuffer<float> io (bufferChannels, block);
    juce::AudioBuffer<float> output (numOut, length);
    juce::MidiBuffer midi;
    bool bypassed = false;

    for (int start = 0; start < length; start += block)
    {
        // The last block may be shorter than blockSize.
        const int len = std::min (block, length - start);
        const double t = (double) start / rate;
        bool wanted = false;

        for (const auto& span : options.bypass)
            wanted = wanted || (t >= span.from && t < span.to);

        // Bypass is written on the first block so the plug-in starts in a known state, and
        // afterwards only when it changes.
        if (bypass != nullptr && (wanted != bypassed || start == 0))
        {
            bypass->setValue (wanted ? 1.0f : 0.0f);
            bypassed = wanted;
        }

        // setSize keeps the existing allocation and only shrinks the length in use.
        io.setSize (bufferChannels, len, false, false, true);
        io.clear();

        for (int ch = 0; ch < numIn; ++ch)
            io.copyFrom (ch, 0, input, ch, start, len);

        midi.clear();
        // The play head reports this block's first sample during processBlock.
        playHead.position = start;
        plugin->processBlock (io, midi);

        for (int ch = 0; ch < numOut; ++ch)
            output.copyFrom (ch, start, io, ch, 0, len);
    }

    plugin->releaseResources();

    if (! test::writeWav (options.output, output, rate, 32))
        return fail (1, "cannot write " + options.output.getFullPathName());

    // The state is read after the render, so the summary shows what the plug-in ended with.
    const auto state = test::componentStateOf (*plugin);
    const auto document = render::savedDocument (state);
    const auto gains = render::staticGainsFor (state, rate, block);

    std::printf ("rendered %s -> %s: %.2f s at %.0f Hz, %s -> %s, blocks of %d\n%s",
                 options.input.getFileName().toRawUTF8(), options.output.getFileName().toRawUTF8(), length / rate, rate,
                 channelName (numIn).toRawUTF8(), channelName (numOut).toRawUTF8(), block,
                 render::formatSummary (document.get(), gains).toRawUTF8());
    // playHead is destroyed before plugin, so the plug-in must not keep pointing at it.
    plugin->setPlayHead (nullptr);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    juce::String error;

    // Option errors exit with code 2, the same as bad parameter values.
    if (! render::parseRenderOptions (args, options, error))
        return fail (2, error + " (--help shows the usage)");

    if (options.help)
    {
        std::printf ("%s", render::usage().toRawUTF8());
        return 0;
    }

    // VST3 hosting wants a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;
    return options.writeFixture ? writeFixture (options) : renderFile (options);
}
