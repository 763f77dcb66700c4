#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "VandelProcessor.h"
#include "VoiceFixture.h"

#include <map>

namespace
{
constexpr double kTakeSeconds = 20.0;
constexpr double kMaxLearnSeconds = 120.0;

std::map<double, juce::AudioBuffer<float>> takes;

// A voice with everything the analysers look at: phrases, breath, sibilants and a ring.
const juce::AudioBuffer<float>& takeAt (double rate)
{
    auto& take = takes[rate];

    if (take.getNumSamples() == 0)
    {
        auto s = vandel::test::neutralVoice (rate, kTakeSeconds);
        s.breathDbfs = -50.0;
        s.sibilants = true;
        s.resonanceHz = 2200.0;
        take = vandel::test::renderVoiceBuffer (s, 2);
    }

    return take;
}

// Feeds the take in host-sized blocks, looping it.
struct Feeder
{
    Feeder (double rate, int blockSize) : take (takeAt (rate)), block (2, blockSize), midi() {}

    void processBlock (VandelProcessor& p)
    {
        const int n = block.getNumSamples();

        for (int ch = 0; ch < 2; ++ch)
        {
            const int first = std::min (n, take.getNumSamples() - position);
            block.copyFrom (ch, 0, take, ch, position, first);

            if (first < n)
                block.copyFrom (ch, first, take, ch, 0, n - first);
        }

        position = (position + n) % take.getNumSamples();
        p.processBlock (block, midi);
    }

    const juce::AudioBuffer<float>& take;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;
};

// A prepared processor with its input; with learnFirst it has learned the take to the end first
// (or as far as the engine gets).
struct BenchProcessor
{
    BenchProcessor (double rate, int blockSize, bool learnFirst) : feed (rate, blockSize)
    {
        processor.prepareToPlay (rate, blockSize);

        for (int64_t done = 0; learnFirst && done < (int64_t) (kMaxLearnSeconds * rate); done += blockSize)
        {
            feed.processBlock (processor);

            if (processor.activeProfile.learnedSec >= kLearnSeconds && processor.activeProfile.ringsSet)
                break;
        }
    }

    VandelProcessor processor;
    Feeder feed;
};

// Learned processors are kept for every run of the same configuration, so the learning is paid once.
std::map<std::pair<double, int>, std::unique_ptr<BenchProcessor>> learnedProcessors;

BenchProcessor& learnedAt (double rate, int blockSize)
{
    auto& entry = learnedProcessors[{ rate, blockSize }];

    if (entry == nullptr)
        entry = std::make_unique<BenchProcessor> (rate, blockSize, true);

    return *entry;
}

void processOneSecond (benchmark::State& state, double rate, int blockSize, bool learned)
{
    std::unique_ptr<BenchProcessor> fresh;

    if (! learned)
        fresh = std::make_unique<BenchProcessor> (rate, blockSize, false);

    auto& bench = learned ? learnedAt (rate, blockSize) : *fresh;
    auto& p = bench.processor;
    auto& feed = bench.feed;

    const int blocksPerSecond = (int) std::ceil (rate / blockSize);

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
            feed.processBlock (p);

        // Keep the learning branch learning: start over before the voice is complete.
        if (! learned && (p.activeProfile.learnedSec > 25.0f || p.activeProfile.ringsSet))
            p.relearnRequested.store (true);

        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) blocksPerSecond * blockSize / rate;
    const double audioProcessed = (double) state.iterations() * audioSeconds;
    state.counters["xRealtime"] = benchmark::Counter (audioProcessed, benchmark::Counter::kIsRate);

    // The cost of one stereo track in one number: percent of one core while the track plays,
    // that is CPU seconds per second of audio, times 100.
    state.counters["corePercent"] = benchmark::Counter (audioProcessed / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["learnedSec"] = p.activeProfile.learnedSec;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const bool learned : { false, true })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 64, 512 })
            {
                const auto name = juce::String ("Vandel/") + (learned ? "learned" : "learning") + "/rate:"
                                + juce::String ((int) rate) + "/block:" + juce::String (block);
                benchmark::RegisterBenchmark (name.toRawUTF8(), processOneSecond, rate, block, learned)
                    ->Unit (benchmark::kMillisecond);
            }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Before JUCE shuts down.
    learnedProcessors.clear();
    takes.clear();
    return 0;
}
