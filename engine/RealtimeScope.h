#pragma once

// Marks the audio path for RealtimeSanitizer builds; empty everywhere else.
#if VANDEL_RTSAN
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

struct RealtimeScope
{
    RealtimeScope() noexcept { __rtsan_realtime_enter(); }
    ~RealtimeScope() { __rtsan_realtime_exit(); }
    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;
};
#else
struct RealtimeScope
{
    RealtimeScope() noexcept {}
};
#endif
