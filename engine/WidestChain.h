#pragma once

#include "WideLanes.h"

// The chain on eight doubles per register (AVX-512), four sections of both channels in each; compiled
// on its own with AVX-512 enabled and called only where the processor has it. Section k takes sample i
// at step i + k, and the steps go on across the control ticks of a block: a redesign passes down the
// chain one section a step behind the samples, so only the block's end waits for the last sections.
namespace widest
{
// The correction chain lane by lane: lane 2k + c holds section k of channel c. The last slot is idle,
// with zero coefficients, so that whole registers hold the chain.
constexpr int kChainSlots = 20;
constexpr int kChainLanes = 2 * kChainSlots;

// Redesigns that can be on their way down the chain at once (a tick every 16 samples, the first one
// possibly right after the block's start).
constexpr int kChainDesigns = 4;

struct ChainCoefficients
{
    alignas (64) double b0[kChainLanes];
    alignas (64) double b1[kChainLanes];
    alignas (64) double b2[kChainLanes];
    alignas (64) double a1[kChainLanes];
    alignas (64) double a2[kChainLanes];
};

struct ChainPipeline
{
    alignas (64) double y[kChainLanes];
    ChainCoefficients running;
    ChainCoefficients designs[kChainDesigns];
    int designStart[kChainDesigns];
    int firstDesign;
    int numDesigns;
    int step;
    int blockSize;
};

// A block of blockSize samples begins: every section runs the coefficients in s, with the state in s.
void startChain (ChainPipeline& p, const wide::SectionFields& s, int blockSize) noexcept;

// From the next step on, the coefficients now in s: section k takes them up k steps later.
void redesignChain (ChainPipeline& p, const wide::SectionFields& s) noexcept;

// The steps up to (not including) `to`: section 0 takes samples of left and right (left in both lanes
// without right) while the block has them; each output of the last section, times the next of gains,
// goes back into left and right. The state stays in s.
void runChainSteps (ChainPipeline& p, const wide::SectionFields& s, float* left, float* right, const double* gains,
                    int to) noexcept;
} // namespace widest
