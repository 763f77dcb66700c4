#include <gtest/gtest.h>

#include "RealtimeScope.h"

#include <cstdlib>

#if VANDEL_RTSAN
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
#else
TEST (RealtimeGuard, ScopeIsEmptyOutsideTheSanitizer)
{
    {
        RealtimeScope realtime;
        void* volatile p = std::malloc (64);
        std::free (p);
    }
    SUCCEED();
}
#endif
