#pragma once

// The pitch detector's lag sums on eight doubles per register (AVX-512), compiled on their own with
// AVX-512 enabled and called only where the processor has it (`widestLaneWidth`, asked outside the
// audio thread). Each lag sums in the same order as the narrower code; nothing here may be inlined
// into code that runs without AVX-512, so this header declares plain functions and constants only.
namespace widest
{
constexpr int kLagsPerPass = 64;
constexpr int kShiftedCopies = 8;
constexpr int kShiftedPadding = 72;

// For q = 0..numLags-1: sums[q] = sum over j = 0..length-1-(firstLag+q), in order, of
// f[j] * f[j + firstLag + q], with firstLag + numLags <= length. scratch: 64-byte aligned room for
// kShiftedCopies * (length + kShiftedPadding) doubles; sums: room for numLags rounded up to kLagsPerPass.
void sumLagProducts (const double* f, int length, int firstLag, int numLags, double* scratch, double* sums) noexcept;
} // namespace widest
