#pragma once

#include "WideLanes.h"

// The band kernels written once for any register width. Only the kernel files include this, each
// with its own register type L declared in an unnamed namespace, so every instantiation is local to
// the file that was compiled for that width. The state stays in registers across a run: loops over
// registers are unrolled so that their arrays need no memory.
#if defined (__GNUC__)
 #define VANDEL_UNROLL _Pragma ("GCC unroll 16")
#else
 #define VANDEL_UNROLL
#endif

namespace lanes
{
// size_t, without the standard headers.
using Count = decltype (sizeof (int));

// R registers of sections; process does what Biquad::process does, lane by lane.
template <typename L, int R>
struct Bank
{
    using V = typename L::Register;
    V b0[(Count) R], b1[(Count) R], b2[(Count) R], a1[(Count) R], a2[(Count) R], z1[(Count) R], z2[(Count) R];

    explicit Bank (const wide::SectionFields& s) noexcept
    {
        VANDEL_UNROLL
        for (int r = 0; r < R; ++r)
        {
            const int o = r * L::lanes;
            b0[r] = L::load (s.b0 + o);
            b1[r] = L::load (s.b1 + o);
            b2[r] = L::load (s.b2 + o);
            a1[r] = L::load (s.a1 + o);
            a2[r] = L::load (s.a2 + o);
            z1[r] = L::load (s.z1 + o);
            z2[r] = L::load (s.z2 + o);
        }
    }

    void save (const wide::SectionFields& s) const noexcept
    {
        VANDEL_UNROLL
        for (int r = 0; r < R; ++r)
        {
            L::store (s.z1 + r * L::lanes, z1[r]);
            L::store (s.z2 + r * L::lanes, z2[r]);
        }
    }

    V process (int r, V x) noexcept
    {
        const V y = L::add (L::mul (b0[r], x), z1[r]);
        z1[r] = L::add (L::sub (L::mul (b1[r], x), L::mul (a1[r], y)), z2[r]);
        z2[r] = L::sub (L::mul (b2[r], x), L::mul (a2[r], y));
        return y;
    }
};

template <typename L, int R>
void loadAll (typename L::Register* v, const double* p) noexcept
{
    VANDEL_UNROLL
    for (int r = 0; r < R; ++r)
        v[r] = L::load (p + r * L::lanes);
}

template <typename L, int R>
void storeAll (double* p, const typename L::Register* v) noexcept
{
    VANDEL_UNROLL
    for (int r = 0; r < R; ++r)
        L::store (p + r * L::lanes, v[r]);
}

// The band bank's squared outputs of samples first..last-1, a block of L::lanes samples at
// power[first], become the block's group sums at groups[g][first].
template <typename L>
void sumBlockGroups (double (&power)[wide::kMaxRunSamples][wide::kBandBankLanes], int first, int last,
                     double (&groups)[wide::kNumBandGroups][wide::kMaxRunSamples]) noexcept
{
    using V = typename L::Register;
    constexpr int w = L::lanes;

    for (int i = last; i < first + w; ++i)
        for (auto& p : power[i])
            p = 0.0;

    // Band-major, so that each lane sums its own sample's bands.
    alignas (64) double bands[wide::kBandBankLanes][(Count) w];

    VANDEL_UNROLL
    for (int r = 0; r < wide::kBandBankLanes; r += w)
        L::transpose (power[first] + r, wide::kBandBankLanes, bands[r], w);

    VANDEL_UNROLL
    for (int g = 0; g < wide::kNumBandGroups; ++g)
    {
        V acc = L::zero();

        VANDEL_UNROLL
        for (int j = wide::kBandGroupFirst[g]; j <= wide::kBandGroupLast[g]; ++j)
            acc = L::add (acc, L::load (bands[j]));

        L::store (groups[g] + first, acc);
    }
}

// A block's band passes run alongside the envelopes of the block before, so that the
// recurrences overlap.
template <typename L>
void runBandPasses (const wide::SectionFields& s, const double* x, int n, double* energy, double* envelopes,
                    const double* coefs, double& sumSquares) noexcept
{
    using V = typename L::Register;
    constexpr int w = L::lanes;
    constexpr int R = wide::kBandBankLanes / w;
    constexpr int G = wide::kNumBandGroups;

    Bank<L, R> bank (s);
    V sum[(Count) R];
    loadAll<L, R> (sum, energy);
    double env[G], c[G];

    VANDEL_UNROLL
    for (int g = 0; g < G; ++g)
    {
        env[g] = envelopes[g];
        c[g] = coefs[g];
    }

    double squares = sumSquares;
    alignas (64) double power[wide::kMaxRunSamples][wide::kBandBankLanes];
    alignas (64) double groups[G][wide::kMaxRunSamples];
    int stepped = 0;

    const auto stepEnvelopes = [&] (int i)
    {
        VANDEL_UNROLL
        for (int g = 0; g < G; ++g)
            env[g] += (groups[g][i] - env[g]) * c[g];
    };

    for (int first = 0; first < n; first += w)
    {
        const int last = first + w < n ? first + w : n;

        for (int i = first; i < last; ++i)
        {
            const V in = L::broadcast (x[i]);
            squares += x[i] * x[i];

            VANDEL_UNROLL
            for (int r = 0; r < R; ++r)
            {
                const V y = bank.process (r, in);
                const V q = L::mul (y, y);
                L::store (power[i] + r * w, q);
                sum[r] = L::add (sum[r], q);
            }

            if (stepped < first)
                stepEnvelopes (stepped++);
        }

        sumBlockGroups<L> (power, first, last, groups);
    }

    while (stepped < n)
        stepEnvelopes (stepped++);

    bank.save (s);
    storeAll<L, R> (energy, sum);

    VANDEL_UNROLL
    for (int g = 0; g < G; ++g)
        envelopes[g] = env[g];

    sumSquares = squares;
}

template <typename L>
void runSmoothedBandPasses (const wide::SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept
{
    using V = typename L::Register;
    constexpr int R = wide::kHonkBankLanes / L::lanes;

    Bank<L, R> bank (s);
    V smooth[(Count) R], sum[(Count) R];
    loadAll<L, R> (smooth, smoothed);
    loadAll<L, R> (sum, frameSum);
    const V c = L::broadcast (coef);

    for (int i = 0; i < n; ++i)
    {
        const V in = L::broadcast (x[i]);

        VANDEL_UNROLL
        for (int r = 0; r < R; ++r)
        {
            const V y = bank.process (r, in);
            const V q = L::mul (y, y);
            smooth[r] = L::add (smooth[r], L::mul (L::sub (q, smooth[r]), c));
            sum[r] = L::add (sum[r], q);
        }
    }

    bank.save (s);
    storeAll<L, R> (smoothed, smooth);
    storeAll<L, R> (frameSum, sum);
}
} // namespace lanes
