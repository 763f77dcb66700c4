// On eight lanes the chain's steps run on across the control ticks of a block, each redesign passing
// down the chain behind the samples: every section must still see its own samples in order, with the
// coefficients in force at each sample, bit for bit as one section after another would.

#include <gtest/gtest.h>

#include "FilterDesign.h"
#include "VandelProcessor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
BiquadCoeffs designOf (int section, int design)
{
    return makePeakingBiquad (80.0 * std::pow (1.4, section), 1.2, (double) ((section + 3 * design) % 13) - 6.0, 48000.0);
}

struct Take
{
    std::vector<float> left, right;
    Biquad state[2][kChainSections];
};

Take input (int n)
{
    Take t;

    for (int i = 0; i < n; ++i)
    {
        t.left.push_back ((float) std::sin (0.05 * i) * 0.5f);
        t.right.push_back ((float) std::cos (0.11 * i) * 0.25f);
    }

    return t;
}

// starts: the first sample of each run; a redesign of every section comes at each start but the first.
Take runReference (int n, const std::vector<int>& starts, bool stereo)
{
    auto t = input (n);
    int design = 0;

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kChainSections; ++k)
            t.state[c][k].setCoefficients (designOf (k, 0));

    for (int i = 0; i < n; ++i)
    {
        for (size_t s = 1; s < starts.size(); ++s)
            if (starts[s] == i)
                ++design;

        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            auto& sample = c == 0 ? t.left[(size_t) i] : t.right[(size_t) i];
            double x = sample;

            for (int k = 0; k < kChainSections; ++k)
            {
                if (i > 0)
                    t.state[c][k].setCoefficients (designOf (k, design));

                x = t.state[c][k].process (x);
            }

            sample = (float) (x * (1.0 + 0.001 * i));
        }
    }

    return t;
}
} // namespace

TEST (ChainPipeline, RedesignsBetweenRunsReachEachSectionAtItsSample)
{
    if (widestLaneWidth() != LaneWidth::eight)
        GTEST_SKIP() << "this processor has no AVX-512";

    struct Case
    {
        int n;
        std::vector<int> starts;
        bool stereo;
    };

    // A short first run puts three designs on their way at once; blocks shorter than the chain finish
    // only in the drain.
    const Case cases[] = { { 100, { 0, 1, 17, 33, 49, 65, 81, 97 }, true },
                           { 60, { 0, 7, 23, 39, 55 }, true },
                           { 60, { 0, 16, 32, 48 }, false },
                           { 17, { 0, 1 }, true },
                           { 5, { 0 }, true },
                           { 1, { 0 }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "n " << c.n << ", runs " << c.starts.size() << (c.stereo ? ", stereo" : ", mono"));
        const auto expected = runReference (c.n, c.starts, c.stereo);
        auto got = input (c.n);
        alignas (64) BiquadLanes<widest::kChainLanes> lanes;
        auto design = [&] (int d)
        {
            for (int k = 0; k < kChainSections; ++k)
            {
                Biquad b;
                b.setCoefficients (designOf (k, d));
                lanes.setCoefficients (2 * k, b);
                lanes.setCoefficients (2 * k + 1, b);
            }
        };

        std::vector<double> gains ((size_t) c.n);

        for (int i = 0; i < c.n; ++i)
            gains[(size_t) i] = 1.0 + 0.001 * i;

        static widest::ChainPipeline pipeline;
        design (0);
        widest::startChain (pipeline, lanes.fields(), c.n);
        float* right = c.stereo ? got.right.data() : nullptr;
        constexpr int lag = kChainSections - 1;

        for (size_t s = 0; s < c.starts.size(); ++s)
        {
            if (s > 0)
            {
                design ((int) s);
                widest::redesignChain (pipeline, lanes.fields());
            }

            const int from = c.starts[s];
            const int to = s + 1 < c.starts.size() ? c.starts[s + 1] : c.n;
            widest::runChainSteps (pipeline, lanes.fields(), got.left.data(), right, gains.data() + std::max (0, from - lag), to);
        }

        widest::runChainSteps (pipeline, lanes.fields(), got.left.data(), right, gains.data() + std::max (0, c.n - lag),
                               c.n + lag);

        EXPECT_EQ (std::memcmp (got.left.data(), expected.left.data(), got.left.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (got.right.data(), expected.right.data(), got.right.size() * sizeof (float)), 0);

        for (int ch = 0; ch < (c.stereo ? 2 : 1); ++ch)
        {
            for (int k = 0; k < kChainSections; ++k)
            {
                EXPECT_EQ (lanes.z1[2 * k + ch], expected.state[ch][k].z1) << "section " << k;
                EXPECT_EQ (lanes.z2[2 * k + ch], expected.state[ch][k].z2) << "section " << k;
            }
        }
    }
}
