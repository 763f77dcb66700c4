#include "WideChain.h"

#include <immintrin.h>

namespace
{
constexpr int kRegisterLanes = 4;
constexpr int kRegisters = wide::kChainLanes / kRegisterLanes;
constexpr int kLastSection = wide::kChainSlots - 2;
constexpr int kOutputRegister = 2 * kLastSection / kRegisterLanes;
constexpr int kOutputPair = 2 * kLastSection % kRegisterLanes / 2;
static_assert (wide::kChainLanes % kRegisterLanes == 0 && kOutputRegister == kRegisters - 1);

// Lanes kept from a step: both sections, or only the lower or the upper one where the other has no sample.
constexpr int kBoth = 0xf;
constexpr int kLower = 0x3;
constexpr int kUpper = 0xc;

// Register r (1-based; y[0] holds the input in its upper half) one step on: its lower section takes the
// upper output of the register before, its upper section the lower output of its own register.
template <int keep>
inline void stepRegister (const wide::SectionFields& s, int r, __m256d* y, __m256d* z1, __m256d* z2) noexcept
{
    const int o = (r - 1) * kRegisterLanes;
    const __m256d x = _mm256_permute2f128_pd (y[r], y[r - 1], 0x03);
    const __m256d yr = _mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b0 + o), x), z1[r]);
    const __m256d nextZ1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b1 + o), x),
                                                         _mm256_mul_pd (_mm256_loadu_pd (s.a1 + o), yr)),
                                          z2[r]);
    const __m256d nextZ2 = _mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b2 + o), x),
                                          _mm256_mul_pd (_mm256_loadu_pd (s.a2 + o), yr));
    z1[r] = _mm256_blend_pd (z1[r], nextZ1, keep);
    z2[r] = _mm256_blend_pd (z2[r], nextZ2, keep);
    y[r] = yr;
}
} // namespace

namespace wide
{
void runChain (const SectionFields& s, float* left, float* right, const double* gains, int n) noexcept
{
    const float* second = right != nullptr ? right : left;
    __m256d y[kRegisters + 1], z1[kRegisters + 1], z2[kRegisters + 1];

    for (int r = 0; r <= kRegisters; ++r)
        y[r] = z1[r] = z2[r] = _mm256_setzero_pd();

    for (int r = 1; r <= kRegisters; ++r)
    {
        z1[r] = _mm256_loadu_pd (s.z1 + (r - 1) * kRegisterLanes);
        z2[r] = _mm256_loadu_pd (s.z2 + (r - 1) * kRegisterLanes);
    }

    // At step t section k works on sample t - k, so register r (from 0) has work from step 2r to 2r + n;
    // only its lower section at the first of them and only its upper one at the last.
    for (int t = 0; t < n + kLastSection; ++t)
    {
        const __m128d in = t < n ? _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, second[t], left[t])) : _mm_setzero_pd();
        y[0] = _mm256_insertf128_pd (y[0], in, 1);

        const int last = t / 2 < kRegisters - 1 ? t / 2 : kRegisters - 1;
        const int first = t >= n ? (t - n + 1) / 2 : 0;
        int r = last;

        // From the last register back, so that each takes the output of the one before from the step before.
        if (2 * r == t)
            stepRegister<kLower> (s, 1 + r--, y, z1, z2);

        const bool upperOnly = 2 * first + n == t;

        for (; r > first || (r == first && ! upperOnly); --r)
            stepRegister<kBoth> (s, 1 + r, y, z1, z2);

        if (r == first && upperOnly)
            stepRegister<kUpper> (s, 1 + r, y, z1, z2);

        if (t >= kLastSection)
        {
            const int i = t - kLastSection;
            const __m128d pair = _mm256_extractf128_pd (y[1 + kOutputRegister], kOutputPair);
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (pair, _mm_set1_pd (gains[i])));
            left[i] = _mm_cvtss_f32 (out);

            if (right != nullptr)
                right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }
    }

    for (int r = 1; r <= kRegisters; ++r)
    {
        _mm256_storeu_pd (s.z1 + (r - 1) * kRegisterLanes, z1[r]);
        _mm256_storeu_pd (s.z2 + (r - 1) * kRegisterLanes, z2[r]);
    }

    _mm256_zeroupper();
}
} // namespace wide
