#pragma once

#include "WideLanes.h"

// The band kernels on eight doubles per register (AVX-512), compiled on their own with AVX-512
// enabled and called only where the processor has it. They do what the kernels of the same names
// in `wide` do, lane for lane; this header declares plain functions only.
namespace widest
{
void runBandPasses (const wide::SectionFields& s, const double* x, int n, double* energy, double* envelopes,
                    const double* coefs, double& sumSquares) noexcept;

void runSmoothedBandPasses (const wide::SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept;
} // namespace widest
