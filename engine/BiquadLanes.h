#pragma once

#include <juce_dsp/juce_dsp.h>

#include "Biquad.h"
#include "LaneWidth.h"
#include "WideLanes.h"
#include "WidestLanes.h"

// Two doubles in one SSE2 register: the baseline of every x86-64 processor.
using DoubleLanes = juce::dsp::SIMDRegister<double>;
constexpr int kLanes = (int) DoubleLanes::SIMDNumElements;

// Lane counts are padded to whole registers of the widest width, so every width can run them.
constexpr int kMaxLanes = (int) LaneWidth::eight;
constexpr int lanesFor (int sections) noexcept { return (sections + kMaxLanes - 1) / kMaxLanes * kMaxLanes; }

// Longest run of samples the lane kernels take at once.
constexpr int kLaneRunSamples = wide::kMaxRunSamples;

// Sections side by side, one per lane, so that one register runs kLanes of them; each lane does
// exactly what Biquad::process does, in the same order. Unused lanes have all-zero coefficients
// and put out silence.
template <int NumLanes>
struct BiquadLanes
{
    static_assert (NumLanes % kLanes == 0);
    static constexpr int numRegisters = NumLanes / kLanes;

    alignas (32) double b0[(size_t) NumLanes] {};
    alignas (32) double b1[(size_t) NumLanes] {};
    alignas (32) double b2[(size_t) NumLanes] {};
    alignas (32) double a1[(size_t) NumLanes] {};
    alignas (32) double a2[(size_t) NumLanes] {};
    alignas (32) double z1[(size_t) NumLanes] {};
    alignas (32) double z2[(size_t) NumLanes] {};

    void setCoefficients (int lane, const Biquad& s) noexcept
    {
        b0[lane] = s.b0; b1[lane] = s.b1; b2[lane] = s.b2; a1[lane] = s.a1; a2[lane] = s.a2;
    }

    void setState (int lane, const Biquad& s) noexcept { z1[lane] = s.z1; z2[lane] = s.z2; }

    wide::SectionFields fields() noexcept { return { b0, b1, b2, a1, a2, z1, z2 }; }

    void reset() noexcept
    {
        for (int l = 0; l < NumLanes; ++l)
            z1[l] = z2[l] = 0.0;
    }

    // Register r of the lanes through one sample x (one value per lane); returns the outputs.
    inline DoubleLanes process (int r, DoubleLanes x) noexcept
    {
        const int o = r * kLanes;
        const auto y = DoubleLanes::fromRawArray (b0 + o) * x + DoubleLanes::fromRawArray (z1 + o);
        const auto nextZ1 = DoubleLanes::fromRawArray (b1 + o) * x - DoubleLanes::fromRawArray (a1 + o) * y
                          + DoubleLanes::fromRawArray (z2 + o);
        const auto nextZ2 = DoubleLanes::fromRawArray (b2 + o) * x - DoubleLanes::fromRawArray (a2 + o) * y;
        nextZ1.copyToRawArray (z1 + o);
        nextZ2.copyToRawArray (z2 + o);
        return y;
    }
};
