#include "LaneWidth.h"

#include <juce_core/juce_core.h>

#if JUCE_MSVC
 #include <intrin.h>
#endif

namespace
{
// Linux and macOS list a feature only where the system saves its registers; Windows' list is the
// processor's own, so ask the system which register state it saves.
bool systemSavesState (unsigned long long mask)
{
   #if JUCE_MSVC
    int info[4] {};
    __cpuid (info, 1);

    if ((info[2] & (1 << 27)) == 0)
        return false;

    return (_xgetbv (0) & mask) == mask;
   #else
    juce::ignoreUnused (mask);
    return true;
   #endif
}

LaneWidth findWidest()
{
    constexpr unsigned long long avxState = 0x6;    // SSE and AVX registers
    constexpr unsigned long long avx512State = 0xe6; // and the mask and upper ZMM registers

    if (juce::SystemStats::hasAVX512F() && systemSavesState (avx512State))
        return LaneWidth::eight;

    if (juce::SystemStats::hasAVX() && systemSavesState (avxState))
        return LaneWidth::four;

    return LaneWidth::two;
}
} // namespace

LaneWidth widestLaneWidth()
{
    static const LaneWidth widest = findWidest();
    return widest;
}
