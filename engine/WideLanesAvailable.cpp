#include "WideLanes.h"

#include <juce_core/juce_core.h>

bool wideLanesAvailable()
{
    // JUCE reads the processor's features on first use, so the first call comes from a prepare.
    static const bool available = juce::SystemStats::hasAVX();
    return available;
}
