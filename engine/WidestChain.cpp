#include "WidestChain.h"

#include <immintrin.h>

namespace
{
constexpr int kRegisterLanes = 8;
constexpr int kRegisters = wide::kChainLanes / kRegisterLanes;
constexpr int kLastSection = wide::kChainSlots - 2;
constexpr int kOutputRegister = 2 * kLastSection / kRegisterLanes;
constexpr int kOutputLane = 2 * kLastSection % kRegisterLanes;
static_assert (wide::kChainLanes % kRegisterLanes == 0 && kOutputRegister == kRegisters - 1);

// Lanes 0 .. count - 1 of the whole chain.
inline unsigned long long lanesBelow (int count) noexcept
{
    if (count <= 0)
        return 0;

    return count >= 64 ? ~0ull : (1ull << count) - 1;
}

// Registers r down to 0 one step on, each section taking the output the section before it gave one
// step earlier: lanes 6 and 7 of the register below (of the input for register 0) into lanes 0 and 1,
// lanes 0 to 5 of its own into lanes 2 to 7. Only the lanes in valid keep their new state.
template <int r>
inline void stepRegisters (const wide::SectionFields& s, unsigned long long valid, __m512d in,
                           __m512d* y, __m512d* z1, __m512d* z2) noexcept
{
    constexpr int o = r * kRegisterLanes;
    __m512d below = in;

    if constexpr (r > 0)
        below = y[r - 1];

    const __m512d x = _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (y[r]), _mm512_castpd_si512 (below), 6));
    const auto keep = (__mmask8) (valid >> o);
    const __m512d yr = _mm512_add_pd (_mm512_mul_pd (_mm512_loadu_pd (s.b0 + o), x), z1[r]);
    z1[r] = _mm512_mask_add_pd (z1[r], keep,
                                _mm512_sub_pd (_mm512_mul_pd (_mm512_loadu_pd (s.b1 + o), x),
                                               _mm512_mul_pd (_mm512_loadu_pd (s.a1 + o), yr)),
                                z2[r]);
    z2[r] = _mm512_mask_sub_pd (z2[r], keep, _mm512_mul_pd (_mm512_loadu_pd (s.b2 + o), x),
                                _mm512_mul_pd (_mm512_loadu_pd (s.a2 + o), yr));
    y[r] = yr;

    if constexpr (r > 0)
        stepRegisters<r - 1> (s, valid, in, y, z1, z2);
}

// The state of registers r down to 0 from the lanes, or back into them.
template <int r>
inline void loadState (const wide::SectionFields& s, __m512d* y, __m512d* z1, __m512d* z2) noexcept
{
    y[r] = _mm512_setzero_pd();
    z1[r] = _mm512_loadu_pd (s.z1 + r * kRegisterLanes);
    z2[r] = _mm512_loadu_pd (s.z2 + r * kRegisterLanes);

    if constexpr (r > 0)
        loadState<r - 1> (s, y, z1, z2);
}

template <int r>
inline void storeState (const wide::SectionFields& s, const __m512d* z1, const __m512d* z2) noexcept
{
    _mm512_storeu_pd (s.z1 + r * kRegisterLanes, z1[r]);
    _mm512_storeu_pd (s.z2 + r * kRegisterLanes, z2[r]);

    if constexpr (r > 0)
        storeState<r - 1> (s, z1, z2);
}
} // namespace

namespace widest
{
void runChain (const wide::SectionFields& s, float* left, float* right, const double* gains, int n) noexcept
{
    const float* second = right != nullptr ? right : left;
    __m512d y[kRegisters], z1[kRegisters], z2[kRegisters];

    loadState<kRegisters - 1> (s, y, z1, z2);

    // At step t section k works on sample t - k; only the sections that have a sample keep their state.
    for (int t = 0; t < n + kLastSection; ++t)
    {
        const unsigned long long valid = lanesBelow (2 * t + 2) & ~lanesBelow (2 * (t - n) + 2);
        const __m512d in = t < n ? _mm512_set_pd ((double) second[t], (double) left[t], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
                                 : _mm512_setzero_pd();
        stepRegisters<kRegisters - 1> (s, valid, in, y, z1, z2);

        if (t >= kLastSection)
        {
            const int i = t - kLastSection;
            const __m256d half = _mm512_extractf64x4_pd (y[kOutputRegister], kOutputLane / 4);
            const __m128d pair = _mm256_extractf128_pd (half, (kOutputLane % 4) / 2);
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (pair, _mm_set1_pd (gains[i])));
            left[i] = _mm_cvtss_f32 (out);

            if (right != nullptr)
                right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }
    }

    storeState<kRegisters - 1> (s, z1, z2);

    _mm256_zeroupper();
}
} // namespace widest
