#include "VandelProcessor.h"

void VandelProcessor::learnStep() noexcept {}
void VandelProcessor::updateTargetCurve (bool) noexcept {}
void VandelProcessor::finishLearningEarly() noexcept { resetProcessing(); }
