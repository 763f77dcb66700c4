#include "WideChain.h"

#include <immintrin.h>

namespace
{
constexpr int kRegisterLanes = 4;
constexpr int kGroupRegisters = 5;
constexpr int kGroupSections = 2 * kGroupRegisters;
constexpr int kMaxRun = 16;
constexpr int kLastSection = widest::kChainSlots - 2;
static_assert (widest::kChainSlots == 2 * kGroupSections);

// Registers r down to 0 of a group one step on: the lower section of each takes the upper output of the
// register below (of the group's input for register 0) from the step before, the upper section the lower
// output of its own. Register r has work from step 2r to 2r + n, only its lower section at the first
// of them and only its upper one at the last.
template <int r>
inline void stepGroup (const double* const* c, int o, int t, int n, __m256d in, __m256d* y, __m256d* z1,
                       __m256d* z2) noexcept
{
    if (t >= 2 * r && t <= 2 * r + n)
    {
        const int lane = o + r * kRegisterLanes;
        __m256d below = in;

        if constexpr (r > 0)
            below = y[r - 1];

        const __m256d x = _mm256_permute2f128_pd (y[r], below, 0x03);
        const __m256d yr = _mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (c[0] + lane), x), z1[r]);
        const __m256d nextZ1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (c[1] + lane), x),
                                                             _mm256_mul_pd (_mm256_loadu_pd (c[3] + lane), yr)),
                                              z2[r]);
        const __m256d nextZ2 = _mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (c[2] + lane), x),
                                              _mm256_mul_pd (_mm256_loadu_pd (c[4] + lane), yr));
        y[r] = yr;

        if (t == 2 * r)
        {
            z1[r] = _mm256_blend_pd (z1[r], nextZ1, 0x3);
            z2[r] = _mm256_blend_pd (z2[r], nextZ2, 0x3);
        }
        else if (t == 2 * r + n)
        {
            z1[r] = _mm256_blend_pd (z1[r], nextZ1, 0xc);
            z2[r] = _mm256_blend_pd (z2[r], nextZ2, 0xc);
        }
        else
        {
            z1[r] = nextZ1;
            z2[r] = nextZ2;
        }
    }

    if constexpr (r > 0)
        stepGroup<r - 1> (c, o, t, n, in, y, z1, z2);
}

template <int r>
inline void loadGroup (const wide::SectionFields& s, int o, __m256d* y, __m256d* z1, __m256d* z2) noexcept
{
    y[r] = _mm256_setzero_pd();
    z1[r] = _mm256_loadu_pd (s.z1 + o + r * kRegisterLanes);
    z2[r] = _mm256_loadu_pd (s.z2 + o + r * kRegisterLanes);

    if constexpr (r > 0)
        loadGroup<r - 1> (s, o, y, z1, z2);
}

template <int r>
inline void storeGroup (const wide::SectionFields& s, int o, const __m256d* z1, const __m256d* z2) noexcept
{
    _mm256_storeu_pd (s.z1 + o + r * kRegisterLanes, z1[r]);
    _mm256_storeu_pd (s.z2 + o + r * kRegisterLanes, z2[r]);

    if constexpr (r > 0)
        storeGroup<r - 1> (s, o, z1, z2);
}

// The group's sections from `first` on through the samples in v, the output of its section `out`
// back into v.
template <int first, int out>
void runGroup (const wide::SectionFields& s, __m128d* v, int n) noexcept
{
    const double* const c[] = { s.b0, s.b1, s.b2, s.a1, s.a2 };
    constexpr int o = 2 * first;
    __m256d y[kGroupRegisters], z1[kGroupRegisters], z2[kGroupRegisters];
    loadGroup<kGroupRegisters - 1> (s, o, y, z1, z2);

    for (int t = 0; t < n + out; ++t)
    {
        const __m256d in = _mm256_insertf128_pd (_mm256_setzero_pd(), t < n ? v[t] : _mm_setzero_pd(), 1);
        stepGroup<kGroupRegisters - 1> (c, o, t, n, in, y, z1, z2);

        if (t >= out)
            v[t - out] = _mm256_extractf128_pd (y[out / 2], out % 2);
    }

    storeGroup<kGroupRegisters - 1> (s, o, z1, z2);
}
} // namespace

namespace wide
{
void runChainGroups (const SectionFields& s, float* left, float* right, const double* gains, int n) noexcept
{
    const float* second = right != nullptr ? right : left;
    __m128d v[kMaxRun];

    for (int i = 0; i < n; ++i)
        v[i] = _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, second[i], left[i]));

    runGroup<0, kGroupSections - 1> (s, v, n);
    runGroup<kGroupSections, kLastSection - kGroupSections> (s, v, n);

    for (int i = 0; i < n; ++i)
    {
        const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (v[i], _mm_set1_pd (gains[i])));
        left[i] = _mm_cvtss_f32 (out);

        if (right != nullptr)
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    }

    _mm256_zeroupper();
}
} // namespace wide
