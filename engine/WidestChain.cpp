#include "WidestChain.h"

#include <immintrin.h>

namespace
{
constexpr int kRegisterLanes = 8;
constexpr int kSectionsPerRegister = kRegisterLanes / 2;
constexpr int kRegisters = widest::kChainLanes / kRegisterLanes;
constexpr int kLastSection = widest::kChainSlots - 2;
constexpr int kOutputRegister = 2 * kLastSection / kRegisterLanes;
constexpr int kOutputLane = 2 * kLastSection % kRegisterLanes;
static_assert (widest::kChainLanes % kRegisterLanes == 0 && kOutputRegister == kRegisters - 1);

// Lanes 0 .. count - 1 of the whole chain.
inline unsigned long long lanesBelow (int count) noexcept
{
    if (count <= 0)
        return 0;

    return count >= 64 ? ~0ull : (1ull << count) - 1;
}

inline void copyCoefficients (widest::ChainCoefficients& to, const double* b0, const double* b1, const double* b2,
                              const double* a1, const double* a2) noexcept
{
    for (int o = 0; o < widest::kChainLanes; o += kRegisterLanes)
    {
        _mm512_store_pd (to.b0 + o, _mm512_loadu_pd (b0 + o));
        _mm512_store_pd (to.b1 + o, _mm512_loadu_pd (b1 + o));
        _mm512_store_pd (to.b2 + o, _mm512_loadu_pd (b2 + o));
        _mm512_store_pd (to.a1 + o, _mm512_loadu_pd (a1 + o));
        _mm512_store_pd (to.a2 + o, _mm512_loadu_pd (a2 + o));
    }
}

// Section k's lanes of the design into the running coefficients.
inline void takeUp (widest::ChainCoefficients& running, const widest::ChainCoefficients& design, int k) noexcept
{
    const int o = k / kSectionsPerRegister * kRegisterLanes;
    const auto lanes = (__mmask8) (3 << (2 * (k % kSectionsPerRegister)));
    _mm512_store_pd (running.b0 + o, _mm512_mask_load_pd (_mm512_load_pd (running.b0 + o), lanes, design.b0 + o));
    _mm512_store_pd (running.b1 + o, _mm512_mask_load_pd (_mm512_load_pd (running.b1 + o), lanes, design.b1 + o));
    _mm512_store_pd (running.b2 + o, _mm512_mask_load_pd (_mm512_load_pd (running.b2 + o), lanes, design.b2 + o));
    _mm512_store_pd (running.a1 + o, _mm512_mask_load_pd (_mm512_load_pd (running.a1 + o), lanes, design.a1 + o));
    _mm512_store_pd (running.a2 + o, _mm512_mask_load_pd (_mm512_load_pd (running.a2 + o), lanes, design.a2 + o));
}

// Registers r down to 0 one step on, each section taking the output the section before it gave one
// step earlier: lanes 6 and 7 of the register below (of the input for register 0) into lanes 0 and 1,
// lanes 0 to 5 of its own into lanes 2 to 7. Only the lanes in valid keep their new state, and a
// register with none of them is left as it is.
template <int r>
inline void stepRegisters (const widest::ChainCoefficients& c, unsigned long long valid, __m512d in,
                           __m512d* y, __m512d* z1, __m512d* z2) noexcept
{
    constexpr int o = r * kRegisterLanes;
    const auto keep = (__mmask8) (valid >> o);

    if (keep != 0)
    {
        __m512d below = in;

        if constexpr (r > 0)
            below = y[r - 1];

        const __m512d x = _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (y[r]), _mm512_castpd_si512 (below), 6));
        const __m512d yr = _mm512_add_pd (_mm512_mul_pd (_mm512_load_pd (c.b0 + o), x), z1[r]);
        z1[r] = _mm512_mask_add_pd (z1[r], keep,
                                    _mm512_sub_pd (_mm512_mul_pd (_mm512_load_pd (c.b1 + o), x),
                                                   _mm512_mul_pd (_mm512_load_pd (c.a1 + o), yr)),
                                    z2[r]);
        z2[r] = _mm512_mask_sub_pd (z2[r], keep, _mm512_mul_pd (_mm512_load_pd (c.b2 + o), x),
                                    _mm512_mul_pd (_mm512_load_pd (c.a2 + o), yr));
        y[r] = yr;
    }

    if constexpr (r > 0)
        stepRegisters<r - 1> (c, valid, in, y, z1, z2);
}

// The running state of registers r down to 0, or back into memory.
template <int r>
inline void loadState (const widest::ChainPipeline& p, const wide::SectionFields& s, __m512d* y, __m512d* z1, __m512d* z2) noexcept
{
    y[r] = _mm512_load_pd (p.y + r * kRegisterLanes);
    z1[r] = _mm512_loadu_pd (s.z1 + r * kRegisterLanes);
    z2[r] = _mm512_loadu_pd (s.z2 + r * kRegisterLanes);

    if constexpr (r > 0)
        loadState<r - 1> (p, s, y, z1, z2);
}

template <int r>
inline void storeState (widest::ChainPipeline& p, const wide::SectionFields& s, const __m512d* y, const __m512d* z1,
                        const __m512d* z2) noexcept
{
    _mm512_store_pd (p.y + r * kRegisterLanes, y[r]);
    _mm512_storeu_pd (s.z1 + r * kRegisterLanes, z1[r]);
    _mm512_storeu_pd (s.z2 + r * kRegisterLanes, z2[r]);

    if constexpr (r > 0)
        storeState<r - 1> (p, s, y, z1, z2);
}
} // namespace

namespace widest
{
void startChain (ChainPipeline& p, const wide::SectionFields& s, int blockSize) noexcept
{
    copyCoefficients (p.running, s.b0, s.b1, s.b2, s.a1, s.a2);

    for (int o = 0; o < widest::kChainLanes; o += kRegisterLanes)
        _mm512_store_pd (p.y + o, _mm512_setzero_pd());

    p.firstDesign = 0;
    p.numDesigns = 0;
    p.step = 0;
    p.blockSize = blockSize;
    _mm256_zeroupper();
}

void redesignChain (ChainPipeline& p, const wide::SectionFields& s) noexcept
{
    // A design is done kChainSlots steps after its start, so the ring never holds more than it has room for.
    const int d = (p.firstDesign + p.numDesigns) % kChainDesigns;
    copyCoefficients (p.designs[d], s.b0, s.b1, s.b2, s.a1, s.a2);
    p.designStart[d] = p.step;
    p.numDesigns = p.numDesigns < kChainDesigns ? p.numDesigns + 1 : kChainDesigns;
    _mm256_zeroupper();
}

void runChainSteps (ChainPipeline& p, const wide::SectionFields& s, float* left, float* right, const double* gains,
                    int to) noexcept
{
    const float* second = right != nullptr ? right : left;
    const int n = p.blockSize;
    __m512d y[kRegisters], z1[kRegisters], z2[kRegisters];
    loadState<kRegisters - 1> (p, s, y, z1, z2);

    for (int t = p.step; t < to; ++t)
    {
        for (int i = 0; i < p.numDesigns; ++i)
        {
            const int d = (p.firstDesign + i) % kChainDesigns;
            takeUp (p.running, p.designs[d], t - p.designStart[d]);
        }

        if (p.numDesigns > 0 && t - p.designStart[p.firstDesign] == widest::kChainSlots - 1)
        {
            p.firstDesign = (p.firstDesign + 1) % kChainDesigns;
            --p.numDesigns;
        }

        // Section k works on sample t - k; only the sections that have a sample keep their state.
        const unsigned long long valid = lanesBelow (2 * t + 2) & ~lanesBelow (2 * (t - n) + 2);
        const __m512d in = t < n ? _mm512_set_pd ((double) second[t], (double) left[t], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
                                 : _mm512_setzero_pd();
        stepRegisters<kRegisters - 1> (p.running, valid, in, y, z1, z2);

        if (t >= kLastSection)
        {
            const int i = t - kLastSection;
            const __m256d half = _mm512_extractf64x4_pd (y[kOutputRegister], kOutputLane / 4);
            const __m128d pair = _mm256_extractf128_pd (half, (kOutputLane % 4) / 2);
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (pair, _mm_set1_pd (*gains++)));
            left[i] = _mm_cvtss_f32 (out);

            if (right != nullptr)
                right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }
    }

    storeState<kRegisters - 1> (p, s, y, z1, z2);
    p.step = to;
    _mm256_zeroupper();
}
} // namespace widest
