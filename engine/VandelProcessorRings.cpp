#include "VandelProcessor.h"

void VandelProcessor::finaliseRings (bool) noexcept { activeProfile.ringsSet = true; }
