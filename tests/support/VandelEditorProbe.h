#pragma once

#include "editor/VandelEditor.h"

// Reaches the editor's animation state, which the window only shows as pixels.
struct VandelEditorProbe
{
    static void tick (VandelEditor& e) { e.timerCallback(); }
    static float pulseLevel (const VandelEditor& e) { return e.pulseLevel; }
    static float pulsePhase (const VandelEditor& e) { return e.pulsePhase; }
    static float lampIntensity (const VandelEditor& e) { return e.lampIntensity; }
    static float meterGain (const VandelEditor& e, int i) { return e.meterGain[i]; }
    static float meterPeak (const VandelEditor& e, int i) { return e.meterPeak[i]; }
    static juce::Rectangle<float> statusBounds (const VandelEditor& e) { return e.statusBounds; }
    static juce::Rectangle<float> metersPanel (const VandelEditor& e) { return e.metersPanel; }
    static juce::Point<float> lampCentre (const VandelEditor& e) { return e.lampCentre; }

    // The four regions a tick repaints: the curve, the meters card and the status grown by 2 px, the lamp.
    static juce::RectangleList<int> tickRegions (const VandelEditor& e)
    {
        juce::RectangleList<int> regions;

        for (const auto& r : e.tickRegions())
            regions.add (r);

        return regions;
    }
    static juce::TextButton& relearnButton (VandelEditor& e) { return e.relearnButton; }
    static CurveDisplay& curve (VandelEditor& e) { return e.curve; }
    static VandelEditor::StatusArea& statusArea (VandelEditor& e) { return e.statusArea; }
    static quill::VersionTag& versionTag (VandelEditor& e) { return e.versionTag; }
    static Knob& knob (VandelEditor& e, int i)
    {
        Knob* knobs[] { &e.mudKnob, &e.resonanceKnob, &e.clarityKnob, &e.airKnob, &e.outputKnob };
        return *knobs[i];
    }
};
