#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vandel::test
{
// A vocal-tract resonance, rendered as a peaking section on the glottal source.
struct Formant
{
    double freqHz = 500.0;
    double bandwidthHz = 100.0;
    double gainDb = 12.0;
};

// Everything that shapes a synthetic sung take. The same settings always render the same samples.
struct VoiceSettings
{
    double sampleRate = 48000.0;
    double seconds = 12.0;
    double levelDbfs = -18.0;          // RMS over the sung phrases

    // Melody: the notes are sung in turn, one every noteSeconds, and repeat.
    std::vector<double> notesHz { 196.0, 220.0, 246.94, 261.63, 293.66, 329.63, 293.66, 246.94 };
    double noteSeconds = 0.5;
    double glideSeconds = 0.04;        // pitch glide into each note after the first of a phrase

    // Phrases of singing separated by pauses; the take starts with a short silence.
    double leadInSeconds = 0.25;
    double phraseSeconds = 3.5;
    double pauseSeconds = 1.0;
    double attackSeconds = 0.05;
    double releaseSeconds = 0.1;

    double vibratoRateHz = 5.5;
    double vibratoCents = 35.0;        // peak deviation
    double jitter = 0.002;             // relative random change of each glottal period
    double shimmer = 0.02;             // relative random change of each pulse's amplitude

    // Rosenberg pulse: open for openQuotient of the period, the last closingShare of it closing.
    double openQuotient = 0.5;
    double closingShare = 0.3;
    double aspirationDb = -32.0;       // pulse-synchronous noise in the source, relative to the pulses

    std::vector<Formant> formants;

    // Breath noise in the pauses, high-passed white noise; off below -120 dBFS.
    double breathDbfs = -200.0;
    double breathHighpassHz = 600.0;

    // Sibilants: high-passed noise bursts right before each phrase and, by chance, at note changes.
    bool sibilants = false;
    double sibilantDb = -6.0;          // burst RMS relative to levelDbfs
    double sibilantSeconds = 0.09;
    double sibilantHighpassHz = 4500.0;
    double sibilantChance = 0.3;

    // A narrow peaking boost over everything (voice, breath, sibilants): a ringing room or mic.
    double resonanceHz = 0.0;          // 0 = none
    double resonanceDb = 9.0;
    double resonanceQ = 12.0;

    uint32_t seed = 1;
};

struct Span
{
    double start = 0.0, end = 0.0;     // seconds
};

// A balanced voice: vowel formants near 700, 1200, 2600 and 3400 Hz over a gently falling source.
VoiceSettings neutralVoice (double sampleRate = 48000.0, double seconds = 12.0);

// Strong low formants, weak presence between 2 and 5 kHz.
VoiceSettings darkVoice (double sampleRate = 48000.0, double seconds = 12.0);

// Excess energy between 150 and 500 Hz.
VoiceSettings boomyVoice (double sampleRate = 48000.0, double seconds = 12.0);

// The sung phrases of a take, clipped to its length.
std::vector<Span> phraseSpans (const VoiceSettings& settings);

// The note being sung at a time, without vibrato or glide; 0 outside the phrases.
double notePitchAt (const VoiceSettings& settings, double seconds);

std::vector<float> renderVoice (const VoiceSettings& settings);

// The take in every channel of a buffer (mono, or stereo as a copy).
juce::AudioBuffer<float> renderVoiceBuffer (const VoiceSettings& settings, int numChannels = 1);

// Writes PCM (16 or 24 bits) or float (32 bits); false when the file cannot be written.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               int bitsPerSample = 24);
} // namespace vandel::test
