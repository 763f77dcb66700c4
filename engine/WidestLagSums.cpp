#include "WidestLagSums.h"

#include <immintrin.h>

namespace
{
// The window kShiftedCopies times over, copy c starting at f[c] and zero beyond the window, so that
// the eight values from any f[p] on sit at an aligned place: copy (p % 8), from p - p % 8.
void spreadShifted (const double* f, int length, double* copies, int stride) noexcept
{
    for (int c = 0; c < widest::kShiftedCopies; ++c)
    {
        double* copy = copies + c * stride;

        for (int i = 0; i < stride; i += 8)
        {
            const int available = length - c - i;
            const __mmask8 mask = available >= 8 ? (__mmask8) 0xff
                                : available <= 0 ? (__mmask8) 0
                                : (__mmask8) ((1u << available) - 1u);
            _mm512_storeu_pd (copy + i, _mm512_maskz_loadu_pd (mask, f + c + i));
        }
    }
}
} // namespace

namespace widest
{
void sumLagProducts (const double* f, int length, int firstLag, int numLags, double* scratch, double* sums) noexcept
{
    // A pass reads up to 63 values past the window's end, where the copies hold zeros: a later lag's
    // extra products are zeros, and adding a zero leaves a sum as it was (a sum that starts at +0 is
    // never -0).
    const int stride = (length + kLagsPerPass + 7) & ~7;
    spreadShifted (f, length, scratch, stride);

    for (int t0 = firstLag; t0 < firstLag + numLags; t0 += kLagsPerPass)
    {
        __m512d acc0 = _mm512_setzero_pd(), acc1 = _mm512_setzero_pd(), acc2 = _mm512_setzero_pd(), acc3 = _mm512_setzero_pd();
        __m512d acc4 = _mm512_setzero_pd(), acc5 = _mm512_setzero_pd(), acc6 = _mm512_setzero_pd(), acc7 = _mm512_setzero_pd();
        const int terms = length - t0;

        for (int j = 0; j < terms; ++j)
        {
            const __m512d a = _mm512_set1_pd (f[j]);
            const int p = j + t0;
            const double* g = scratch + (p & 7) * stride + (p & ~7);
            acc0 = _mm512_add_pd (acc0, _mm512_mul_pd (a, _mm512_loadu_pd (g)));
            acc1 = _mm512_add_pd (acc1, _mm512_mul_pd (a, _mm512_loadu_pd (g + 8)));
            acc2 = _mm512_add_pd (acc2, _mm512_mul_pd (a, _mm512_loadu_pd (g + 16)));
            acc3 = _mm512_add_pd (acc3, _mm512_mul_pd (a, _mm512_loadu_pd (g + 24)));
            acc4 = _mm512_add_pd (acc4, _mm512_mul_pd (a, _mm512_loadu_pd (g + 32)));
            acc5 = _mm512_add_pd (acc5, _mm512_mul_pd (a, _mm512_loadu_pd (g + 40)));
            acc6 = _mm512_add_pd (acc6, _mm512_mul_pd (a, _mm512_loadu_pd (g + 48)));
            acc7 = _mm512_add_pd (acc7, _mm512_mul_pd (a, _mm512_loadu_pd (g + 56)));
        }

        double* out = sums + (t0 - firstLag);
        _mm512_storeu_pd (out, acc0);
        _mm512_storeu_pd (out + 8, acc1);
        _mm512_storeu_pd (out + 16, acc2);
        _mm512_storeu_pd (out + 24, acc3);
        _mm512_storeu_pd (out + 32, acc4);
        _mm512_storeu_pd (out + 40, acc5);
        _mm512_storeu_pd (out + 48, acc6);
        _mm512_storeu_pd (out + 56, acc7);
    }

    _mm256_zeroupper();
}
} // namespace widest
