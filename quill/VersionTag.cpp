/*
 * Shows the plug-in's version, right-aligned in its bounds, or a notice that a newer one is
 * available. A one-second timer copies the shared checker's latestVersion and downloadUrl under
 * the checker's lock. When the version changes, it recomputes whether the notice is clickable, and
 * sets the mouse handling, cursor and tooltip to match. Only the strip holding the notice text
 * takes the mouse, and only when the address passes isWebLink. A click there without a drag opens
 * the address through openWebLink.
 */
#include "VersionTag.h"
#include "WebLink.h"

namespace quill
{
namespace
{
const juce::String linkTooltip { "A newer version is available. Click to open the downloads page." };
}

VersionTag::VersionTag (juce::Colour normal, juce::Colour highlight, juce::Font f)
    : checker (getSharedUpdateCheck()),
      normalColour (normal),
      highlightColour (highlight),
      font (std::move (f))
{
    // Starts deaf to the mouse; timerCallback turns clicks on only once a clickable notice is
    // shown.
    setInterceptsMouseClicks (false, false);
    startTimer (1000);
    // Polls once at once, so a version already known from the saved feed shows without waiting a
    // second.
    timerCallback();
}

VersionTag::~VersionTag() = default;

juce::String VersionTag::getNoticeText() const
{
    // A feed version "2.1" gives "v2.1 available".
    return "v" + shownVersion + " available";
}

// The feed's address is a link only when it is a plain web address: it ends up on a command line.
bool VersionTag::isClickable() const
{
    return shownVersion.isNotEmpty() && isWebLink (shownDownloadUrl);
}

float VersionTag::getNoticeWidth() const
{
    return juce::GlyphArrangement::getStringWidth (font, getNoticeText());
}

void VersionTag::timerCallback()
{
    juce::String version, address;

    {
        const juce::ScopedLock sl (checker->lock);
        version = checker->latestVersion;
    }

    {
        const juce::ScopedLock sl (checker->lock);
        address = checker->downloadUrl;
    }

    // Only a change of version updates the tag; an empty version means no newer one, and paint
    // then shows the plug-in's own version.
    if (version == shownVersion)
        return;

    shownVersion = version;
    shownDownloadUrl = address;

    const auto clickable = isClickable();

    // A notice that loses its link must not keep drawing an underline; no mouseExit may arrive
    // once clicks are refused.
    if (! clickable)
        hovered = false;

    setInterceptsMouseClicks (clickable, false);
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (clickable ? linkTooltip : juce::String());
    repaint();
}

void VersionTag::paint (juce::Graphics& g)
{
    g.setFont (font);
    const auto area = getLocalBounds().toFloat();

    if (shownVersion.isEmpty())
    {
        g.setColour (normalColour);
        g.drawText (juce::String ("v") + pluginVersion, area, juce::Justification::centredRight, true);
        return;
    }

    g.setColour (highlightColour.withAlpha (hovered ? 1.0f : 0.8f));
    g.drawText (getNoticeText(), area, juce::Justification::centredRight, true);

    if (hovered)
    {
        const auto w = getNoticeWidth();
        const auto h = font.getHeight();
        // Underline 0.8 px tall under the right-aligned notice, placed half a font height below
        // the vertical centre, under the centred text.
        g.fillRect (juce::Rectangle<float> ((float) getWidth() - w, (float) getHeight() * 0.5f + h * 0.5f, w, 0.8f));
    }
}

// Overriding hitTest bypasses setInterceptsMouseClicks, so a notice without a link refuses here too.
bool VersionTag::hitTest (int x, int)
{
    if (! isClickable())
        return false;

    // Only the strip holding the text, plus 4 px of slack, takes the mouse: width 200 with an 80
    // px notice accepts x from 116.
    return (float) x >= (float) getWidth() - getNoticeWidth() - 4.0f;
}

void VersionTag::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VersionTag::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VersionTag::mouseUp (const juce::MouseEvent& event)
{
    // A press that was dragged does not count; the link is checked again because the notice may
    // have changed since the press.
    if (! event.mouseWasDraggedSinceMouseDown() && isClickable())
        openWebLink (shownDownloadUrl);
}
} // namespace quill
