/*
 * Checks the synthetic singing voice used by the other tests: note pitch, level in pauses,
 * sibilant bursts, an added resonance, tone differences between presets, repeatability and WAV
 * output. Each test builds a settings value, renders it to samples, and measures the result with
 * the helpers in the anonymous namespace. The expected times and pitches come from the fixture's
 * own phraseSpans and notePitchAt. The helpers work directly on the sample vector, so none of
 * these tests needs the plug-in.
 */
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "VoiceFixture.h"

#include <cmath>

using namespace vandel::test;

namespace
{
// Converts seconds to a sample index, rounded to the nearest sample; at (0.5, 48000) gives 24000.
size_t at (double seconds, double fs) { return (size_t) std::lround (seconds * fs); }

// Mean power of samples [from, to) in dB. An empty range divides by 1 instead of 0. The 1e-30
// floor turns digital silence into -300 dB rather than minus infinity, so the -120 dB checks still
// get a finite number.
double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, to - from) + 1.0e-30);
}

// Fundamental from the first strong autocorrelation peak, refined by a parabola.
double autocorrelationPitch (const std::vector<float>& x, size_t from, size_t length, double fs)
{
    // Lags run from 1 ms to about 16.7 ms, which covers 1000 Hz down to 60 Hz; at 48 kHz that is
    // lags 48 to 800. The vector x must hold maxLag + 1 samples beyond from + length, because
    // every lag reads that far ahead.
    const int minLag = (int) (fs / 1000.0), maxLag = (int) (fs / 60.0);
    std::vector<double> r ((size_t) maxLag + 2, 0.0);

    for (int lag = 0; lag <= maxLag + 1; ++lag)
        for (size_t i = from; i < from + length; ++i)
            r[(size_t) lag] += (double) x[i] * x[i + (size_t) lag];

    int best = minLag;

    // Takes the first local maximum above 75 % of the zero-lag energy, not the largest one, so a
    // peak at twice the period cannot win. If no lag qualifies, minLag is kept.
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > 0.75 * r[0] && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            best = lag;
            break;
        }

    const double a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    // Vertex of the parabola through the three correlations around the peak, as a fraction of a
    // lag. For example, best = 200 with shift 0.1 at 48 kHz gives 48000 / 200.1, about 239.9 Hz.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return fs / (best + shift);
}

// Energy through a narrow band-pass at fc, in dB, over the whole take.
double bandDb (const std::vector<float>& x, double fs, double fc, double q)
{
    // Band-pass biquad with a 0 dB peak, with every coefficient already divided by a0. The b1
    // coefficient is zero, so it never appears in the filter below.
    const double w = 2.0 * juce::MathConstants<double>::pi * fc / fs, alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    double z1 = 0.0, z2 = 0.0, sum = 0.0;

    for (float v : x)
    {
        // Transposed direct form II: z1 and z2 carry the past samples from one step to the next.
        const double y = b0 * v + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * v - a2 * y;
        sum += y * y;
    }

    // The sum is not divided by the length, so two results can only be compared when the signals
    // are equally long, as they are in every use here.
    return 10.0 * std::log10 (sum + 1.0e-30);
}

// Neutral preset with vibrato and jitter removed, so each note holds a single pitch across the
// autocorrelation window.
VoiceSettings steady (double fs)
{
    auto s = neutralVoice (fs, 6.0);
    s.vibratoCents = 0.0;
    s.jitter = 0.0;
    return s;
}
} // namespace

TEST (VoiceFixture, SungNotesHaveTheirPitch)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto s = steady (fs);
        const auto x = renderVoice (s);
        // The rendered length must be the requested 6 s rounded to whole samples, at each of the
        // three rates.
        ASSERT_EQ (x.size(), at (6.0, fs));

        // The middle of the first nine notes, across a phrase boundary.
        for (double t : { 0.5, 0.99, 1.5, 2.0, 2.5, 3.0, 3.5, 5.2, 5.7 })
        {
            const double expected = notePitchAt (s, t);
            ASSERT_GT (expected, 0.0) << t;
            // The 100 ms window ends at t. The measured pitch must be within 0.3 % of the expected
            // one.
            const double measured = autocorrelationPitch (x, at (t - 0.1, fs), at (0.1, fs), fs);
            EXPECT_NEAR (measured / expected, 1.0, 0.003) << "at " << t << " s, " << fs << " Hz";
        }
    }
}

TEST (VoiceFixture, PausesAreSilentOrBreathLevel)
{
    auto s = neutralVoice (48000.0, 10.0);
    const auto spans = phraseSpans (s);
    ASSERT_EQ (spans.size(), 3u);
    // The second phrase must start after the lead-in, one phrase and one pause.
    EXPECT_DOUBLE_EQ (spans[1].start, s.leadInSeconds + s.phraseSeconds + s.pauseSeconds);

    const auto quiet = renderVoice (s);
    s.breathDbfs = -50.0;
    const auto breathy = renderVoice (s);

    const double fs = s.sampleRate;
    // The pause window is pulled in by 0.2 s at each end, so it stays clear of the neighbouring
    // phrases.
    const auto pauseFrom = at (spans[0].end + 0.2, fs), pauseTo = at (spans[1].start - 0.2, fs);
    const auto sungFrom = at (spans[1].start, fs), sungTo = at (spans[1].end, fs);

    // Without breath, the pause and the first 0.2 s must both read below -120 dB.
    EXPECT_LT (rmsDb (quiet, pauseFrom, pauseTo), -120.0);
    EXPECT_LT (rmsDb (quiet, 0, at (0.2, fs)), -120.0);
    // With breath at -50 dBFS, the pause reads within 1 dB of that level, while the sung interior
    // changes by less than 0.01 dB.
    EXPECT_NEAR (rmsDb (breathy, pauseFrom, pauseTo), -50.0, 1.0);
    EXPECT_NEAR (rmsDb (quiet, sungFrom, sungTo), -18.0, 0.5);
    EXPECT_NEAR (rmsDb (breathy, sungFrom + at (0.2, fs), sungTo - at (0.2, fs)),
                 rmsDb (quiet, sungFrom + at (0.2, fs), sungTo - at (0.2, fs)), 0.01);
}

TEST (VoiceFixture, SibilantsAreHighBurstsBeforePhrases)
{
    auto s = neutralVoice (48000.0, 6.0);
    s.sibilants = true;
    s.sibilantChance = 0.0;
    const auto x = renderVoice (s);
    const auto spans = phraseSpans (s);
    const double fs = s.sampleRate;

    // The burst is the sibilantSeconds stretch just before the second phrase starts.
    std::vector<float> burst (x.begin() + (long) at (spans[1].start - s.sibilantSeconds, fs), x.begin() + (long) at (spans[1].start, fs));
    EXPECT_GT (bandDb (burst, fs, 7000.0, 2.0), bandDb (burst, fs, 500.0, 2.0) + 20.0);
    // The middle fifth of the burst, from 0.6 to 0.4 of its length before the phrase, must sit
    // near -24 dB.
    EXPECT_NEAR (rmsDb (x, at (spans[1].start - 0.6 * s.sibilantSeconds, fs), at (spans[1].start - 0.4 * s.sibilantSeconds, fs)),
                 -24.0, 1.5);
}

TEST (VoiceFixture, AddedResonanceRaisesItsFrequencyOnly)
{
    auto s = neutralVoice (48000.0, 6.0);
    s.breathDbfs = -45.0;
    const auto plain = renderVoice (s);
    s.resonanceHz = 2200.0;
    s.resonanceDb = 9.0;
    s.resonanceQ = 12.0;
    const auto ringing = renderVoice (s);

    // Harmonics fall on the peak's flanks too, so the voiced rise stays below the full 9 dB.
    EXPECT_GT (bandDb (ringing, 48000.0, 2200.0, 40.0) - bandDb (plain, 48000.0, 2200.0, 40.0), 5.0);
    // The octaves below and above 2200 Hz must move by less than 0.3 dB. These are measured with Q
    // 40 bands, each about fc / 40 wide.
    EXPECT_NEAR (bandDb (ringing, 48000.0, 1100.0, 40.0) - bandDb (plain, 48000.0, 1100.0, 40.0), 0.0, 0.3);
    EXPECT_NEAR (bandDb (ringing, 48000.0, 4400.0, 40.0) - bandDb (plain, 48000.0, 4400.0, 40.0), 0.0, 0.3);
}

TEST (VoiceFixture, PresetsDifferWhereTheyShould)
{
    const auto neutral = renderVoice (neutralVoice());
    const auto dark = renderVoice (darkVoice());
    const auto boomy = renderVoice (boomyVoice());

    // One region's level against another's, so the overall level does not count.
    const auto tilt = [] (const std::vector<float>& x, double fc, double against)
    {
        return bandDb (x, 48000.0, fc, 2.0) - bandDb (x, 48000.0, against, 2.0);
    };

    // The dark preset's 3200 Hz against 700 Hz balance must be at least 4 dB below neutral's.
    // Boomy must gain at least 4 dB low against mid, without changing its high against mid by more
    // than 1.5 dB.
    EXPECT_LT (tilt (dark, 3200.0, 700.0), tilt (neutral, 3200.0, 700.0) - 4.0);
    EXPECT_GT (tilt (boomy, 280.0, 1400.0), tilt (neutral, 280.0, 1400.0) + 4.0);
    EXPECT_NEAR (tilt (boomy, 3200.0, 1400.0), tilt (neutral, 3200.0, 1400.0), 1.5);
}

TEST (VoiceFixture, SameSettingsSameSamples)
{
    auto s = neutralVoice (44100.0, 3.0);
    s.breathDbfs = -50.0;
    s.sibilants = true;
    const auto a = renderVoice (s);
    // Rendering the same settings twice must give identical samples, and changing only the seed
    // must change them.
    EXPECT_EQ (a, renderVoice (s));

    s.seed += 1;
    EXPECT_NE (a, renderVoice (s));

    const auto stereo = renderVoiceBuffer (s, 2);
    ASSERT_EQ (stereo.getNumChannels(), 2);
    // The two channels of the stereo render must be byte-for-byte identical.
    EXPECT_EQ (0, std::memcmp (stereo.getReadPointer (0), stereo.getReadPointer (1), sizeof (float) * (size_t) stereo.getNumSamples()));
}

TEST (VoiceFixture, WavRoundTrip)
{
    const auto s = neutralVoice (44100.0, 1.0);
    const auto audio = renderVoiceBuffer (s, 2);
    const juce::TemporaryFile temp (".wav");
    ASSERT_TRUE (writeWav (temp.getFile(), audio, s.sampleRate, 24));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (temp.getFile()));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, audio.getNumSamples());
    EXPECT_DOUBLE_EQ (reader->sampleRate, 44100.0);

    juce::AudioBuffer<float> back (2, audio.getNumSamples());
    // Reads the file back, filling both channels from the file's left and right.
    reader->read (&back, 0, back.getNumSamples(), 0, true, true);

    float worst = 0.0f;
    // Only channel 1 is compared with the source; the worst absolute difference must stay under
    // 1e-6.
    for (int i = 0; i < back.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (back.getSample (1, i) - audio.getSample (1, i)));

    EXPECT_LT (worst, 1.0e-6f);
}
