// Signals no voice makes, at every supported rate: the output stays finite and
// free of subnormals for any finite input within +-16.
#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "VandelProcessor.h"

#include <cmath>

using namespace vandel::test;

namespace
{
// A named generator that gives each sample from its index and the rate, so a tone keeps its
// frequency in hertz at every rate.
struct Signal
{
    const char* name;
    std::function<double (long long index, double rate)> at;
};

// All values stay within plus or minus 16. The noise is a fixed function of the index, so every
// run sees the same samples.
const Signal signals[] = {
    { "digital zero", [] (long long, double) { return 0.0; } },
    { "silence at -140 dBFS", [] (long long i, double r) { return sine (1e-7, 440, r, i); } },
    { "full-scale square", [] (long long i, double r) { return std::fmod ((double) i * 220.0 / r, 1.0) < 0.5 ? 1.0 : -1.0; } },
    { "square 24 dB over full scale", [] (long long i, double r) { return std::fmod ((double) i * 97.0 / r, 1.0) < 0.5 ? 16.0 : -16.0; } },
    { "DC", [] (long long, double) { return 0.7; } },
    { "single-sample impulse", [] (long long i, double) { return i == 1000 ? 1.0 : 0.0; } },
    { "loud white noise", [] (long long i, double) { return std::sin ((double) (i * 7919 % 10007)) * 16.0; } },
};

// Zero passes, and any other value must be normal, so subnormals, infinities and NaN each count as
// bad.
bool finiteAndNormal (float v)
{
    return std::isfinite (v) && (v == 0.0f || std::isnormal (v));
}
} // namespace

TEST (HostileInput, EveryRateStaysFinite)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (testing::Message() << signal.name << " at " << rate);
            VandelProcessor p;
            p.prepareToPlay (rate, 512);

            long long index = 0;
            // Three seconds of the signal at each rate, in blocks of 512.
            const auto out = runSignal (p, (int) (3 * rate), 512, index, [&] (long long i) { return signal.at (i, rate); });

            int bad = 0;
            for (const float v : out)
                bad += finiteAndNormal (v) ? 0 : 1;
            EXPECT_EQ (bad, 0);

            // The display values the processor publishes must stay finite too, not only the audio.
            for (int b = 0; b < kNumEqBands; ++b)
                EXPECT_TRUE (std::isfinite (p.display.staticGainDb[b].load()));
            EXPECT_TRUE (std::isfinite (p.display.presenceGainDb.load()));
            EXPECT_TRUE (std::isfinite (p.display.inputLevel.load()));
        }
}
