#pragma once

#include "VandelProcessor.h"
#include "FilterDesign.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// x of a frequency on the 40 Hz .. 16 kHz logarithmic axis of an area.
float xForFrequency (double frequencyHz, const juce::Rectangle<float>& area);

// The learned correction and the live moves, designed afresh on every paint from what the engine publishes.
class CurveDisplay : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    explicit CurveDisplay (VandelProcessor&);
    ~CurveDisplay() override;

    void paint (juce::Graphics&) override;

    // The panel, the regions and both axes: everything of the display that no published value moves.
    void paintBackdrop (juce::Graphics&) const;

    // When set, paint draws only the curves, over a backdrop already drawn where the display lies.
    void setBackdropDrawnBelow (bool);
    bool isBackdropDrawnBelow() const;

    juce::Path buildCurvePath (const juce::Rectangle<float>& plot, bool includeLive) const;
    double responseDbAt (double frequencyHz, bool includeLive) const;

private:
    juce::Rectangle<float> labelRowArea() const;
    juce::Rectangle<float> plotArea() const;
    void rebuildSections();
    double learnedDbAt (const ResponsePoint&) const;
    double withLiveDbAt (double learnedDb, const ResponsePoint&) const;
    void traceCurves (const juce::Rectangle<float>& plot, juce::Path& learned, juce::Path* live) const;

    VandelProcessor& processor;
    BiquadCoeffs bandFilters[kNumEqBands];
    BiquadCoeffs ringFilters[kMaxRings];
    std::vector<BiquadCoeffs> liveFilters;
    double sampleRate = 48000.0;
    bool backdropDrawnBelow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDisplay)
};
