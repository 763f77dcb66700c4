/*
 * Feeds VoiceAnalyser hand-built evidence and checks how findRings ranks it into rings, then how
 * VandelProcessor::finaliseRings writes rings and a pitch range into the active profile. Evidence
 * resets the analyser and writes straight into its accumulators (unvoicedSum, excessSum,
 * excessCount), so each test sets the prominences it wants. search applies that evidence and
 * collects the rings. The detrend test calls detrendByNeighbourMedian alone on chosen values and
 * validity flags. The FinaliseRings tests prepare a processor at 48 kHz and fill its pitch
 * histogram directly.
 */
#include <gtest/gtest.h>
#include "VandelProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// At 48 bins per octave from 1 kHz, 145 bins span three octaves, so bin 144 is 8 kHz.
constexpr int kBins = 145;

// Bin centre frequency. For example bin 48 is 2000 Hz, and bin 60 is 1000 * 2^1.25, about 2378 Hz.
double binHz (int k) { return 1000.0 * std::pow (2.0, k / 48.0); }

// Evidence built so that the unvoiced prominence of each bin equals `unvoiced` where it is a lone
// spike over 0, and the voiced prominence equals the level of a flat block of at least five bins.
struct Evidence
{
    std::vector<double> unvoiced = std::vector<double> (kBins, 0.0);
    std::vector<double> voiced = std::vector<double> (kBins, 0.0);
    // 31 frames is the fewest the analyser accepts as unvoiced evidence. With 30, every unvoiced
    // prominence reads -99.
    int unvoicedFrames = 31;
    // Six rows of voiced cells make a bin's voiced evidence valid; five do not.
    int rows = 6;

    // A lone unvoiced spike at k and an eleven-bin voiced block from k-5 to k+5, clipped to the
    // bin range. For bin k, both prominences then come out as the levels given.
    void ring (int k, double unvoicedDb, double voicedDb)
    {
        unvoiced[(size_t) k] = unvoicedDb;

        for (int m = k - 5; m <= k + 5; ++m)
            if (m >= 0 && m < kBins)
                voiced[(size_t) m] = voicedDb;
    }

    // Writes sums, not means. Each unvoiced sum is the level times unvoicedFrames, so the mean per
    // frame is the level. Each voiced cell holds the level with a count of 1.
    void applyTo (VoiceAnalyser& va) const
    {
        // Resetting first keeps the evidence of an earlier search out of this one.
        va.reset();
        va.unvoicedFrames = unvoicedFrames;

        for (int b = 0; b < kBins; ++b)
            va.unvoicedSum[(size_t) b] = unvoiced[(size_t) b] * unvoicedFrames;

        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < kBins; ++c)
            {
                // The voiced cells are stored row by row, kBins per row, so row r and bin c sit at
                // r * kBins + c.
                va.excessSum[(size_t) (r * kBins + c)] = voiced[(size_t) c];
                va.excessCount[(size_t) (r * kBins + c)] = 1.0;
            }
        }
    }
};

struct Found
{
    int count = 0;
    VoiceProfile::Ring rings[kMaxRings] {};
};

Found search (VoiceAnalyser& va, const Evidence& evidence)
{
    evidence.applyTo (va);
    Found f;
    // findRings fills the slots from the front and returns how many it wrote. The tests check that
    // the slots after that count stay zero.
    f.count = va.findRings (f.rings);
    return f;
}

class RingFinder : public testing::Test
{
protected:
    // Every test gets an analyser prepared at 48 kHz.
    void SetUp() override { va.prepare (48000.0); }
    VoiceAnalyser va;
};
} // namespace

TEST_F (RingFinder, DetrendSubtractsTheUpperMedianOfValidNeighbours)
{
    std::vector<double> values (kBins, 0.0);
    std::vector<uint8_t> valid (kBins, 1);
    std::vector<double> out (kBins, 0.0);

    values[70] = 10.0;
    // A lone spike of 10 over zeros keeps its full height, because its neighbour median is 0.
    va.detrendByNeighbourMedian (values, valid, out);
    EXPECT_EQ (out[70], 10.0);
    EXPECT_EQ (out[68], 0.0); // one spike among 30 neighbours does not move the median
    EXPECT_EQ (out[71], 0.0); // the bins right next to a bin are not its neighbours

    // A rising line: 30 neighbours b-16..b-2, b+2..b+16, rank 15 is b+2.
    for (int b = 0; b < kBins; ++b)
        values[(size_t) b] = b;

    va.detrendByNeighbourMedian (values, valid, out);
    EXPECT_EQ (out[72], -2.0);
    // At the lower edge only the neighbours inside the range count, so bin 0 has 15 of them
    // instead of 30.
    EXPECT_EQ (out[0], -9.0); // 15 neighbours 2..16, rank 7 is 9

    // Six valid neighbours are enough, five are not; an invalid bin is -99 whatever its value.
    std::fill (valid.begin(), valid.end(), (uint8_t) 0);
    std::fill (values.begin(), values.end(), 0.0);
    values[50] = 20.0;
    valid[50] = 1;
    // Bins 49 and 51 sit right next to bin 50, so they are not its neighbours. That leaves only 52
    // to 56: five valid neighbours, one too few, so bin 50 reads -99.
    valid[49] = valid[51] = 1;

    for (int m = 52; m <= 56; ++m)
    {
        valid[(size_t) m] = 1;
        values[(size_t) m] = m - 51; // 1..5
    }

    va.detrendByNeighbourMedian (values, valid, out);
    EXPECT_EQ (out[50], -99.0);
    // Bin 40 is itself invalid, so it reads -99 whatever its neighbours hold.
    EXPECT_EQ (out[40], -99.0);

    valid[57] = 1;
    values[57] = 6.0; // neighbours 1..6: upper median 4
    va.detrendByNeighbourMedian (values, valid, out);
    EXPECT_EQ (out[50], 20.0 - 4.0);
}

TEST_F (RingFinder, CandidateNeedsUnvoicedAndVoicedEvidence)
{
    struct Case
    {
        double c, d;
        bool ring;
    };

    // Each comment computes 0.75 * d + c, with d capped at 8, and compares it against 7. The cases
    // also set the other bounds: a c of 2.9 fails where 3 would pass, and a d of 0.5 fails where 1
    // passes.
    const Case cases[] = {
        { 3.0, 8.0, true },    // 0.75 * 8 + 3 = 9
        { 3.0, 5.0, false },   // 6.75
        { 5.5, 2.0, true },    // exactly 7
        { 4.0, 20.0, true },   // d counts as 8: 10
        { 2.9, 20.0, false },  // unvoiced prominence below 3
        { 20.0, 0.5, false },  // no voiced support
        { 20.0, 1.0, true },
    };

    for (const auto& c : cases)
    {
        Evidence e;
        e.ring (60, c.c, c.d);
        const auto f = search (va, e);
        SCOPED_TRACE (testing::Message() << "c " << c.c << ", d " << c.d);
        // The prominences are read back first, to confirm that Evidence produced the intended
        // levels before the ring count is judged.
        EXPECT_NEAR (va.unvoicedProminence[60], c.c, 1e-12);
        EXPECT_NEAR (va.voicedProminence[60], c.d, 1e-12);
        ASSERT_EQ (f.count, c.ring ? 1 : 0);

        if (c.ring)
        {
            EXPECT_FLOAT_EQ (f.rings[0].freq, (float) binHz (60));
            // A found ring's gain is the unvoiced prominence alone, not the combined score.
            EXPECT_FLOAT_EQ (f.rings[0].gainDb, (float) c.c);
        }

        // The second slot stays zero in every case, so at most one ring was written.
        EXPECT_EQ (f.rings[1].freq, 0.0f);
        EXPECT_EQ (f.rings[1].gainDb, 0.0f);
    }
}

TEST_F (RingFinder, EvidenceThresholds)
{
    Evidence e;
    e.ring (60, 6.0, 4.0);

    // With 30 frames the unvoiced prominence drops to -99 and nothing is found; 31 frames find the
    // ring.
    e.unvoicedFrames = 30;
    EXPECT_EQ (search (va, e).count, 0);
    EXPECT_EQ (va.unvoicedProminence[60], -99.0);
    e.unvoicedFrames = 31;
    EXPECT_EQ (search (va, e).count, 1);

    // Five voiced rows leave voicedValid at 0 and no ring is found; six rows make it 1.
    e.rows = 5;
    EXPECT_EQ (search (va, e).count, 0);
    EXPECT_EQ (va.voicedValid[60], 0);
    e.rows = 6;
    EXPECT_EQ (search (va, e).count, 1);
    EXPECT_EQ (va.voicedValid[60], 1);

    // Voiced support counts from up to two bins away. The voiced median of a bin already spans
    // its two neighbours, so a block beginning at bin 64 first shows at bin 63: too far.
    Evidence shifted;
    shifted.unvoiced[60] = 6.0;

    for (int m = 62; m <= 72; ++m)
        shifted.voiced[(size_t) m] = 4.0;

    // The block from 62 first shows at bin 61, one bin from the spike, so its support counts.
    EXPECT_EQ (search (va, shifted).count, 1);

    for (int m = 62; m <= 72; ++m)
        shifted.voiced[(size_t) m] = 0.0;

    for (int m = 64; m <= 74; ++m)
        shifted.voiced[(size_t) m] = 4.0;

    EXPECT_EQ (search (va, shifted).count, 0);

    // A cell row counts only with three contributions over the bin and its two neighbours.
    Evidence sparse;
    sparse.ring (60, 6.0, 4.0);
    sparse.applyTo (va);

    // Zeroing the count of every even bin leaves a three-bin window with at most two contributions
    // in any row. With no row counting, no ring is found.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < kBins; c += 2)
            va.excessCount[(size_t) (r * kBins + c)] = 0.0;

    VoiceProfile::Ring rings[kMaxRings] {};
    EXPECT_EQ (va.findRings (rings), 0);
}

TEST_F (RingFinder, StrongestFirstAtMostFour)
{
    // In bin order: 4, 9, 6, 9, 5, 7 dB.
    Evidence e;
    // The bins lie 24 apart, farther than the 16-bin neighbour reach and the five-bin voiced
    // blocks. No ring's evidence therefore touches another's.
    const int bins[] = { 12, 36, 60, 84, 108, 132 };
    const double gains[] = { 4.0, 9.0, 6.0, 9.0, 5.0, 7.0 };

    for (int i = 0; i < 6; ++i)
        e.ring (bins[i], gains[i], 8.0);

    const auto f = search (va, e);
    ASSERT_EQ (f.count, 4);
    const int expectedBins[] = { 36, 84, 132, 60 }; // equal gains: the lower bin first

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (f.rings[i].freq, (float) binHz (expectedBins[i]));
        EXPECT_FLOAT_EQ (f.rings[i].gainDb, (float) e.unvoiced[(size_t) expectedBins[i]]);
    }

    // Searching again reads the same evidence the same way.
    VoiceProfile::Ring again[kMaxRings] {};
    // A second call on the same evidence must return the same rings in the same order.
    ASSERT_EQ (va.findRings (again), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (again[i].freq, f.rings[i].freq);
}

TEST_F (RingFinder, FifthCandidateReplacesTheFourthOnlyWhenStronger)
{
    // With gains 8, 7, 6 and 5, the fourth place is held by 5 dB at bin 84. A fifth candidate at
    // bin 108 loses the tie at 5 dB but displaces it at 5.5 dB.
    const int bins[] = { 12, 36, 60, 84, 108 };

    for (const double fifth : { 5.0, 5.5 })
    {
        Evidence e;
        const double gains[] = { 8.0, 7.0, 6.0, 5.0, fifth };

        for (int i = 0; i < 5; ++i)
            e.ring (bins[i], gains[i], 8.0);

        const auto f = search (va, e);
        SCOPED_TRACE (fifth);
        ASSERT_EQ (f.count, 4);
        EXPECT_FLOAT_EQ (f.rings[3].freq, (float) binHz (fifth > 5.0 ? 108 : 84));
        EXPECT_FLOAT_EQ (f.rings[3].gainDb, (float) (fifth > 5.0 ? fifth : 5.0));
    }
}

TEST_F (RingFinder, PlateauOfTwoBinsGivesTwoRings)
{
    Evidence e;
    // Bins 70 and 71 share 6 dB, so neither counts as the lower of the pair and both become rings,
    // the lower bin first.
    e.ring (70, 6.0, 5.0);
    e.unvoiced[71] = 6.0;
    const auto f = search (va, e);
    ASSERT_EQ (f.count, 2);
    EXPECT_FLOAT_EQ (f.rings[0].freq, (float) binHz (70));
    EXPECT_FLOAT_EQ (f.rings[1].freq, (float) binHz (71));
}

TEST_F (RingFinder, NoEvidenceNoRings)
{
    // With no evidence at all, findRings returns 0 and every slot stays zero.
    VoiceProfile::Ring rings[kMaxRings] {};
    va.reset();
    EXPECT_EQ (va.findRings (rings), 0);

    for (const auto& r : rings)
    {
        EXPECT_EQ (r.freq, 0.0f);
        EXPECT_EQ (r.gainDb, 0.0f);
    }
}

//==============================================================================
namespace
{
class FinaliseRings : public testing::Test
{
protected:
    // The processor is prepared at 48 kHz before each test calls finaliseRings.
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    // Replaces the whole pitch histogram: every bin not listed holds 0.
    void setHistogram (std::initializer_list<std::pair<int, double>> counts)
    {
        std::fill (std::begin (processor.voice.pitchHistogram), std::end (processor.voice.pitchHistogram), 0.0);

        for (const auto& [bin, n] : counts)
            processor.voice.pitchHistogram[bin] = n;
    }

    VandelProcessor processor;
};

// Centre of a semitone-wide pitch histogram bin counted from 70 Hz. For bin 18 that is 70 *
// 2^(18.5/12), about 203.79 Hz, as in the first case.
double semitoneCentre (int bin) { return 70.0 * std::pow (2.0, (bin + 0.5) / 12.0); }
} // namespace

TEST_F (FinaliseRings, PitchRangeFromHistogramPercentiles)
{
    struct Case
    {
        std::initializer_list<std::pair<int, double>> counts;
        double lo, hi;
    };

    // A single bin of 50 sets both ends to its centre, while 49 leaves both at 0. In the fourth
    // case the 15 counts at bin 24 fall outside the top end (bin 12, 144.1 Hz). In the fifth case
    // the lowest 20 counts fall below the low end (bin 24).
    const Case cases[] = {
        { { { 18, 50.0 } }, 203.79, 203.79 },
        { { { 18, 49.0 } }, 0.0, 0.0 },
        { { { 10, 20.0 }, { 30, 80.0 } }, semitoneCentre (10), semitoneCentre (30) },
        { { { 0, 25.0 }, { 12, 60.0 }, { 24, 15.0 } }, 72.05, 144.1 },
        { { { 0, 10.0 }, { 12, 10.0 }, { 24, 30.0 }, { 65, 50.0 } }, 144.1, semitoneCentre (65) },
    };

    for (const auto& c : cases)
    {
        setHistogram (c.counts);
        // ringsSet is cleared before each case, so the check below shows finaliseRings setting it
        // again.
        processor.activeProfile.ringsSet = false;
        processor.finaliseRings (false);
        EXPECT_TRUE (processor.activeProfile.ringsSet);
        EXPECT_NEAR (processor.activeProfile.pitchLo, c.lo, 0.01);
        EXPECT_NEAR (processor.activeProfile.pitchHi, c.hi, 0.01);
    }
}

TEST_F (FinaliseRings, WritesRingsAndForcesTheNotchRedesign)
{
    Evidence e;
    e.ring (40, 7.0, 6.0);
    e.ring (90, 5.0, 6.0);
    e.applyTo (processor.voice);

    // Stale values in slot 3, a count of 4 and a last resonance of 0.6 are planted so the checks
    // below can see finaliseRings replace all of them.
    processor.activeProfile.rings[3] = { 3000.0f, 4.0f };
    processor.activeProfile.ringCount = 4;
    processor.lastRingResonance = 0.6f;
    processor.finaliseRings (true);

    const auto& p = processor.activeProfile;
    EXPECT_TRUE (p.ringsSet);
    ASSERT_EQ (p.ringCount, 2);
    EXPECT_FLOAT_EQ (p.rings[0].freq, (float) binHz (40));
    EXPECT_FLOAT_EQ (p.rings[0].gainDb, 7.0f);
    EXPECT_FLOAT_EQ (p.rings[1].freq, (float) binHz (90));
    EXPECT_EQ (p.rings[2].freq, 0.0f);
    EXPECT_EQ (p.rings[3].freq, 0.0f);
    EXPECT_EQ (p.rings[3].gainDb, 0.0f);
    // lastRingResonance is reset to -1, the value the test name ties to forcing the notch
    // redesign.
    EXPECT_EQ (processor.lastRingResonance, -1.0f);
    // The pitch histogram holds no counts here, so the pitch range stays 0.
    EXPECT_EQ (p.pitchLo, 0.0f);
}
