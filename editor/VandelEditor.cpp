#include "VandelEditor.h"

#include "DrawingKit.h"

#include <cmath>

namespace
{
    // Values no engine publishes (NaN, infinity) must not stick in the smoothed state.
    float finiteOr (float value, float fallback)
    {
        return std::isfinite (value) ? value : fallback;
    }
}

VandelEditor::VandelEditor (VandelProcessor& p)
    : AudioProcessorEditor (p), processor (p),
      versionTag (dimTextColour, brightTextColour, makeTrackedFont (8.0f, 2, 0.08f))
{
    addAndMakeVisible (versionTag);
    setLookAndFeel (&lookAndFeel);

    curve.setBackdropDrawnBelow (true);
    addAndMakeVisible (curve);
    for (auto* knob : { &mudKnob, &resonanceKnob, &clarityKnob, &airKnob, &outputKnob })
        addAndMakeVisible (knob);

    relearnButton.setClickingTogglesState (false);
    relearnButton.getProperties().set ("noLamp", true);
    relearnButton.onClick = [this] { relearn(); };
    addAndMakeVisible (relearnButton);

    clarityKnob.slider.setTooltip ("The main control: how much of the learned correction is applied. Vandel listens to the "
                                   "first ~30 s of singing, compares the voice with a balanced, clear vocal, and evens out "
                                   "the difference: less mud and honk, more presence and air if the voice is dull. It also "
                                   "brings the words back on lines sung darker than this singer's usual (a presence lift "
                                   "around 2.5 kHz).");
    mudKnob.slider.setTooltip ("Mud that comes and goes: when the singer leans into the mic or sings low notes and the low "
                               "mids swell, a dip in the low mids follows them down, and lets go as soon as the voice is "
                               "back in balance.");
    resonanceKnob.slider.setTooltip ("Honk and rings. When the 630 Hz..1.6 kHz stretch swells on a nasal, honky vowel, a "
                                     "broad dip follows it down and lets go when the voice is back in balance (a single "
                                     "strong sung note there is left alone). And up to four fixed rings (a mic or room "
                                     "resonance, found while learning) get narrow notches, drawn on the curve.");
    airKnob.slider.setTooltip ("A gentle high shelf (7 kHz and up) that lifts the open vowels and backs off at once on S's, "
                               "T's and breaths, so the voice gets sheen without extra sibilance.");
    outputKnob.slider.setTooltip ("Overall output level. Vandel never changes the level by itself; taking mud out makes it a "
                                  "little quieter, so set the level here or with the fader.");
    statusArea.setTooltip ("Vandel learns each voice from its first 30 seconds of singing. The light pulses while it is "
                           "learning (only while it hears singing) and stays lit once the voice is learned. Press Relearn "
                           "to learn a different voice.");
    addAndMakeVisible (statusArea);
    relearnButton.setTooltip ("Forget this voice and learn it again. Press it for a different singer, mic, mic position or "
                              "room, or if Vandel first learned a scratch take. Not needed for new takes on the same setup "
                              "or level changes. Otherwise the learned correction stays with the session.");

    setSize (920, 530);
    timerCallback();
    startTimer (25);
}

VandelEditor::~VandelEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void VandelEditor::relearn()
{
    processor.relearnRequested.store (true);

    const juce::SpinLock::ScopedLockType lock (processor.profileLock);
    processor.profileSnapshot = VoiceProfile {};
}

void VandelEditor::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    versionTag.setBounds (getWidth() - 336, getHeight() - 22, 300, 14);
    lampCentre = { W - 56.0f, 48.0f };
    relearnButton.setBounds (getWidth() / 2 + 60, getHeight() - 26, 66, 20);
    statusBounds = { W * 0.5f - 240.0f, H - 30.0f, 288.0f, 28.0f };
    statusArea.setBounds (statusBounds.toNearestInt());

    correctionPanel = { 36.0f, 100.0f, W - 254.0f, 210.0f };
    const auto curveArea = correctionPanel.toNearestInt();
    curve.setBounds (curveArea.getX() + 8, curveArea.getY() + 24,
                     juce::jmax (0, curveArea.getWidth() - 16), juce::jmax (0, curveArea.getHeight() - 32));
    metersPanel = { correctionPanel.getRight() + 14.0f, 100.0f, 168.0f, 210.0f };
    voicePanel = { 36.0f, 326.0f, 604.0f, 150.0f };
    outputPanel = { 656.0f, 326.0f, W - 692.0f, 150.0f };

    const auto voice = voicePanel.toNearestInt();
    const auto output = outputPanel.toNearestInt();
    const auto place = [] (Knob& knob, int centreX, int centreY, int width, int height)
    {
        knob.setBounds (centreX - width / 2, centreY - height / 2, width, height);
    };

    place (mudKnob, voice.getX() + 78, voice.getY() + 84, 120, 112);
    place (resonanceKnob, voice.getX() + 196, voice.getY() + 84, 120, 112);
    place (clarityKnob, voice.getX() + 340, voice.getY() + 76, 180, 140);
    place (airKnob, voice.getX() + 500, voice.getY() + 84, 120, 112);
    place (outputKnob, output.getX() + output.getWidth() / 2, output.getY() + 85, 100, 110);
}

// The background, title, cards and footer are drawn once per size and pixel scale; each paint copies them 1:1
// and draws the lamp, the status and the meters over them. None of the three overlaps anything drawn after it
// in the full order, so the picture is the same.
void VandelEditor::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();

    if (! juce::exactlyEqual (scale, staticLayerScale) || staticLayer.getBounds() != size)
    {
        staticLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()),
                                   true, juce::NativeImageType());
        staticLayerScale = scale;

        juce::Graphics layer (staticLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        drawStaticLayer (layer);
    }

    // The layer is opaque: at a whole pixel scale every clip edge covers whole pixels, so a plain copy
    // gives what blending would, only cheaper. At other scales the clip's edges are partly covered.
    if (juce::exactlyEqual (scale, std::round (scale)))
    {
        // Copying the whole layer costs the renderer a pass over every row of the window for each piece
        // of the clip, more than the copy itself when a tick's scattered regions are all that is painted.
        // The layer goes piece by piece instead, each on whole pixels, so every pixel is copied once as before.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageBlendMode (juce::BlendMode::source);
        const auto s = juce::roundToInt (scale);

        for (const auto& piece : layerPieces())
            if (g.clipRegionIntersects (piece))
                g.drawImageTransformed (staticLayer.getClippedImage (piece.withPosition (piece.getPosition() * s)
                                                                          .withSize (piece.getWidth() * s, piece.getHeight() * s)),
                                        juce::AffineTransform::scale (1.0f / scale)
                                            .translated ((float) piece.getX(), (float) piece.getY()));
    }
    else
    {
        g.drawImageTransformed (staticLayer, juce::AffineTransform::scale (1.0f / scale));
    }

    // What changes lies inside the region a tick repaints for it, so drawing it clipped there changes no pixel.
    paintClippedTo (g, lampRegion(), [&] { drawLamp (g, lampCentre, accentColour, lampIntensity); });
    paintClippedTo (g, statusRegion(), [&] { drawLearningStatus (g); });
    paintClippedTo (g, metersRegion(), [&] { drawBandMeters (g); });
}

void VandelEditor::paintClippedTo (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void()>& draw)
{
    if (! g.clipRegionIntersects (area))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    draw();
}

juce::Rectangle<int> VandelEditor::metersRegion() const
{
    return metersPanel.toNearestInt().expanded (2);
}

juce::Rectangle<int> VandelEditor::statusRegion() const
{
    return statusBounds.toNearestInt().expanded (2);
}

juce::Rectangle<int> VandelEditor::lampRegion() const
{
    return { (int) lampCentre.x - 35, (int) lampCentre.y - 35, 70, 70 };
}

std::array<juce::Rectangle<int>, 4> VandelEditor::tickRegions() const
{
    return { curve.getBounds(), metersRegion(), statusRegion(), lampRegion() };
}

// The window cut into the four regions a tick repaints and the disjoint rest.
juce::RectangleList<int> VandelEditor::layerPieces() const
{
    juce::RectangleList<int> rest (getLocalBounds());
    juce::RectangleList<int> pieces;

    for (const auto& r : tickRegions())
    {
        rest.subtract (r);
        pieces.addWithoutMerging (r);
    }

    for (const auto& r : rest)
        pieces.addWithoutMerging (r);

    return pieces;
}

void VandelEditor::drawStaticLayer (juce::Graphics& g)
{
    const Palette palette { backgroundColour, backgroundDeepColour, accentColour, brightTextColour,
                            textColour, dimTextColour, brightTextColour };
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (backgroundColour, 0.0f, 0.0f,
                                             backgroundDeepColour.darker (0.4f), 0.0f, H, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));

    g.setColour (accentColour.withAlpha ((juce::uint8) 0x59));
    g.fillRect (juce::Rectangle<float> (0.0f, 84.0f, W, 1.0f));

    drawTitleSpans (g, 40.0f, 48.0f, { { "VANDEL", brightTextColour } }, 34.0f);

    g.setColour (dimTextColour);
    drawTrackedText (g, "VOCAL CLARITY EQ", makeTrackedFont (9.0f, 3, 0.2f), 41.0f, 66.0f, juce::Justification::left);

    drawCard (g, correctionPanel, palette, "CORRECTION", 10.0f);
    drawCard (g, metersPanel, palette, {}, 10.0f);
    drawCard (g, voicePanel, palette, "VOICE", 10.0f);
    drawCard (g, outputPanel, palette, "OUTPUT", 10.0f);

    drawBrandFooter (g, { 0.0f, 0.0f, W, H }, palette);
    drawMeterFrames (g);

    // Nothing the window draws lies under the curve but this layer, so the curve's backdrop can join it,
    // drawn as the curve would draw it over the copied layer.
    if (curve.isBackdropDrawnBelow())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (curve.getPosition());
        g.reduceClipRegion (curve.getLocalBounds());
        curve.paintBackdrop (g);
    }
}

void VandelEditor::timerCallback()
{
    const auto& display = processor.display;

    curve.repaint();

    const float gains[4] { display.mudGainDb.load(), display.honkGainDb.load(),
                           display.presenceGainDb.load(), display.airGainDb.load() };
    const float holds[4] { display.mudHoldDb.load(), display.honkHoldDb.load(),
                           display.presenceHoldDb.load(), display.airHoldDb.load() };

    for (int i = 0; i < 4; ++i)
    {
        meterGain[i] += (finiteOr (gains[i], 0.0f) - meterGain[i]) * 0.5f;
        meterPeak[i] = finiteOr (holds[i], 0.0f);
    }

    repaint (metersRegion());

    // One load per value and tick, so the pulse and the lamp agree on whether singing is heard.
    const auto a = display.learnedSeconds.load();
    const auto heard = display.voiceHeard.load();
    const auto running = a < kLearnSeconds && a > 0.0f && heard;
    float target;

    if (running)
    {
        pulsePhase = std::fmod (pulsePhase + 0.10995574f, juce::MathConstants<float>::twoPi);
        target = std::cos (pulsePhase) * 0.38f + 0.5f;
    }
    else
    {
        pulsePhase = 0.0f;
        target = a >= kLearnSeconds ? 0.85f : 0.15f;
    }

    const auto factor = firstTick ? 1.0f : (running ? 0.5f : 0.15f);
    firstTick = false;
    pulseLevel += (target - pulseLevel) * factor;
    repaint (statusRegion());

    singingSmoothed += ((heard ? 1.0f : 0.0f) - singingSmoothed) * 0.3f;
    const auto lampTarget = juce::jlimit (0.0f, 1.0f, singingSmoothed * 0.45f + 0.42f
                                                          + finiteOr (display.inputLevel.load(), 0.0f) * 0.18f);
    lampIntensity += (lampTarget - lampIntensity) * 0.3f;
    repaint (lampRegion());
}
