#include "BandAnalyser.h"

void BandAnalyser::prepare (double) noexcept { reset(); }
void BandAnalyser::reset() noexcept {}
void BandAnalyser::processSample (double) noexcept {}
