#include "VandelProcessor.h"

void VandelProcessor::scaleEqTargets() noexcept {}
void VandelProcessor::smoothStaticEq() noexcept {}
void VandelProcessor::applyStaticEq (bool) noexcept {}
