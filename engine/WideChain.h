#pragma once

#include "WidestChain.h"

// The chain on four doubles per register (AVX), two sections of both channels in each; compiled on its
// own with AVX enabled and called only where the processor has it.
namespace wide
{
// The chain's sections lane by lane (as widest::kChainLanes), in two groups of ten with each section one
// sample behind the one before: sixteen registers hold one group's state. n samples (1 to 16) of left
// and right (left in both lanes without right) through every section in order; each output times
// gains[i] back into left and right.
void runChainGroups (const SectionFields& s, float* left, float* right, const double* gains, int n) noexcept;
} // namespace wide
