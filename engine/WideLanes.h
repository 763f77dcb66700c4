#pragma once

// Kernels on four doubles per register (AVX), compiled on their own with AVX enabled and called
// only where the processor has it (`widestLaneWidth`, asked outside the audio thread). Each lane
// does the same operations in the same order as the two-lane code; nothing here may be inlined
// into code that runs without AVX, so this header declares plain functions only.
namespace wide
{
// Sections stored lane by lane, as BiquadLanes keeps them.
struct SectionFields
{
    double* b0;
    double* b1;
    double* b2;
    double* a1;
    double* a2;
    double* z1;
    double* z2;
};

// The banks the kernels run: the band analyser's lanes and the honk lanes, whole registers at every width.
constexpr int kBandBankLanes = 24;
constexpr int kHonkBankLanes = 8;

// Longest run of samples the band kernels take at once.
constexpr int kMaxRunSamples = 16;

// The band analyser's groups (low, presence, all, air, body): bands first..last, summed from +0 in band order.
constexpr int kNumBandGroups = 5;
constexpr int kBandGroupFirst[kNumBandGroups] = { 2, 13, 0, 17, 2 };
constexpr int kBandGroupLast[kNumBandGroups] = { 7, 17, 20, 20, 10 };

// n samples x (at most kMaxRunSamples) through the band bank; each output squared is added to
// energy[lane], and sample by sample envelopes[g] += (group g's sum - envelopes[g]) * coefs[g] and
// sumSquares += x * x.
void runBandPasses (const SectionFields& s, const double* x, int n, double* energy, double* envelopes,
                    const double* coefs, double& sumSquares) noexcept;

// n samples x through the honk bank; each output squared is smoothed with coef into smoothed[lane]
// and added to frameSum[lane].
void runSmoothedBandPasses (const SectionFields& s, const double* x, int n, double coef,
                            double* smoothed, double* frameSum) noexcept;

// sums[q] = sum over j = 0..terms-1, in order, of f[j] * f[j + firstLag + q], for q = 0..31.
void sumLagProducts (const double* f, int firstLag, int terms, double* sums) noexcept;
constexpr int kLagsPerCall = 32;
} // namespace wide

