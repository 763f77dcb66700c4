#include <gtest/gtest.h>

#include "AudioThread.h"
#include "VandelEditorProbe.h"
#include "VoiceFixture.h"

using namespace vandel::test;

namespace
{
// One life of an editor as a host gives it: created, animated and painted for a few ticks, destroyed;
// with relearn, its Relearn button is clicked on the way.
void runEditor (VandelProcessor& p, bool relearn)
{
    std::unique_ptr<juce::AudioProcessorEditor> owned (p.createEditor());
    auto* editor = dynamic_cast<VandelEditor*> (owned.get());
    ASSERT_NE (editor, nullptr);

    for (int tick = 0; tick < 4; ++tick)
    {
        VandelEditorProbe::tick (*editor);
        const auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (920, 530));

        if (relearn && tick == 1)
            VandelEditorProbe::relearnButton (*editor).onClick();
    }
}
} // namespace

// A learning session on the audio thread while the message thread opens, animates, paints and closes
// editors and presses Relearn: the RealtimeSanitizer build fails on any allocation, lock or wait on the
// audio path, the ThreadSanitizer build on any race between the editors and the audio thread.
TEST (EditorAudioThread, LearningSessionWhileEditorsComeAndGo)
{
    auto singer = neutralVoice (48000.0, 40.0);
    singer.resonanceHz = 3100.0;
    singer.sibilants = true;

    VandelProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto& display = p.display;
    AudioThread audio (p, renderVoice (singer), 512, false);
    const auto sessionBlocks = (int) (40.0 * 48000.0 / 512.0);

    // Learning runs to its end with editors coming and going.
    while (display.learnedSeconds.load() < kLearnSeconds && audio.blocks() < 4 * sessionBlocks)
        runEditor (p, false);

    ASSERT_GE (display.learnedSeconds.load(), kLearnSeconds) << "the voice was learned";

    // Relearn from the editor; the engine takes it at its next block and starts again.
    runEditor (p, true);
    const auto pressedAt = audio.blocks();

    while (display.learnedSeconds.load() >= kLearnSeconds && audio.blocks() < pressedAt + sessionBlocks)
        runEditor (p, false);

    EXPECT_LT (display.learnedSeconds.load(), kLearnSeconds) << "learning started again";

    for (int round = 0; round < 6; ++round)
        runEditor (p, round % 2 == 0);
}
