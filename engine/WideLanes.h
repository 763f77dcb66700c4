#pragma once

// Kernels on four doubles per register (AVX), compiled on their own with AVX enabled and called
// only where the processor has it (`widestLaneWidth`, asked outside the audio thread). Each lane
// does the same operations in the same order as the two-lane code; nothing here may be inlined
// into code that runs without AVX, so this header declares plain functions only.
namespace wide
{
constexpr int kWideLanes = 4;

// Sections stored lane by lane, as BiquadLanes keeps them; numLanes is a multiple of kWideLanes.
struct SectionFields
{
    double* b0;
    double* b1;
    double* b2;
    double* a1;
    double* a2;
    double* z1;
    double* z2;
    int numLanes;
};

// n samples x through every lane; power[i * numLanes + lane] = output squared, added to energy[lane].
void runBandPasses (const SectionFields& s, const double* x, int n, double* power, double* energy) noexcept;

// n samples x through every lane; each output squared is smoothed with coef into smoothed[lane]
// and added to frameSum[lane].
void runSmoothedBandPasses (const SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept;

// sums[q] = sum over j = 0..terms-1, in order, of f[j] * f[j + firstLag + q], for q = 0..31.
void sumLagProducts (const double* f, int firstLag, int terms, double* sums) noexcept;
constexpr int kLagsPerCall = 32;
} // namespace wide

