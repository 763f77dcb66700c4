#pragma once

#include "UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quill
{
// The plug-in's version at the bottom of its window; an update notice when the shared checker names
// a newer version, and a link to the downloads page when the feed also gives a web address for it.
class VersionTag : public juce::Component,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    VersionTag (juce::Colour normalColour, juce::Colour highlightColour, juce::Font font);
    ~VersionTag() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    juce::String getNoticeText() const;

private:
    bool isClickable() const;
    float getNoticeWidth() const;

    std::shared_ptr<UpdateCheck> checker;
    juce::Colour normalColour;
    juce::Colour highlightColour;
    juce::Font font;
    juce::String shownVersion;
    juce::String shownDownloadUrl;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
};
} // namespace quill
