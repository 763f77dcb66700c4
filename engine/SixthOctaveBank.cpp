#include "SixthOctaveBank.h"

void SixthOctaveBank::prepare (double) noexcept { reset(); }
void SixthOctaveBank::reset() noexcept {}
void SixthOctaveBank::processSample (double) noexcept {}
void SixthOctaveBank::clearFrame() noexcept {}
float powerSumDb (const float*, int, int) noexcept { return -200.0f; }
