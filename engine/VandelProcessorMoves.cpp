#include "VandelProcessor.h"

void VandelProcessor::updateDynamicBands (float, float, float, float, float) noexcept {}
void VandelProcessor::updateRingNotches (float, bool) noexcept {}
