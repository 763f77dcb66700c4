/*
 * Learns where a voice rings from a stream of samples. Samples go into a ring buffer one transform
 * long and into a pitch tracker, while running sums of squares close a frame at each hop; a frame
 * goes on only if it is loud enough. Half-length frames with no clear pitch add each ring band's
 * level against a 500 to 10000 Hz reference, and full-length frames with a steady pitch add, per
 * pitch row and ring bin, how far each harmonic stands above its neighbours within a third of an
 * octave. findRings then detrends both profiles and reports bins prominent in both, strongest
 * first. prepare must run before any sample is pushed.
 */
#include "VoiceAnalyser.h"
#include "BiquadLanes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{
constexpr double kLevelFloorDb = -55.0;
constexpr double kLevelBelowPeakDb = 30.0;
constexpr double kPeakFallDbPerSecond = 6.0;
constexpr float kUnvoicedClarityLimit = 0.35f;
constexpr float kVoicedClarity = 0.85f;
constexpr float kVoicedLowHz = 70.0f;
constexpr float kVoicedHighHz = 1100.0f;
constexpr double kRefLowHz = 500.0;
constexpr double kRefHighHz = 10000.0;
constexpr double kRingHighHz = 8000.0;
constexpr double kHarmonicTopHz = 10400.0;
constexpr double kMinPeakOverFloorDb = 10.0;
constexpr int kHarmonicCapacity = 256;
constexpr int kRowScratchCapacity = 68;
constexpr int kMinUnvoicedFrames = 30;
constexpr int kMinUsableRows = 6;
constexpr int kMinNeighbours = 6;
constexpr int kNeighbourReach = 16;
constexpr double kNoProminence = -99.0;
constexpr double kMinUnvoicedProminence = 3.0;
constexpr double kMinVoicedSupport = 1.0;
constexpr double kVoicedSupportCap = 8.0;
constexpr double kVoicedSupportWeight = 0.75;
constexpr double kMinRingScore = 7.0;

// A little above 2^(1/3): a frequency ratio beyond it, or below its inverse, is surely more than a
// third of an octave away.
constexpr double kNeighbourRatioBound = 1.26 * 1.001;

// Periodic form: the cosine runs over length steps rather than length - 1, so window[0] is 0 and
// the last entry is not.
void fillPeriodicHann (std::vector<float>& window, int length)
{
    window.resize ((size_t) length);
    const float twoPi = 2.0f * std::numbers::pi_v<float>;

    for (int i = 0; i < length; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) length);
}

// Element of rank n/2 in ascending order (the upper median for even n), found in place.
double upperMedian (std::vector<double>& values) noexcept
{
    // Reorders values; for four entries it returns the third smallest. Every caller passes at
    // least two values, so mid is always an element.
    const auto mid = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), mid, values.end());
    return *mid;
}

double frameLevelDb (double sumSquares, int length) noexcept
{
    // Mean square in dB; the 1e-20 keeps a silent frame at -200 dB rather than minus infinity, far
    // under kLevelFloorDb.
    return 10.0 * std::log10 (sumSquares / length + 1e-20);
}

double ringBinHz (int bin) noexcept
{
    // Bin 0 sits at kRingLowHz, and each bin lies 1/kRingBinsPerOctave of an octave above the one
    // before.
    return kRingLowHz * std::pow (2.0, (double) bin / kRingBinsPerOctave);
}

// The bins of a frame of `length` samples strictly between the reference edges.
VoiceAnalyser::BinRange referenceBins (int length, double binHz) noexcept
{
    // Starts empty (first past last), so when no bin falls inside the reference span the reference
    // sums to zero and every frame is skipped.
    VoiceAnalyser::BinRange range { length / 2, length / 2 - 1 };

    for (int i = 1; i < length / 2; ++i)
    {
        const double hz = i * binHz;

        if (hz > kRefLowHz && hz < kRefHighHz)
        {
            range.first = std::min (range.first, i);
            range.last = i;
        }
    }

    return range;
}
} // namespace

VoiceAnalyser::~VoiceAnalyser() = default;

void VoiceAnalyser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // A larger transform above 60 kHz keeps the frame about as long in seconds: 4096 samples at 48
    // kHz, 8192 at 96 kHz.
    const int order = newSampleRate > 60000.0 ? 13 : 12;
    fftSize = 1 << order;
    halfSize = fftSize / 2;
    const int N = fftSize;

    fullFft = std::make_unique<juce::dsp::FFT> (order);
    halfFft = std::make_unique<juce::dsp::FFT> (order - 1);

    fillPeriodicHann (fullWindow, N);
    fillPeriodicHann (halfWindow, N / 2);

    // Enough pitch-history entries to span a full frame's samples, plus two.
    const size_t historySize = (size_t) (N / kHistoryHop + 2);
    inputRing.assign ((size_t) N, 0.0f);
    clarityHistory.assign (historySize, 0.0f);
    pitchHistory.assign (historySize, 0.0f);
    // Twice the transform size, as JUCE's frequency-only transform works in place over 2N floats.
    fftBuffer.assign ((size_t) (2 * N), 0.0f);
    power.assign ((size_t) (N / 2), 0.0);

    // One column per ring bin from kRingLowHz up to kRingHighHz, both ends included.
    numBins = (int) std::lround (kRingBinsPerOctave * std::log2 (kRingHighHz / kRingLowHz)) + 1;

    // A band whose range starts above the last bin below half the rate has no bins to average.
    const double halfBinHz = newSampleRate / (N / 2);
    // Each band reaches a 96th of an octave either side of its centre, in half-frame bins: at 48
    // kHz, halfBinHz is 23.4375 Hz, and a band centred on 1000 Hz covers bins 42 (992.8 / 23.4375
    // = 42.4) to 43 (1007.2 / 23.4375 = 42.98, plus one).
    const double lowEdge = std::pow (2.0, -1.0 / 96.0);
    const double highEdge = std::pow (2.0, 1.0 / 96.0);
    unvoicedBands.clear();
    unvoicedBands.reserve ((size_t) numBins);

    while ((int) unvoicedBands.size() < numBins)
    {
        const double fc = ringBinHz ((int) unvoicedBands.size());
        const int a = std::max (1, (int) (fc * lowEdge / halfBinHz));
        // The cap keeps bands within bins 1 to N/4 - 1, the ones powerSpectrum refreshes for a
        // half frame; entries above them still hold values from the last full frame.
        const int b = std::min ((int) (fc * highEdge / halfBinHz) + 1, N / 4 - 1);

        // Centres only rise, so once one band starts past the cap every later one would too;
        // findRings treats bins from unvoicedBandCount up as invalid.
        if (a > b)
            break;

        unvoicedBands.push_back ({ a, b });
    }

    unvoicedBandCount = (int) unvoicedBands.size();
    // The half frame (N/2 samples) and the full frame each get their own reference bins, as their
    // bin widths differ.
    unvoicedRefBins = referenceBins (N / 2, halfBinHz);
    voicedRefBins = referenceBins (N, newSampleRate / N);

    pitch.prepare (newSampleRate);

    const auto bins = (size_t) numBins;
    unvoicedMean.assign (bins, 0.0);
    voicedMedian.assign (bins, 0.0);
    unvoicedProminence.assign (bins, 0.0);
    voicedProminence.assign (bins, 0.0);
    unvoicedValid.assign (bins, 0);
    voicedValid.assign (bins, 0);
    unvoicedSum.assign (bins, 0.0);
    excessSum.assign ((size_t) kPitchRows * bins, 0.0);
    excessCount.assign ((size_t) kPitchRows * bins, 0.0);

    // Each of these stays within what is reserved here (medianScratch takes at most 30 values, two
    // per distance from 2 to 16), so the analysis does not reallocate while it runs.
    rowScratch.clear();
    rowScratch.reserve ((size_t) kPitchRows);
    medianScratch.clear();
    medianScratch.reserve ((size_t) kRowScratchCapacity);
    harmonics.clear();
    harmonics.reserve ((size_t) kHarmonicCapacity);
    neighbourLevels.clear();
    neighbourLevels.reserve ((size_t) kHarmonicCapacity);

    // reset clears the buffers just sized, so prepare alone leaves the analyser ready to take
    // samples.
    reset();
}

void VoiceAnalyser::reset() noexcept
{
    // Keeps every size set by prepare; only the learned sums, peak trackers, counters and buffered
    // samples return to zero, so prepare must have run first.
    std::fill (unvoicedSum.begin(), unvoicedSum.end(), 0.0);
    unvoicedFrames = 0;
    std::fill (excessSum.begin(), excessSum.end(), 0.0);
    std::fill (excessCount.begin(), excessCount.end(), 0.0);
    // At -120 dB the first frame above the floor sets the peak at once.
    unvoicedPeakDb = -120.0;
    voicedPeakDb = -120.0;
    writePos = 0;
    unvoicedHopCounter = 0;
    voicedHopCounter = 0;
    historyIndex = 0;
    historyCounter = 0;
    voicedSeconds = 0.0;
    std::fill (std::begin (pitchHistogram), std::end (pitchHistogram), 0.0);
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (clarityHistory.begin(), clarityHistory.end(), 0.0f);
    std::fill (pitchHistory.begin(), pitchHistory.end(), 0.0f);
    std::fill (std::begin (openFrameSums), std::end (openFrameSums), 0.0);
    unvoicedSlot = 0;
    voicedSlot = 0;
    pitch.reset();
}

void VoiceAnalyser::pushSample (float x) noexcept
{
    // Goes through the block path as a run of one sample, so both paths share the same framing.
    const double sample = (double) x;
    pushSamples (&sample, 1);
}

void VoiceAnalyser::pushSamples (const double* x, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        // A run ends where a history entry, a frame or the ring does.
        const int run = std::min ({ n - i, kHistoryHop - historyCounter, fftSize / 8 - unvoicedHopCounter,
                                    fftSize / 4 - voicedHopCounter, fftSize - writePos });
        // Samples are converted to float straight into the ring, and the pitch tracker reads the
        // same run from there.
        float* samples = inputRing.data() + writePos;

        for (int k = 0; k < run; ++k)
            samples[k] = (float) x[i + k];

        pitch.pushSamples (samples, run);

        // Written out, so that the sums stay in registers.
        static_assert (2 * kOpenFrames == 4 * kLanes);
        // Every open frame gains each square; a slot is emptied only when its frame closes, so
        // each holds the energy since it opened.
        auto unvoicedA = DoubleLanes::fromRawArray (openFrameSums);
        auto unvoicedB = DoubleLanes::fromRawArray (openFrameSums + kLanes);
        auto voicedA = DoubleLanes::fromRawArray (openFrameSums + 2 * kLanes);
        auto voicedB = DoubleLanes::fromRawArray (openFrameSums + 3 * kLanes);

        for (int k = 0; k < run; ++k)
        {
            const auto square = DoubleLanes::expand ((double) samples[k] * (double) samples[k]);
            unvoicedA = unvoicedA + square;
            unvoicedB = unvoicedB + square;
            voicedA = voicedA + square;
            voicedB = voicedB + square;
        }

        unvoicedA.copyToRawArray (openFrameSums);
        unvoicedB.copyToRawArray (openFrameSums + kLanes);
        voicedA.copyToRawArray (openFrameSums + 2 * kLanes);
        voicedB.copyToRawArray (openFrameSums + 3 * kLanes);

        i += run;
        historyCounter += run;
        unvoicedHopCounter += run;
        voicedHopCounter += run;
        writePos += run;

        // Written before any frame is analysed, so a frame's look-back at clarity already includes
        // the entry for this run's last sample.
        if (historyCounter >= kHistoryHop)
        {
            historyCounter = 0;
            clarityHistory[(size_t) historyIndex] = pitch.pitchClarity;
            pitchHistory[(size_t) historyIndex] = pitch.f0;
            if (++historyIndex == (int) clarityHistory.size())
                historyIndex = 0;
        }

        // Wrapped before any frame is analysed, so writePos marks the oldest sample, which
        // windowFrame and ringSumOfSquares count back from.
        if (writePos == fftSize)
            writePos = 0;

        // The frame that ends here was opened kOpenFrames hops ago; its slot opens the next one.
        if (unvoicedHopCounter >= fftSize / 8)
        {
            unvoicedHopCounter = 0;
            // exchange hands over the closed frame's sum and zeroes the slot for the frame that
            // opens now.
            const double sumSquares = std::exchange (openFrameSums[unvoicedSlot], 0.0);
            unvoicedSlot = (unvoicedSlot + 1) % kOpenFrames;
            analyseUnvoicedFrame (sumSquares);
        }

        if (voicedHopCounter >= fftSize / 4)
        {
            voicedHopCounter = 0;
            const double sumSquares = std::exchange (openFrameSums[kOpenFrames + voicedSlot], 0.0);
            voicedSlot = (voicedSlot + 1) % kOpenFrames;
            analyseVoicedFrame (sumSquares);
        }
    }
}

// Sums the last `length` samples in the ring directly, starting `length` samples behind writePos
// and wrapping at the ring's end.
double VoiceAnalyser::ringSumOfSquares (int length) const noexcept
{
    const int N = fftSize;
    double sumSquares = 0.0;
    int index = (N - length + writePos) % N;

    for (int i = 0; i < length; ++i)
    {
        const float s = inputRing[(size_t) index];
        sumSquares += (double) s * (double) s;

        if (++index == N)
            index = 0;
    }

    return sumSquares;
}

void VoiceAnalyser::windowFrame (int length, const std::vector<float>& window) noexcept
{
    // The frame in two stretches of the ring: from its start to the ring's end, then from the ring's start.
    const int start = (fftSize - length + writePos) % fftSize;
    const int first = std::min (length, fftSize - start);
    // The window index carries on across the seam, so the frame is weighted as one piece.
    juce::FloatVectorOperations::multiply (fftBuffer.data(), inputRing.data() + start, window.data(), first);
    juce::FloatVectorOperations::multiply (fftBuffer.data() + first, inputRing.data(), window.data() + first, length - first);

    // The transform reads only its first `length` entries (its size) and writes the rest, so what
    // stands beyond them from the last frame needs no clearing.
}

double VoiceAnalyser::powerSpectrum (int length, BinRange refBins) noexcept
{
    const float* magnitudes = fftBuffer.data();
    double* p = power.data();

    // Bin 0 is left out, and only bins below length / 2 are refreshed; the entries above keep
    // older values.
    for (int i = 1; i < length / 2; ++i)
        p[i] = (double) magnitudes[i] * (double) magnitudes[i];

    double ref = 0.0;

    // An empty range sums nothing, which gives a zero reference.
    for (int i = refBins.first; i <= refBins.last; ++i)
        ref += p[i];

    return ref;
}

void VoiceAnalyser::analyseVoicedFrame() noexcept
{
    // Analyses the latest full frame on demand, with its energy summed afresh from the ring
    // instead of from the running sums.
    analyseVoicedFrame (ringSumOfSquares (fftSize));
}

void VoiceAnalyser::analyseUnvoicedFrame (double sumSquares) noexcept
{
    const int N = fftSize;
    const double level = frameLevelDb (sumSquares, N / 2);
    // The peak falls 6 dB per second, applied per hop: at 48 kHz a hop of 512 samples lowers it by
    // 0.064 dB before the new level is compared.
    unvoicedPeakDb = std::max (unvoicedPeakDb - (N / 8) * kPeakFallDbPerSecond / sampleRate, level);

    // With a peak of -20 dB, any frame under -50 dB is skipped, as is any frame under -55 dB.
    if (level < kLevelFloorDb || level < unvoicedPeakDb - kLevelBelowPeakDb)
        return;

    // Any clear pitch during the frame's span makes it voiced sound, not breath or consonant.
    const int historySize = (int) clarityHistory.size();
    float clearest = 0.0f;

    // A single entry above kUnvoicedClarityLimit in this look-back is enough to skip the frame.
    for (int back = 1; back <= N / 128; ++back)
        clearest = std::max (clearest, clarityHistory[(size_t) ((historyIndex - back + historySize) % historySize)]);

    if (clearest > kUnvoicedClarityLimit)
        return;

    windowFrame (N / 2, halfWindow);
    halfFft->performFrequencyOnlyForwardTransform (fftBuffer.data(), true);
    const double ref = powerSpectrum (N / 2, unvoicedRefBins);

    // A frame with no power in the reference span is skipped and leaves unvoicedFrames unchanged.
    if (ref <= 0.0)
        return;

    for (int j = 0; j < unvoicedBandCount; ++j)
    {
        const auto [a, b] = unvoicedBands[(size_t) j];
        double sum = 0.0;

        for (int i = a; i <= b; ++i)
            sum += power[(size_t) i];

        const double mean = sum / (b - a + 1);
        // Each band adds its mean bin power in dB against the frame's reference sum, so a change
        // in overall gain cancels; findRings divides the sum by unvoicedFrames, and the 1e-30
        // keeps a silent band finite.
        unvoicedSum[(size_t) j] += 10.0 * std::log10 (mean / ref + 1e-30);
    }

    ++unvoicedFrames;
}

void VoiceAnalyser::analyseVoicedFrame (double sumSquares) noexcept
{
    const int N = fftSize;
    const double level = frameLevelDb (sumSquares, N);
    // A full frame's hop is N/4, so here the peak falls 0.128 dB per hop at 48 kHz.
    voicedPeakDb = std::max (voicedPeakDb - (N / 4) * kPeakFallDbPerSecond / sampleRate, level);

    if (level < kLevelFloorDb || level < voicedPeakDb - kLevelBelowPeakDb)
        return;

    // The entry written half a frame before the frame's last sample.
    const int historySize = (int) clarityHistory.size();
    // The double modulo keeps the index non-negative when the look-back crosses the start of the
    // history.
    const int centre = ((historyIndex - (N / 128 + 1)) % historySize + historySize) % historySize;
    const float clarity = clarityHistory[(size_t) centre];
    const float f0 = pitchHistory[(size_t) centre];

    // Written as a negation, so a NaN clarity or f0 also returns.
    if (! (clarity > kVoicedClarity && f0 > kVoicedLowHz && f0 < kVoicedHighHz))
        return;

    // Each accepted frame counts as one hop of voiced time.
    voicedSeconds += (double) (N / 4) / sampleRate;

    const double f = (double) f0;
    // Semitone bins from kPitchBaseHz, taken by floor rather than by rounding as the row below is;
    // pitches outside the histogram land in its end bins.
    const int histogramBin = std::clamp ((int) std::floor (12.0 * std::log2 (f / kPitchBaseHz)), 0, kPitchHistogramBins - 1);
    pitchHistogram[histogramBin] += 1.0;

    windowFrame (N, fullWindow);
    fullFft->performFrequencyOnlyForwardTransform (fftBuffer.data(), true);
    const double binHz = sampleRate / N;
    const double ref = powerSpectrum (N, voicedRefBins);

    if (ref <= 0.0)
        return;

    const int lastBin = N / 2 - 1;
    harmonics.clear();

    // The floor around a peak lies more than 0.3 f from it: at this many bins or more.
    const double floorGap = 0.3 * f;
    int floorDistance = 0;

    // Smallest whole bin count whose span exceeds 0.3 f: at 200 Hz and 48 kHz (11.72 Hz bins), 5
    // bins give 58.6 Hz, not above 60, so it is 6.
    while (! (floorDistance * binHz > floorGap))
        ++floorDistance;

    // Harmonics from the third up to below 10.4 kHz, stopping early at kHarmonicCapacity peaks; at
    // 200 Hz that is k = 3 to 51.
    for (int k = 3; k * f < kHarmonicTopHz && (int) harmonics.size() < kHarmonicCapacity; ++k)
    {
        const double h = k * f;
        // The peak is sought within 2.5% of the harmonic: for h = 1000 Hz at 48 kHz, bins 83 (975
        // / 11.72 = 83.2) to 88 (1025 / 11.72 = 87.5, plus one).
        const int lo = std::max (1, (int) (0.975 * h / binHz));
        const int hi = std::min ((int) (1.025 * h / binHz) + 1, lastBin);

        // Above half the rate there is nothing to search.
        if (lo > hi)
            continue;

        int peakBin = lo;

        for (int i = lo + 1; i <= hi; ++i)
            if (power[(size_t) i] > power[(size_t) peakBin])
                peakBin = i;

        const double peakPower = power[(size_t) peakBin];
        // The floor is the lowest bin within half a harmonic spacing of h but at least
        // floorDistance bins from the peak; when neither side has such a bin, the peak is kept
        // without the floor test.
        const int floorLo = std::max (1, (int) ((h - f / 2.0) / binHz));
        const int floorHi = std::min ((int) ((h + f / 2.0) / binHz), lastBin);
        bool hasFloor = false;
        double floorPower = 0.0;

        auto searchFloor = [&] (int from, int to)
        {
            for (int i = from; i <= to; ++i)
            {
                if (! hasFloor || power[(size_t) i] < floorPower)
                {
                    floorPower = power[(size_t) i];
                    hasFloor = true;
                }
            }
        };

        searchFloor (floorLo, std::min (floorHi, peakBin - floorDistance));
        searchFloor (std::max (floorLo, peakBin + floorDistance), floorHi);

        // A peak less than 10 dB over its floor is not taken as a harmonic.
        if (hasFloor && 10.0 * std::log10 (peakPower / (floorPower + 1e-30)) < kMinPeakOverFloorDb)
            continue;

        // Stored at the peak bin's frequency, in dB against the frame's reference power.
        harmonics.push_back ({ peakBin * binHz, 10.0 * std::log10 (peakPower / ref + 1e-30) });
    }

    // The nearest semitone of f0, clamped to the rows; excess is kept per row, so findRings can
    // ask for the same ring at several pitches.
    const int row = std::clamp ((int) std::lround (12.0 * std::log2 (f / kPitchBaseHz)), 0, kPitchRows - 1);
    const int numPeaks = (int) harmonics.size();

    for (int p = 0; p < numPeaks; ++p)
    {
        const auto& peak = harmonics[(size_t) p];

        // Only peaks inside the ring range are scored, but every peak still serves as a neighbour
        // of others.
        if (peak.freqHz < kRingLowHz || peak.freqHz > kRingHighHz)
            continue;

        neighbourLevels.clear();

        for (int q = 0; q < numPeaks; ++q)
        {
            if (q == p)
                continue;

            const double neighbourHz = harmonics[(size_t) q].freqHz;

            // Far outside a third of an octave the logarithm cannot decide otherwise; only near
            // the edge is it taken.
            if (neighbourHz > peak.freqHz * kNeighbourRatioBound || neighbourHz * kNeighbourRatioBound < peak.freqHz)
                continue;

            if (std::abs (std::log2 (neighbourHz / peak.freqHz)) < 1.0 / 3.0)
                neighbourLevels.push_back (harmonics[(size_t) q].levelDb);
        }

        // With fewer than two neighbours there is no baseline to compare against.
        if (neighbourLevels.size() < 2)
            continue;

        // With neighbours at -30 and -26 dB, the upper median is -26, so a peak at -20 dB adds 6
        // dB to its cell.
        const double median = upperMedian (neighbourLevels);
        const int column = (int) std::lround (kRingBinsPerOctave * std::log2 (peak.freqHz / kRingLowHz));

        // The row was clamped, but a column outside the bins is dropped.
        if (column < 0 || column >= numBins)
            continue;

        const auto cell = (size_t) (row * numBins + column);
        excessSum[cell] += peak.levelDb - median;
        excessCount[cell] += 1.0;
    }
}

void VoiceAnalyser::detrendByNeighbourMedian (const std::vector<double>& values, const std::vector<uint8_t>& valid,
                                              std::vector<double>& out) noexcept
{
    // Bins without enough valid neighbours keep -99, below every threshold findRings applies.
    std::fill (out.begin(), out.begin() + numBins, kNoProminence);

    for (int b = 0; b < numBins; ++b)
    {
        if (valid[(size_t) b] == 0)
            continue;

        medianScratch.clear();

        // Neighbours start at distance 2, so the bins right beside b never enter its baseline; up
        // to 16 bins each side are taken.
        for (int d = 2; d <= kNeighbourReach; ++d)
        {
            for (const int n : { b - d, b + d })
                if (n >= 0 && n < numBins && valid[(size_t) n] != 0)
                    medianScratch.push_back (values[(size_t) n]);
        }

        // At least six neighbours are needed; near either end only one side contributes.
        if ((int) medianScratch.size() >= kMinNeighbours)
            out[(size_t) b] = values[(size_t) b] - upperMedian (medianScratch);
    }
}

int VoiceAnalyser::findRings (VoiceProfile::Ring* rings) noexcept
{
    const auto bins = (size_t) numBins;
    std::fill (voicedMedian.begin(), voicedMedian.end(), 0.0);
    std::fill (voicedValid.begin(), voicedValid.end(), (uint8_t) 0);

    // Unvoiced bins count only after more than 30 frames, and only where prepare built a band.
    for (int b = 0; b < numBins; ++b)
        unvoicedValid[(size_t) b] = (unvoicedFrames > kMinUnvoicedFrames && b < unvoicedBandCount) ? 1 : 0;

    for (int b = 0; b < numBins; ++b)
    {
        // Mean of the per-frame dB values, zero before any frame.
        unvoicedMean[(size_t) b] = unvoicedFrames > 0 ? unvoicedSum[(size_t) b] / unvoicedFrames : 0.0;

        rowScratch.clear();

        for (int r = 0; r < kPitchRows; ++r)
        {
            double sum = 0.0, count = 0.0;

            // Each row pools bins b - 1 to b + 1, so an excess landing one bin off still counts; a
            // row needs three observations in that span.
            for (int c = std::max (0, b - 1); c <= std::min (numBins - 1, b + 1); ++c)
            {
                sum += excessSum[(size_t) r * bins + (size_t) c];
                count += excessCount[(size_t) r * bins + (size_t) c];
            }

            if (count >= 3.0)
                rowScratch.push_back (sum / count);
        }

        // A bin is valid once six or more rows qualify; its value is the upper median of their
        // means, so a few rows with an unusual excess do not decide it.
        if ((int) rowScratch.size() >= kMinUsableRows)
        {
            voicedValid[(size_t) b] = 1;
            voicedMedian[(size_t) b] = upperMedian (rowScratch);
        }
    }

    detrendByNeighbourMedian (unvoicedMean, unvoicedValid, unvoicedProminence);
    detrendByNeighbourMedian (voicedMedian, voicedValid, voicedProminence);

    int count = 0;

    // The first and last bins are never candidates, as each needs a neighbour on both sides.
    for (int k = 1; k <= numBins - 2; ++k)
    {
        const double c = unvoicedProminence[(size_t) k];

        // A candidate needs 3 dB of unvoiced prominence and must be no lower than either
        // neighbour; a tie with a neighbour keeps both.
        if (c < kMinUnvoicedProminence || c < unvoicedProminence[(size_t) k - 1] || c < unvoicedProminence[(size_t) k + 1])
            continue;

        double d = kNoProminence;

        // Support is the highest voiced prominence within two bins either side, starting from -99
        // so that no valid neighbour means no support.
        for (int m = std::max (0, k - 2); m <= std::min (numBins - 1, k + 2); ++m)
            d = std::max (d, voicedProminence[(size_t) m]);

        // Support must reach 1 dB, and 0.75 of it, capped at 8 dB, plus the unvoiced prominence
        // must reach 7: c = 4 with d = 4 gives 7 and passes, c = 3 with d = 2 gives 4.5 and fails.
        if (d < kMinVoicedSupport || kVoicedSupportWeight * std::min (d, kVoicedSupportCap) + c < kMinRingScore)
            continue;

        // The ring's strength is its unvoiced prominence in dB, at the bin's centre frequency.
        const VoiceProfile::Ring candidate { (float) ringBinHz (k), (float) c };

        // Kept strongest first; at equal strength the lower bin stays ahead.
        int position = 0;

        while (position < count && rings[position].gainDb >= candidate.gainDb)
            ++position;

        // With the list full and every kept ring at least as strong, the candidate is dropped.
        if (position >= kMaxRings)
            continue;

        // Shifts the tail down one place; with the list full, the weakest entry falls off the end.
        for (int i = std::min (count, kMaxRings - 1); i > position; --i)
            rings[i] = rings[i - 1];

        rings[position] = candidate;
        count = std::min (count + 1, kMaxRings);
    }

    // At most kMaxRings; entries at and beyond the count are left as the caller passed them.
    return count;
}
