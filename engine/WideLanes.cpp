/*
 * Binds the shared lane kernels to AVX. Avx gives them four-double registers, unaligned loads and
 * stores, and a 4 x 4 transpose. The two band-pass entry points pass Avx to lanes::runBandPasses
 * and lanes::runSmoothedBandPasses as their register type. sumLagProducts is written out directly,
 * keeping its 32 lag sums in eight accumulators of four lanes.
 */
#include "WideLanes.h"
#include "LaneKernels.h"

#include <immintrin.h>

namespace
{
// Four doubles per register.
struct Avx
{
    using Register = __m256d;
    // Both banks are whole registers at this width: kBandBankLanes is 6 registers and
    // kHonkBankLanes is 2.
    static constexpr int lanes = 4;

    static Register load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, Register v) noexcept { _mm256_storeu_pd (p, v); }
    static Register broadcast (double v) noexcept { return _mm256_set1_pd (v); }
    static Register zero() noexcept { return _mm256_setzero_pd(); }
    static Register add (Register a, Register b) noexcept { return _mm256_add_pd (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm256_sub_pd (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm256_mul_pd (a, b); }

    // A 4 x 4 block: rows of from, rowStride apart, become rows of to, columnStride apart.
    static void transpose (const double* from, int rowStride, double* to, int columnStride) noexcept
    {
        const __m256d r0 = load (from), r1 = load (from + rowStride);
        const __m256d r2 = load (from + 2 * rowStride), r3 = load (from + 3 * rowStride);
        // Rows 0 and 1 split into even columns, t0 = (r0[0], r1[0], r0[2], r1[2]), and odd columns
        // in t1; t2 and t3 do the same for rows 2 and 3.
        const __m256d t0 = _mm256_unpacklo_pd (r0, r1), t1 = _mm256_unpackhi_pd (r0, r1);
        const __m256d t2 = _mm256_unpacklo_pd (r2, r3), t3 = _mm256_unpackhi_pd (r2, r3);
        // 0x20 joins the low halves of its sources, giving columns 0 (from t0, t2) and 1 (from t1,
        // t3); 0x31 joins the high halves, giving columns 2 and 3.
        store (to, _mm256_permute2f128_pd (t0, t2, 0x20));
        store (to + columnStride, _mm256_permute2f128_pd (t1, t3, 0x20));
        store (to + 2 * columnStride, _mm256_permute2f128_pd (t0, t2, 0x31));
        store (to + 3 * columnStride, _mm256_permute2f128_pd (t1, t3, 0x31));
    }
};
} // namespace

namespace wide
{
void runBandPasses (const SectionFields& s, const double* x, int n, double* energy, double* envelopes,
                    const double* coefs, double& sumSquares) noexcept
{
    lanes::runBandPasses<Avx> (s, x, n, energy, envelopes, coefs, sumSquares);
    // Clears the upper register halves before returning to code built without AVX, avoiding the
    // transition stall from mixing the two.
    _mm256_zeroupper();
}

void runSmoothedBandPasses (const SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept
{
    lanes::runSmoothedBandPasses<Avx> (s, x, n, coef, smoothed, frameSum);
    _mm256_zeroupper();
}

void sumLagProducts (const double* f, int firstLag, int terms, double* sums) noexcept
{
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd(), acc3 = _mm256_setzero_pd();
    __m256d acc4 = _mm256_setzero_pd(), acc5 = _mm256_setzero_pd(), acc6 = _mm256_setzero_pd(), acc7 = _mm256_setzero_pd();

    // Each term broadcasts f[j] against the 32 values from f[j + firstLag] on, so lane l of
    // accumulator k gathers lag firstLag + 4k + l in j order. For example, with firstLag 10, j = 0
    // reads f[10..41]. f must hold terms + firstLag + 31 values.
    for (int j = 0; j < terms; ++j)
    {
        const __m256d a = _mm256_set1_pd (f[j]);
        const double* g = f + j + firstLag;
        acc0 = _mm256_add_pd (acc0, _mm256_mul_pd (a, _mm256_loadu_pd (g)));
        acc1 = _mm256_add_pd (acc1, _mm256_mul_pd (a, _mm256_loadu_pd (g + 4)));
        acc2 = _mm256_add_pd (acc2, _mm256_mul_pd (a, _mm256_loadu_pd (g + 8)));
        acc3 = _mm256_add_pd (acc3, _mm256_mul_pd (a, _mm256_loadu_pd (g + 12)));
        acc4 = _mm256_add_pd (acc4, _mm256_mul_pd (a, _mm256_loadu_pd (g + 16)));
        acc5 = _mm256_add_pd (acc5, _mm256_mul_pd (a, _mm256_loadu_pd (g + 20)));
        acc6 = _mm256_add_pd (acc6, _mm256_mul_pd (a, _mm256_loadu_pd (g + 24)));
        acc7 = _mm256_add_pd (acc7, _mm256_mul_pd (a, _mm256_loadu_pd (g + 28)));
    }

    // With zero terms every sum is stored as +0.
    _mm256_storeu_pd (sums, acc0);
    _mm256_storeu_pd (sums + 4, acc1);
    _mm256_storeu_pd (sums + 8, acc2);
    _mm256_storeu_pd (sums + 12, acc3);
    _mm256_storeu_pd (sums + 16, acc4);
    _mm256_storeu_pd (sums + 20, acc5);
    _mm256_storeu_pd (sums + 24, acc6);
    _mm256_storeu_pd (sums + 28, acc7);
    _mm256_zeroupper();
}
} // namespace wide
