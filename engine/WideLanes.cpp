#include "WideLanes.h"

#include <immintrin.h>

namespace
{
// Biquad::process on four lanes: y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y.
inline __m256d processLanes (const wide::SectionFields& s, int o, __m256d x) noexcept
{
    const __m256d y = _mm256_add_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b0 + o), x), _mm256_loadu_pd (s.z1 + o));
    const __m256d z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b1 + o), x),
                                                     _mm256_mul_pd (_mm256_loadu_pd (s.a1 + o), y)),
                                      _mm256_loadu_pd (s.z2 + o));
    const __m256d z2 = _mm256_sub_pd (_mm256_mul_pd (_mm256_loadu_pd (s.b2 + o), x),
                                      _mm256_mul_pd (_mm256_loadu_pd (s.a2 + o), y));
    _mm256_storeu_pd (s.z1 + o, z1);
    _mm256_storeu_pd (s.z2 + o, z2);
    return y;
}
} // namespace

namespace wide
{
void runBandPasses (const SectionFields& s, const double* x, int n, double* power, double* energy) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const __m256d in = _mm256_set1_pd (x[i]);
        double* p = power + i * s.numLanes;

        for (int o = 0; o < s.numLanes; o += kWideLanes)
        {
            const __m256d y = processLanes (s, o, in);
            const __m256d q = _mm256_mul_pd (y, y);
            _mm256_storeu_pd (p + o, q);
            _mm256_storeu_pd (energy + o, _mm256_add_pd (_mm256_loadu_pd (energy + o), q));
        }
    }

    _mm256_zeroupper();
}

void runSmoothedBandPasses (const SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept
{
    const __m256d c = _mm256_set1_pd (coef);

    for (int i = 0; i < n; ++i)
    {
        const __m256d in = _mm256_set1_pd (x[i]);

        for (int o = 0; o < s.numLanes; o += kWideLanes)
        {
            const __m256d y = processLanes (s, o, in);
            const __m256d q = _mm256_mul_pd (y, y);
            const __m256d m = _mm256_loadu_pd (smoothed + o);
            _mm256_storeu_pd (smoothed + o, _mm256_add_pd (m, _mm256_mul_pd (_mm256_sub_pd (q, m), c)));
            _mm256_storeu_pd (frameSum + o, _mm256_add_pd (_mm256_loadu_pd (frameSum + o), q));
        }
    }

    _mm256_zeroupper();
}

void sumLagProducts (const double* f, int firstLag, int terms, double* sums) noexcept
{
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd(), acc3 = _mm256_setzero_pd();
    __m256d acc4 = _mm256_setzero_pd(), acc5 = _mm256_setzero_pd(), acc6 = _mm256_setzero_pd(), acc7 = _mm256_setzero_pd();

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
