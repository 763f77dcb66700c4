#pragma once

// How many doubles the kernels put in one register: two (SSE2) on every x86-64 processor, four where
// the processor has AVX, eight where it has AVX-512. Every width gives the very same output.
enum class LaneWidth
{
    two = 2,
    four = 4,
    eight = 8
};

// The widest this processor and its operating system run. JUCE reads the processor's features on
// first use, so the first call comes from a prepare, never from the audio thread.
LaneWidth widestLaneWidth();
