#pragma once

#include "WideLanes.h"

namespace wide
{
// The correction chain lane by lane: lane 2k + c holds section k of channel c. The last slot is idle,
// with zero coefficients, so that whole registers of four or eight lanes hold the chain.
constexpr int kChainSlots = 20;
constexpr int kChainLanes = 2 * kChainSlots;

// n samples (n >= 1) of left and right through every section in order, each section one sample
// behind the one before, so that all of them work at once; the last section's output times gains[i]
// goes back into left and right. Without right, left runs in both lanes and only the first is kept.
void runChain (const SectionFields& s, float* left, float* right, const double* gains, int n) noexcept;
} // namespace wide
