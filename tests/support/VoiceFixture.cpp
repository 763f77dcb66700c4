/*
 * Synthesises repeatable sung takes for tests. A Rosenberg pulse train follows the melody and
 * passes through a chain of peaking biquads, one per formant; the result is scaled to the target
 * RMS over the sung samples only. Sibilant bursts and breath in the pauses are then added as
 * gated, high-passed noise, and an optional resonance peak filters the sum. phraseSpans sets the
 * timing for rendering, for notePitchAt and for the noise gates, so the pitch query matches the
 * rendered notes. Four noise streams are seeded from the settings' seed, so the same settings give
 * the same samples.
 */
#include "VoiceFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace vandel::test
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

// Biquad in transposed direct form II with a0 taken as 1; z1 and z2 carry state from sample to
// sample. The default coefficients pass the input through unchanged.
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Divides every coefficient by a0 so that process can assume a0 = 1.
Section normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    Section s;
    s.b0 = b0 / a0; s.b1 = b1 / a0; s.b2 = b2 / a0; s.a1 = a1 / a0; s.a2 = a2 / a0;
    return s;
}

// Peaking EQ of the well-known audio cookbook form. The centre is clamped to 0.45 of the rate to
// keep w below pi, so at 16 kHz an 8 kHz formant sits at 7200 Hz. Because A = 10^(gain/40), the
// centre gain is gainDb; at 0 dB, A = 1 and the numerator equals the denominator, which makes the
// section a pass-through.
Section peaking (double freqHz, double q, double gainDb, double sampleRate)
{
    const double w = 2.0 * kPi * std::min (freqHz, 0.45 * sampleRate) / sampleRate;
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    return normalised (1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

// Second-order Butterworth high-pass with the same 0.45-of-rate clamp.
Section highPass (double freqHz, double sampleRate)
{
    const double w = 2.0 * kPi * std::min (freqHz, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin (w) / juce::MathConstants<double>::sqrt2;   // Q = 1/sqrt(2)
    const double c = std::cos (w);
    return normalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// Independent streams, so switching one noise on leaves the others' samples unchanged.
struct Noise
{
    explicit Noise (int64_t seed) : random (seed) {}

    // Box–Muller transform. u1 is floored at 1e-300 so that log never receives 0, which nextDouble
    // can return.
    double gaussian()
    {
        const double u1 = std::max (random.nextDouble(), 1.0e-300);
        const double u2 = random.nextDouble();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * kPi * u2);
    }

    juce::Random random;
};

// phase is the position in the period, from 0 to 1. Flow rises as a half cosine from 0 to 1 over
// opening, falls as a quarter cosine back to 0 over closing, and stays 0 after that. With the
// defaults, opening is 0.35 and closing is 0.15, so the glottis is shut from 0.5 on.
double rosenbergFlow (double phase, double opening, double closing) noexcept
{
    if (phase < opening)
        return 0.5 * (1.0 - std::cos (kPi * phase / opening));

    if (phase < opening + closing)
        return std::cos (0.5 * kPi * (phase - opening) / closing);

    return 0.0;
}

// Raised-cosine fades of the given length at both ends of [start, end).
double fadeEnvelope (double t, double start, double end, double fadeIn, double fadeOut) noexcept
{
    if (t < start || t >= end)
        return 0.0;

    // The two fades multiply, so on a span shorter than both fades together they overlap and the
    // peak stays below 1.
    double g = 1.0;

    if (fadeIn > 0.0 && t - start < fadeIn)
        g *= 0.5 - 0.5 * std::cos (kPi * (t - start) / fadeIn);

    if (fadeOut > 0.0 && end - t < fadeOut)
        g *= 0.5 - 0.5 * std::cos (kPi * (end - t) / fadeOut);

    return g;
}

int notesPerPhrase (const VoiceSettings& s)
{
    // The 1e-9 stops an exact ratio from rounding up through division error. The defaults give
    // ceil(3.5 / 0.5) = 7. The result is never less than 1.
    return std::max (1, (int) std::ceil (s.phraseSeconds / s.noteSeconds - 1.0e-9));
}

double rms (const std::vector<double>& x, const std::vector<double>& weight)
{
    // Only samples with positive weight count, and the weight's size is ignored. The result is 0
    // when no sample counts.
    double sum = 0.0, count = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
        if (weight[i] > 0.0)
        {
            sum += x[i] * x[i];
            count += 1.0;
        }

    return count > 0.0 ? std::sqrt (sum / count) : 0.0;
}

void scaleTo (std::vector<double>& x, double currentRms, double targetRms)
{
    // A silent signal is left as it is instead of dividing by zero.
    if (currentRms <= 0.0)
        return;

    const double g = targetRms / currentRms;

    for (auto& v : x)
        v *= g;
}
} // namespace

//==============================================================================
VoiceSettings neutralVoice (double sampleRate, double seconds)
{
    VoiceSettings s;
    s.sampleRate = sampleRate;
    s.seconds = seconds;
    // The last formant is broad and mild, a gentle tilt around 1.8 kHz rather than a vowel
    // resonance.
    s.formants = { { 700.0, 110.0, 12.0 }, { 1250.0, 150.0, 11.0 }, { 2500.0, 200.0, 10.0 }, { 3300.0, 250.0, 7.0 },
                   { 1800.0, 1000.0, 2.0 } };
    return s;
}

VoiceSettings darkVoice (double sampleRate, double seconds)
{
    auto s = neutralVoice (sampleRate, seconds);
    s.formants = { { 600.0, 100.0, 15.0 }, { 1000.0, 130.0, 13.0 }, { 2500.0, 220.0, 4.0 }, { 3300.0, 300.0, 2.0 },
                   { 3500.0, 3500.0, -8.0 } };
    // A seed different from the neutral voice's gives this voice its own jitter and noise.
    s.seed = 2;
    return s;
}

VoiceSettings boomyVoice (double sampleRate, double seconds)
{
    auto s = neutralVoice (sampleRate, seconds);
    s.formants.push_back ({ 280.0, 300.0, 9.0 });
    s.seed = 3;
    return s;
}

std::vector<Span> phraseSpans (const VoiceSettings& s)
{
    std::vector<Span> spans;
    // Phrases repeat every phrase plus pause, starting after the lead-in. With the defaults over
    // 12 s, spans start at 0.25, 4.75 and 9.25, and the last is clipped from 12.75 to 12.
    const double period = s.phraseSeconds + s.pauseSeconds;

    if (s.phraseSeconds <= 0.0)
        return spans;

    for (double start = s.leadInSeconds; start < s.seconds; start += period)
    {
        spans.push_back ({ start, std::min (start + s.phraseSeconds, s.seconds) });

        // A period of zero or less would never advance start, so the loop stops after one span.
        if (period <= 0.0)
            break;
    }

    return spans;
}

double notePitchAt (const VoiceSettings& s, double t)
{
    if (s.notesHz.empty())
        return 0.0;

    const auto spans = phraseSpans (s);

    for (size_t p = 0; p < spans.size(); ++p)
        if (t >= spans[p].start && t < spans[p].end)
        {
            // Note indices run on across phrases: phrase p begins at note p * notesPerPhrase and
            // wraps around notesHz. For example, t = 5.0 lies in the span starting at 4.75, so k =
            // 0, the index is 1 * 7 + 0 = 7, and the note is 246.94 Hz.
            const int k = (int) std::floor ((t - spans[p].start) / s.noteSeconds);
            const auto index = (size_t) ((int) p * notesPerPhrase (s) + k);
            return s.notesHz[index % s.notesHz.size()];
        }

    return 0.0;
}

std::vector<float> renderVoice (const VoiceSettings& s)
{
    const double fs = s.sampleRate;
    const auto n = (size_t) std::max (0.0, std::round (s.seconds * fs));
    const auto spans = phraseSpans (s);
    const int perPhrase = notesPerPhrase (s);

    std::vector<double> voice (n, 0.0), sung (n, 0.0);
    std::vector<double> sibilance (n, 0.0), sibilantWeight (n, 0.0);
    std::vector<double> breath (n, 0.0), breathWeight (n, 0.0);

    // Each setting seed gives four separate seeds, so switching sibilants or breath on leaves the
    // voice's samples unchanged.
    Noise periodNoise (int64_t (s.seed) * 4 + 0);
    Noise aspirationNoise (int64_t (s.seed) * 4 + 1);
    Noise sibilantNoise (int64_t (s.seed) * 4 + 2);
    Noise breathNoise (int64_t (s.seed) * 4 + 3);

    std::vector<Section> tract;

    for (const auto& f : s.formants)
        tract.push_back (peaking (f.freqHz, f.freqHz / std::max (1.0, f.bandwidthHz), f.gainDb, fs));

    // Glottal source through the tract.
    {
        const double opening = s.openQuotient * (1.0 - s.closingShare);
        const double closing = s.openQuotient * s.closingShare;
        const double aspirationGain = std::pow (10.0, s.aspirationDb / 20.0);
        double phase = 0.0, periodScale = 1.0, pulseGain = 1.0, previousFlow = 0.0;
        size_t p = 0;

        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / fs;

            // Time only increases and spans are in order, so p only moves forward past phrases
            // that have ended.
            while (p < spans.size() && t >= spans[p].end)
                ++p;

            double x = 0.0;

            if (p < spans.size() && t >= spans[p].start && ! s.notesHz.empty())
            {
                const auto& span = spans[p];
                const double local = t - span.start;
                const int k = (int) std::floor (local / s.noteSeconds);
                const auto index = (size_t) ((int) p * perPhrase + k);
                double f = s.notesHz[index % s.notesHz.size()];
                const double intoNote = local - k * s.noteSeconds;

                // Glides from the previous note in log frequency with a smoothstep u²(3−2u). There
                // is no glide into the first note of a phrase; because k > 0 there, index − 1
                // cannot go below 0.
                if (k > 0 && intoNote < s.glideSeconds)
                {
                    const double from = s.notesHz[(index - 1) % s.notesHz.size()];
                    const double u = intoNote / s.glideSeconds;
                    f = from * std::pow (f / from, u * u * (3.0 - 2.0 * u));
                }

                f *= std::pow (2.0, s.vibratoCents / 1200.0 * std::sin (2.0 * kPi * s.vibratoRateHz * t));
                // periodScale holds the jitter drawn at the start of the current period.
                f *= periodScale;

                phase += f / fs;

                // Each new period draws its jitter and shimmer once. Shimmer gain is clamped at 0
                // so a pulse never inverts.
                if (phase >= 1.0)
                {
                    phase -= std::floor (phase);
                    periodScale = 1.0 + s.jitter * periodNoise.gaussian();
                    pulseGain = std::max (0.0, 1.0 + s.shimmer * periodNoise.gaussian());
                }

                const double flow = rosenbergFlow (phase, opening, closing) * pulseGain;
                // Largest per-sample drop of the closing quarter cosine, (pi/2) / closing * f /
                // fs, used to scale the aspiration to the pulse's own slope.
                const double slope = 0.5 * kPi / std::max (closing, 1.0e-6) * f / fs;
                // The source is the first difference of the flow. Aspiration is multiplied by the
                // flow, so it follows the pulse and is silent while the glottis is shut; the noise
                // is still drawn on every sung sample.
                x = flow - previousFlow + aspirationGain * slope * flow * aspirationNoise.gaussian();
                previousFlow = flow;

                const double env = fadeEnvelope (t, span.start, span.end, s.attackSeconds, s.releaseSeconds);
                x *= env;
                // Marks the samples that the level is measured over.
                sung[i] = 1.0;
            }
            else
            {
                // Resetting here makes each phrase start at the beginning of a pulse. The tract
                // filters still run below, so formants ring out into the pause.
                phase = 0.0;
                previousFlow = 0.0;
            }

            for (auto& section : tract)
                x = section.process (x);

            voice[i] = x;
        }
    }

    const double targetRms = std::pow (10.0, s.levelDbfs / 20.0);
    // The level is set before sibilance and breath are added, so they do not change it. For
    // example, −18 dBFS gives an RMS of about 0.126 over the sung samples.
    scaleTo (voice, rms (voice, sung), targetRms);

    if (s.sibilants && s.sibilantSeconds > 0.0)
    {
        std::vector<Span> bursts;

        for (size_t p = 0; p < spans.size(); ++p)
        {
            // A burst before a phrase is added only if it would start at or after 0; the default
            // 0.25 s lead-in leaves room for 0.09 s.
            if (spans[p].start - s.sibilantSeconds >= 0.0)
                bursts.push_back ({ spans[p].start - s.sibilantSeconds, spans[p].start });

            for (int k = 1; k < perPhrase; ++k)
            {
                const double at = spans[p].start + k * s.noteSeconds;

                // These chance draws use sibilantNoise's generator before the Gaussian loop below,
                // so they also shift which noise samples the bursts receive. A burst centred on a
                // note change is kept only if it ends inside the phrase.
                if (sibilantNoise.random.nextDouble() < s.sibilantChance && at + 0.5 * s.sibilantSeconds < spans[p].end)
                    bursts.push_back ({ at - 0.5 * s.sibilantSeconds, at + 0.5 * s.sibilantSeconds });
            }
        }

        // Copying hp1 gives a second section with the same coefficients and zero state; the two in
        // cascade form a fourth-order high-pass.
        auto hp1 = highPass (s.sibilantHighpassHz, fs), hp2 = hp1;

        for (size_t i = 0; i < n; ++i)
            sibilance[i] = hp2.process (hp1.process (sibilantNoise.gaussian()));

        const double fade = 0.25 * s.sibilantSeconds;

        // Where bursts overlap, the larger weight is kept.
        for (const auto& b : bursts)
            for (auto i = (size_t) std::ceil (b.start * fs); i < n && (double) i / fs < b.end; ++i)
                sibilantWeight[i] = std::max (sibilantWeight[i], fadeEnvelope ((double) i / fs, b.start, b.end, fade, fade));

        std::vector<double> all (n, 1.0);
        // The RMS is measured on the ungated noise, so sibilantDb sets the burst level at full
        // weight; −6 dB gives half the voice RMS.
        scaleTo (sibilance, rms (sibilance, all), targetRms * std::pow (10.0, s.sibilantDb / 20.0));

        for (size_t i = 0; i < n; ++i)
            sibilance[i] *= sibilantWeight[i];
    }

    if (s.breathDbfs > -120.0)
    {
        auto hp1 = highPass (s.breathHighpassHz, fs), hp2 = hp1;

        for (size_t i = 0; i < n; ++i)
            breath[i] = hp2.process (hp1.process (breathNoise.gaussian()));

        std::vector<double> all (n, 1.0);
        scaleTo (breath, rms (breath, all), std::pow (10.0, s.breathDbfs / 20.0));

        // The pauses between phrases, and the lead-in, each with short fades.
        std::vector<Span> pauses;
        double from = 0.0;

        for (const auto& span : spans)
        {
            // The first gap runs from 0 to the first phrase, which covers the lead-in.
            pauses.push_back ({ from, span.start });
            from = span.end;
        }

        // When the last phrase is clipped at the take's end, this gap is empty and its loop below
        // adds nothing.
        pauses.push_back ({ from, s.seconds });

        for (const auto& pause : pauses)
        {
            // For a 1 s pause the fade is 0.1 s; for the 0.25 s lead-in it is 0.0625 s.
            const double fade = std::min (0.1, 0.25 * (pause.end - pause.start));
            const auto first = (size_t) std::max (0.0, std::ceil (pause.start * fs));

            for (size_t i = first; i < n && (double) i / fs < pause.end; ++i)
                breathWeight[i] = fadeEnvelope ((double) i / fs, pause.start, pause.end, fade, fade);
        }

        for (size_t i = 0; i < n; ++i)
            breath[i] *= breathWeight[i];
    }

    std::vector<float> out (n);
    // The resonance is applied only with a positive frequency and a gain that is not about zero;
    // otherwise the output is the plain sum.
    const bool ringing = s.resonanceHz > 0.0 && std::abs (s.resonanceDb) > 1.0e-9;
    auto resonance = peaking (s.resonanceHz, std::max (0.1, s.resonanceQ), s.resonanceDb, fs);

    for (size_t i = 0; i < n; ++i)
    {
        double x = voice[i] + sibilance[i] + breath[i];

        if (ringing)
            x = resonance.process (x);

        out[i] = (float) x;
    }

    return out;
}

juce::AudioBuffer<float> renderVoiceBuffer (const VoiceSettings& settings, int numChannels)
{
    const auto mono = renderVoice (settings);
    // At least one channel is made, and every channel gets the same mono samples.
    juce::AudioBuffer<float> buffer (std::max (1, numChannels), (int) mono.size());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, mono.data(), (int) mono.size());

    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // JUCE's FileOutputStream writes at the end of an existing file, so the old file is deleted
    // first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    // The cast holds because the stream was just created as a FileOutputStream.
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        return false;

    using Options = juce::AudioFormatWriterOptions;
    // 32 bits selects float samples; any other depth selects integer PCM.
    const auto options = Options().withSampleRate (sampleRate)
                                  .withNumChannels (audio.getNumChannels())
                                  .withBitsPerSample (bitsPerSample)
                                  .withSampleFormat (bitsPerSample == 32 ? Options::SampleFormat::floatingPoint
                                                                         : Options::SampleFormat::integral);
    auto writer = juce::WavAudioFormat().createWriterFor (stream, options);

    if (writer == nullptr)
        return false;

    // Reports success only if both the write and the flush succeed.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
}
} // namespace vandel::test
