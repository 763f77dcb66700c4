/*
 * Atomics that the engine writes and the editor reads; since each member is loaded on its own, a
 * reader can see values from different updates side by side.
 */
#pragma once

#include <atomic>

// What the engine publishes for the editor; each member is read and written on its own.
struct DisplayValues
{
    std::atomic<float> staticGainDb[11] {};
    std::atomic<float> mudGainDb { 0.0f };
    std::atomic<float> honkGainDb { 0.0f };
    std::atomic<float> airGainDb { 0.0f };
    std::atomic<float> presenceGainDb { 0.0f };
    std::atomic<float> ringFreqHz[4] {};
    std::atomic<float> ringGainDb[4] {};
    std::atomic<float> mudHoldDb { 0.0f };
    std::atomic<float> honkHoldDb { 0.0f };
    std::atomic<float> airHoldDb { 0.0f };
    std::atomic<float> presenceHoldDb { 0.0f };
    std::atomic<int> mudBand { 5 };
    std::atomic<int> honkBand { 10 };
    std::atomic<float> learnedSeconds { 0.0f };
    std::atomic<bool> voiceHeard { false };
    std::atomic<float> inputLevel { 0.0f };
    // Holds 48 kHz until the engine stores its own rate.
    std::atomic<double> sampleRate { 48000.0 };

    DisplayValues() = default;
    // Deleted because a std::atomic cannot be copied anyway.
    DisplayValues (const DisplayValues&) = delete;
    DisplayValues& operator= (const DisplayValues&) = delete;
};
