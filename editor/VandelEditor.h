#pragma once

#include "VandelProcessor.h"
#include "CurveDisplay.h"
#include "Knob.h"
#include "Palette.h"
#include "VandelLookAndFeel.h"
#include "quill/VersionTag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The plug-in's 920 × 530 window: curve, knobs, meters, learning status and Relearn.
class VandelEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit VandelEditor (VandelProcessor&);
    ~VandelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The learning status for a number of seconds learned: its first line, that line's colour
    // and the secondary line (empty when there is none).
    struct StatusLines
    {
        juce::String line1;
        juce::Colour colour1;
        juce::String line2;
    };

    static StatusLines getStatusLines (float learnedSeconds);

    // A meter's value text: one decimal, "+" on lifts, "0.0" for anything under 0.05 dB.
    static juce::String getMeterValueText (float gainDb);

    // Lies over the status text so that the tooltip window finds its tip there.
    class StatusArea : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        ~StatusArea() override = default;
    };

private:
    friend struct VandelEditorProbe;

    void timerCallback() override;
    void relearn();
    void drawStaticLayer (juce::Graphics&);
    void drawLearningStatus (juce::Graphics&);
    void drawBandMeters (juce::Graphics&);
    void drawMeterFrames (juce::Graphics&);
    juce::Rectangle<float> meterColumn (int) const;
    static void paintClippedTo (juce::Graphics&, juce::Rectangle<int> area, const std::function<void()>& draw);

    // The regions a tick repaints (the whole curve, the meters, the status and the lamp), and the
    // window cut along them.
    juce::Rectangle<int> metersRegion() const;
    juce::Rectangle<int> statusRegion() const;
    juce::Rectangle<int> lampRegion() const;
    std::array<juce::Rectangle<int>, 4> tickRegions() const;
    juce::RectangleList<int> layerPieces() const;

    VandelProcessor& processor;
    VandelLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    CurveDisplay curve { processor };
    Knob mudKnob { processor.apvts, "mud", "Mud", Knob::Size::medium, mudColour };
    Knob resonanceKnob { processor.apvts, "resonance", "Resonance", Knob::Size::medium, resonanceColour };
    Knob clarityKnob { processor.apvts, "clarity", "Clarity", Knob::Size::large, clarityColour };
    Knob airKnob { processor.apvts, "air", "Air", Knob::Size::medium, airColour };
    Knob outputKnob { processor.apvts, "output", "Output", Knob::Size::small, accentColour };
    juce::TextButton relearnButton { "Relearn" };
    juce::Rectangle<float> correctionPanel, metersPanel, voicePanel, outputPanel;
    juce::Point<float> lampCentre;
    float lampIntensity = 0.42f;
    float singingSmoothed = 0.0f;
    StatusArea statusArea;
    juce::Rectangle<float> statusBounds;
    float pulsePhase = 0.0f;
    bool firstTick = true;
    float pulseLevel = 0.0f;
    float meterGain[4] {};
    float meterPeak[4] {};
    juce::Image staticLayer; // what never changes between ticks, at staticLayerScale physical pixels per pixel
    float staticLayerScale = 0.0f;
    quill::VersionTag versionTag; // last, so it goes first: the last tag also ends the update check

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandelEditor)
};
