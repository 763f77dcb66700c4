#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>
#include <functional>
#include <random>
#include <vector>

class VandelProcessor;

// Plain test signals and a scriptable transport for driving the engine directly.
namespace vandel::test
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

inline double sine (double amplitude, double frequencyHz, double sampleRate, long long index)
{
    return amplitude * std::sin (kTwoPi * frequencyHz * (double) index / sampleRate);
}

// White noise with a given RMS level, reproducible from its seed.
struct WhiteNoise
{
    explicit WhiteNoise (double rms, unsigned seed = 1) : gen (seed), dist (0.0, rms) {}
    double next() { return dist (gen); }

    std::mt19937 gen;
    std::normal_distribution<double> dist;
};

// One main input bus and one main output bus.
inline juce::AudioProcessor::BusesLayout busesLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

struct ScriptedPlayHead : juce::AudioPlayHead
{
    // Empty: the host gives no position.
    std::optional<bool> playing;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! playing.has_value())
            return {};

        PositionInfo info;
        info.setIsPlaying (*playing);
        return info;
    }
};

// Feeds numSamples of fill (index) on every channel, in blocks of blockSize, through processBlock;
// index runs on across calls. Returns channel 0 of the output.
std::vector<float> runSignal (VandelProcessor& processor, int numSamples, int blockSize, long long& index,
                              const std::function<double (long long)>& fill);

} // namespace vandel::test
