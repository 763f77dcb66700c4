// The editor's cost on the message thread, in its most expensive state: a learned voice with four rings
// and all four live moves active, so every paint designs 19 sections and draws both curves.
#include <benchmark/benchmark.h>

#include "VandelEditorProbe.h"

namespace
{
void publishWorstCase (DisplayValues& d)
{
    const float bandGains[kNumEqBands] { 2.5f, -1.8f, 3.1f, -2.4f, 1.2f, -3.3f, 2.2f, 1.7f, -1.1f, 2.8f, 3.5f };
    const float ringFrequencies[kMaxRings] { 420.0f, 1250.0f, 3100.0f, 6800.0f };

    for (int i = 0; i < kNumEqBands; ++i)
        d.staticGainDb[i] = bandGains[i];

    for (int i = 0; i < kMaxRings; ++i)
    {
        d.ringFreqHz[i] = ringFrequencies[i];
        d.ringGainDb[i] = -4.0f - (float) i;
    }

    d.mudGainDb = -3.2f;
    d.honkGainDb = -2.1f;
    d.presenceGainDb = 2.4f;
    d.airGainDb = 3.0f;
    d.mudHoldDb = -4.0f;
    d.honkHoldDb = -2.6f;
    d.presenceHoldDb = 3.1f;
    d.airHoldDb = 3.4f;
    d.learnedSeconds = 30.0f;
    d.voiceHeard = true;
    d.inputLevel = 0.7f;
}

// An editor as the host's view holds it, and the image its window paints into.
struct PaintedEditor
{
    PaintedEditor()
    {
        publishWorstCase (processor.display);
        editor.reset (dynamic_cast<VandelEditor*> (processor.createEditor()));
    }

    VandelProcessor processor;
    std::unique_ptr<VandelEditor> editor;
    juce::Image frame { juce::Image::ARGB, 920, 530, true, juce::SoftwareImageType() };
};

void paintWholeEditor (benchmark::State& state)
{
    PaintedEditor painted;

    for (auto _ : state)
    {
        juce::Graphics g (painted.frame);
        painted.editor->paintEntireComponent (g, true);
    }
}

// The tick, then one paint clipped to the four regions it invalidates, as the window's repaint does.
void tickWithRepaints (benchmark::State& state)
{
    PaintedEditor painted;
    auto& editor = *painted.editor;
    const auto regions = VandelEditorProbe::tickRegions (editor);

    for (auto _ : state)
    {
        VandelEditorProbe::tick (editor);
        juce::Graphics g (painted.frame);
        g.reduceClipRegion (regions);
        editor.paintEntireComponent (g, true);
    }
}

// The curve alone: its sections designed and both curves evaluated, filled and stroked.
void paintCurve (benchmark::State& state)
{
    PaintedEditor painted;
    auto& curve = VandelEditorProbe::curve (*painted.editor);
    juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        curve.paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (paintWholeEditor)->Name ("Editor/paint")->Unit (benchmark::kMillisecond);
BENCHMARK (tickWithRepaints)->Name ("Editor/tick")->Unit (benchmark::kMillisecond);
BENCHMARK (paintCurve)->Name ("Editor/curve")->Unit (benchmark::kMillisecond);
