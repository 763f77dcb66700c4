#include <gtest/gtest.h>

#include "RealtimeScope.h"
#include "VandelProcessor.h"

#include <cstdlib>
#include <type_traits>

#if VANDEL_RTSAN
namespace
{
// A host whose position call allocates, as no host on the audio thread should.
struct AllocatingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        void* volatile p = std::malloc (64);
        std::free (p);
        return PositionInfo {};
    }
};
} // namespace

// Proves that the sanitizer really watches the audio path in this build.
TEST (RealtimeGuard, AllocationInsideTheAudioPathIsReported)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            RealtimeScope realtime;
            void* volatile p = std::malloc (64);
            std::free (p);
        },
        "RealtimeSanitizer");
}

// Both block entries run in the watched context, so a session that passes here allocated nothing.
TEST (RealtimeGuard, BothBlockEntriesAreWatched)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "processBlockBypassed" : "processBlock");
        EXPECT_DEATH (
            {
                VandelProcessor p;
                p.prepareToPlay (48000.0, 64);
                AllocatingPlayHead head;
                p.setPlayHead (&head);
                juce::AudioBuffer<float> block (2, 64);
                block.clear();
                juce::MidiBuffer midi;

                if (bypassed)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);
            },
            "RealtimeSanitizer");
    }
}
#else
// Outside the sanitizer the scope costs the audio path nothing.
static_assert (std::is_empty_v<RealtimeScope> && std::is_trivially_destructible_v<RealtimeScope>);
#endif
