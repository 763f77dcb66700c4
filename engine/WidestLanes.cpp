/*
 * Binds the shared lane kernels to AVX-512. Avx512 gives them eight-double registers and an 8 x 8
 * transpose, and both band-pass entry points pass it in as their register type. They clear upper
 * register state before returning to code built without AVX.
 */
#include "WidestLanes.h"
#include "LaneKernels.h"

#include <immintrin.h>

namespace
{
// Eight doubles per register.
struct Avx512
{
    using Register = __m512d;
    // The band bank is three registers at this width and the honk bank one.
    static constexpr int lanes = 8;

    static Register load (const double* p) noexcept { return _mm512_loadu_pd (p); }
    static void store (double* p, Register v) noexcept { _mm512_storeu_pd (p, v); }
    static Register broadcast (double v) noexcept { return _mm512_set1_pd (v); }
    static Register zero() noexcept { return _mm512_setzero_pd(); }
    static Register add (Register a, Register b) noexcept { return _mm512_add_pd (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm512_sub_pd (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm512_mul_pd (a, b); }

    // An 8 x 8 block: rows of from, rowStride apart, become rows of to, columnStride apart. Pairs,
    // then pairs of pairs, then halves change places.
    static void transpose (const double* from, int rowStride, double* to, int columnStride) noexcept
    {
        __m512d t[8];

        VANDEL_UNROLL
        for (int k = 0; k < 8; k += 2)
        {
            // Rows k and k + 1 split into even columns (t[k]) and odd columns (t[k + 1]), each
            // held as row pairs: t[0] = (r0[0], r1[0], r0[2], r1[2], r0[4], ...).
            const __m512d a = load (from + k * rowStride), b = load (from + (k + 1) * rowStride);
            t[k] = _mm512_unpacklo_pd (a, b);
            t[k + 1] = _mm512_unpackhi_pd (a, b);
        }

        // u[0] holds columns 0 and 4 of rows 0..3, u[1] columns 2 and 6, u[2] 1 and 5, u[3] 3 and 7;
        // u[4..7] the same of rows 4..7.
        __m512d u[8];

        VANDEL_UNROLL
        for (int h = 0; h < 8; h += 4)
        {
            // 0x88 takes 128-bit chunks 0 and 2 of each source and 0xdd chunks 1 and 3, so columns
            // four apart travel together.
            u[h] = _mm512_shuffle_f64x2 (t[h], t[h + 2], 0x88);
            u[h + 1] = _mm512_shuffle_f64x2 (t[h], t[h + 2], 0xdd);
            u[h + 2] = _mm512_shuffle_f64x2 (t[h + 1], t[h + 3], 0x88);
            u[h + 3] = _mm512_shuffle_f64x2 (t[h + 1], t[h + 3], 0xdd);
        }

        // The column each u[k] holds in its lower half, following the order listed above.
        constexpr int firstColumn[4] = { 0, 2, 1, 3 };

        VANDEL_UNROLL
        for (int k = 0; k < 4; ++k)
        {
            // Chunks 0 and 2 of u[k] and u[k + 4] give rows 0..7 of column firstColumn[k], and
            // chunks 1 and 3 give the column four further on. For k = 0 these are columns 0 and 4.
            store (to + firstColumn[k] * columnStride, _mm512_shuffle_f64x2 (u[k], u[k + 4], 0x88));
            store (to + (firstColumn[k] + 4) * columnStride, _mm512_shuffle_f64x2 (u[k], u[k + 4], 0xdd));
        }
    }
};
} // namespace

namespace widest
{
void runBandPasses (const wide::SectionFields& s, const double* x, int n, double* energy, double* envelopes,
                    const double* coefs, double& sumSquares) noexcept
{
    lanes::runBandPasses<Avx512> (s, x, n, energy, envelopes, coefs, sumSquares);
    _mm256_zeroupper();
}

void runSmoothedBandPasses (const wide::SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept
{
    lanes::runSmoothedBandPasses<Avx512> (s, x, n, coef, smoothed, frameSum);
    _mm256_zeroupper();
}
} // namespace widest
