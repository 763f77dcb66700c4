/*
 * Checks the fixed outward answers of VandelProcessor, the values it holds before prepareToPlay,
 * and the channel layouts it accepts. Its name, tail, latency, MIDI and program answers are
 * compared exactly. The editor it creates must belong to the caller, so destroying it leaves the
 * processor without an active editor.
 */
#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "VandelProcessor.h"

using vandel::test::busesLayout;
using Set = juce::AudioChannelSet;

TEST (ProcessorShell, FixedAnswers)
{
    VandelProcessor p;
    EXPECT_EQ (p.getName(), "Vandel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.01);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    p.prepareToPlay (96000, 256);
    // The tail is compared exactly again after preparing at 96 kHz, so it does not follow the
    // sample rate or the block size.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.01);
}

TEST (ProcessorShell, DefaultsBeforePreparation)
{
    // Nothing is prepared here, so these are the values the display and the active profile hold
    // before any host call.
    VandelProcessor p;
    EXPECT_EQ (p.display.sampleRate.load(), 48000.0);
    EXPECT_EQ (p.display.mudBand.load(), 5);
    EXPECT_EQ (p.display.honkBand.load(), 10);
    EXPECT_EQ (p.activeProfile.learnedSec, 0.0f);
    EXPECT_EQ (p.activeProfile.ringCount, 0);
    EXPECT_FALSE (p.activeProfile.ringsSet);
    for (const auto& r : p.activeProfile.rings)
    {
        EXPECT_EQ (r.freq, 0.0f);
        EXPECT_EQ (r.gainDb, 0.0f);
    }
    for (const auto& f : p.display.ringFreqHz)
        EXPECT_EQ (f.load(), 0.0f);

    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
}

TEST (ProcessorShell, BusLayouts)
{
    VandelProcessor p;
    struct Case { Set in, out; bool accepted; };
    // Mono or stereo in, with mono or stereo out of at least as many channels, is accepted. Stereo
    // into mono, any disabled bus and every surround or LCR set are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::mono(), Set::create5point1(), false },
        { Set::createLCR(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (busesLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorShell, EditorIsOwnedByTheCaller)
{
    VandelProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    // The editor is destroyed through the caller's pointer. The processor must then report no
    // active editor and still answer its name.
    editor.reset();
    EXPECT_EQ (p.getActiveEditor(), nullptr);
    EXPECT_EQ (p.getName(), "Vandel");
}
