#pragma once

#include "WideChain.h"

// The chain on eight doubles per register (AVX-512), four sections of both channels in each; compiled
// on its own with AVX-512 enabled and called only where the processor has it.
namespace widest
{
// wide::runChain on eight lanes, with the same output.
void runChain (const wide::SectionFields& s, float* left, float* right, const double* gains, int n) noexcept;
} // namespace widest
